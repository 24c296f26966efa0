// The console of the built programs on a terminal (a pseudo-terminal of the
// test's own, and a tmux pane), and on descriptors that take nothing: the
// screen a terminal ends with must be the one the complete console bytes
// draw, and a console that refuses text must not change the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/terminal_screen.h"
#include "support/test_support.h"

namespace vecthelp {
namespace {

using testing::ProgramResult;
using testing::ReadFileBytes;
using testing::RunBinary;
using testing::ScreenOf;
using testing::TempDir;
using testing::TerminalScreen;
using testing::Visible;
using testing::WriteFileBytes;

const char* const kPrograms[] = {VECTHELP_BIN, VECTPM_BIN};

// A list of n interrupt entries, each on its own interrupt page.
std::string InterruptList(int n) {
  std::string list;
  char code[8];
  for (int i = 0; i < n; ++i) {
    std::snprintf(code, sizeof code, "%04X", i % 65536);
    list += "--------D-" + std::string(code) + "--\r\nINT " + std::string(code, 2) + " - entry\r\n";
  }
  return list;
}

std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Runs program in cwd with standard output on console_fd (closed when
// negative); gives the exit code.
int RunWithConsole(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& cwd, int console_fd) {
  std::vector<char*> argv = Argv(program, arguments);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (console_fd >= 0) ::dup2(console_fd, 1);
    else ::close(1);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs program in cwd with standard output on a pseudo-terminal whose output
// processing is off, so the bytes arrive as the program wrote them. watch is
// called with what arrived so far and the process id after every read.
ProgramResult RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& cwd,
                            const std::function<void(const std::string&, pid_t)>& watch = nullptr) {
  ProgramResult result;
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return result;
  }
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  struct termios mode;
  if (slave < 0 || ::tcgetattr(slave, &mode) != 0) {
    ADD_FAILURE() << "cannot open the pseudo-terminal's other side";
    return result;
  }
  mode.c_oflag &= ~OPOST;
  ::tcsetattr(slave, TCSANOW, &mode);
  std::vector<char*> argv = Argv(program, arguments);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(slave, 1);
    ::close(slave);
    ::close(master);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(slave);
  char buffer[65536];
  ssize_t n;
  // Once the program has ended and everything is read, the read fails (EIO).
  while ((n = ::read(master, buffer, sizeof buffer)) > 0) {
    result.console.append(buffer, n);
    if (watch) watch(result.console, pid);
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void ExpectSameScreens(const std::string& terminal, const std::string& every_byte) {
  TerminalScreen changes = ScreenOf(terminal), all = ScreenOf(every_byte);
  EXPECT_EQ(changes.Text(), all.Text());
  EXPECT_TRUE(changes.Changes() == all.Changes()) << "the terminal passed through other screens";
  EXPECT_EQ(changes.Row(), all.Row());
  EXPECT_EQ(changes.Column(), all.Column());
}

TEST(TerminalRun, ShowsTheScreensOfTheCompleteConsoleWithAFractionOfTheBytes) {
  TempDir dir;
  WriteFileBytes(dir.File("list.lst"), InterruptList(3000));
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    ProgramResult file = RunBinary(program, {"list.lst", "file.hlp"}, dir.Path());
    ProgramResult terminal = RunOnTerminal(program, {"list.lst", "terminal.hlp"}, dir.Path());
    EXPECT_EQ(file.exit_code, 0);
    EXPECT_EQ(terminal.exit_code, 0);
    EXPECT_TRUE(ReadFileBytes(dir.File("terminal.hlp")) == ReadFileBytes(dir.File("file.hlp")));
    ExpectSameScreens(terminal.console, file.console);
    // Every page repeats each figure some 30 times: a terminal console that
    // wrote them all would get the 11 MB of the file.
    EXPECT_LT(terminal.console.size() * 20, file.console.size())
        << terminal.console.size() << " bytes to the terminal, " << file.console.size()
        << " to the file";
  }
}

TEST(TerminalRun, ABreakShowsCaretCWhereTheCursorStands) {
  TempDir dir;
  WriteFileBytes(dir.File("list.lst"), InterruptList(15000));
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    // The break is sent once the interrupt pass has shown its first figure:
    // the run cannot end before it, since the figures still to come do not
    // fit into the pseudo-terminal while the test does not read.
    bool sent = false;
    ProgramResult r =
        RunOnTerminal(program, {"list.lst", "help.src"}, dir.Path(), [&](const std::string& console, pid_t pid) {
          if (!sent && console.find("Creating interrupts list\r\nInt ") != std::string::npos) {
            ::kill(pid, SIGINT);
            sent = true;
          }
        });
    EXPECT_TRUE(sent);
    EXPECT_EQ(r.exit_code, 255);
    ASSERT_GE(r.console.size(), 4u);
    EXPECT_EQ(r.console.find("^C"), r.console.size() - 4);
    // The cursor stood at the start of the line of figures: "^C" covers the
    // first two characters of the last figure, and the line ends after it.
    std::string screen = ScreenOf(r.console).Text();
    size_t line = screen.rfind("\n", screen.size() - 3);
    ASSERT_NE(line, std::string::npos);
    std::string last_line = screen.substr(line + 1, screen.size() - 3 - line);
    EXPECT_EQ(last_line.substr(0, 2), "^C") << Visible(r.console.substr(r.console.size() - 200));
    EXPECT_GT(last_line.size(), 2u) << "no figure under the ^C";
  }
}

TEST(RefusedConsole, AClosedOrFullConsoleLeavesTheRunAsItIs) {
  TempDir dir;
  WriteFileBytes(dir.File("list.lst"), InterruptList(2000));
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    ProgramResult reference = RunBinary(program, {"list.lst", "reference.hlp"}, dir.Path());
    ASSERT_EQ(reference.exit_code, 0);
    std::string help = ReadFileBytes(dir.File("reference.hlp"));
    EXPECT_EQ(RunWithConsole(program, {"list.lst", "closed.hlp"}, dir.Path(), -1), 0);
    EXPECT_TRUE(ReadFileBytes(dir.File("closed.hlp")) == help) << "stdout closed";
    int full = ::open("/dev/full", O_WRONLY);
    if (full < 0) continue;  // no such device here
    EXPECT_EQ(RunWithConsole(program, {"list.lst", "full.hlp"}, dir.Path(), full), 0);
    ::close(full);
    EXPECT_TRUE(ReadFileBytes(dir.File("full.hlp")) == help) << "stdout on /dev/full";
  }
}

// tmux on a server of the test's own (its socket in the test's directory,
// no configuration but what the test gives), ended with the test.
class Tmux {
 public:
  static std::string Find() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
      if (!dir.empty() && ::access((dir + "/tmux").c_str(), X_OK) == 0) return dir + "/tmux";
    return "";
  }
  Tmux(std::string tmux, const TempDir& dir)
      : tmux_(std::move(tmux)), socket_(dir.File("tmux.socket")), config_(dir.File("tmux.conf")) {
    // No status line: the pane is the whole window. A shell of known syntax
    // runs the pane's command.
    WriteFileBytes(config_, "set -g status off\nset -g default-shell /bin/sh\n");
  }
  ~Tmux() { Run({"kill-server"}); }
  ProgramResult Run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-S", socket_, "-f", config_});
    return RunBinary(tmux_, arguments);
  }
  // Starts a session of width x height whose pane runs command in cwd, then
  // sets the pane's title to "ended" and its exit code (which changes nothing
  // on the screen) and stays open.
  void Start(const std::string& session, const std::string& cwd, const std::string& command) const {
    ProgramResult r = Run({"new-session", "-d", "-x", "100", "-y", "40", "-s", session, "-c", cwd,
                           command + "; printf '\\033]2;ended %d\\033\\\\' $?; exec sleep 600"});
    EXPECT_EQ(r.exit_code, 0) << r.console;
  }
  // Waits until the pane has ended its command and tmux has drawn all it
  // wrote (the title comes after the last byte); gives the exit code.
  int WaitForEnd(const std::string& session) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string title = Run({"display-message", "-p", "-t", session, "#{pane_title}"}).console;
      if (title.rfind("ended ", 0) == 0) return std::atoi(title.c_str() + 6);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the pane of " << session << " did not end";
    return -1;
  }
  // The pane's screen, its size and the cursor.
  std::string Screen(const std::string& session) const {
    std::string where =
        Run({"display-message", "-p", "-t", session, "#{pane_width}x#{pane_height} #{cursor_x},#{cursor_y}"})
            .console;
    return where + Run({"capture-pane", "-p", "-t", session}).console;
  }

 private:
  std::string tmux_;
  std::string socket_;
  std::string config_;
};

// A path in single quotes for the pane's shell.
std::string Quoted(const std::string& path) {
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

TEST(TmuxPane, TheFinalScreenIsTheScreenOfTheCompleteConsole) {
  std::string tmux = Tmux::Find();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed (apt-get install tmux)";
  ::unsetenv("TMUX");  // the test may itself run inside tmux
  TempDir dir;
  WriteFileBytes(dir.File("generated.lst"), InterruptList(500));
  const std::string lists[] = {std::string(VECTHELP_SOURCE_DIR) + "/samples/sample.lst",
                               dir.File("generated.lst")};
  for (const std::string& list : lists) {
    SCOPED_TRACE(list);
    // The complete console bytes, as a file gets them.
    ProgramResult file = RunBinary(VECTHELP_BIN, {list, "file.hlp"}, dir.Path());
    ASSERT_EQ(file.exit_code, 0);
    WriteFileBytes(dir.File("console.bytes"), file.console);
    Tmux server(tmux, dir);
    server.Start("run", dir.Path(), Quoted(VECTHELP_BIN) + " " + Quoted(list) + " pane.hlp");
    server.Start("bytes", dir.Path(), "cat console.bytes");
    EXPECT_EQ(server.WaitForEnd("run"), 0);
    EXPECT_EQ(server.WaitForEnd("bytes"), 0);
    std::string run = server.Screen("run"), bytes = server.Screen("bytes");
    EXPECT_EQ(run, bytes);
    EXPECT_EQ(run.rfind("100x40 ", 0), 0u) << run;
    EXPECT_NE(run.find("topics founded.\nCreating interrupts list\nInt FF "), std::string::npos) << run;
    EXPECT_TRUE(ReadFileBytes(dir.File("pane.hlp")) == ReadFileBytes(dir.File("file.hlp")));
  }
}

}  // namespace
}  // namespace vecthelp
