#include "site_writer.h"

#include <fcntl.h>
#include <sched.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "page_text.h"
#include "site_assets.h"

namespace helphtml {

namespace {

// More threads than this make files no faster on a machine of many cores.
constexpr unsigned kMaxThreads = 16;

// Whether each writing thread takes a table of descriptors of its own. Not
// under ThreadSanitizer, which follows descriptors by their number across
// threads: with a table per thread one number names a different file in each,
// which it takes for a race.
#if defined(__SANITIZE_THREAD__)
constexpr bool kOwnDescriptorTables = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kOwnDescriptorTables = false;
#else
constexpr bool kOwnDescriptorTables = true;
#endif
#else
constexpr bool kOwnDescriptorTables = true;
#endif

// The first lines of every page: what it is, its style sheet, and the bar with
// the way to the contents and the search box. up leads from the page's folder
// to the site's root: "" or "../".
void AppendHead(std::string& out, std::string_view heading, std::string_view up) {
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  AppendHtmlText(out, heading);
  out += "</title>\n<link rel=\"stylesheet\" href=\"";
  out += up;
  out += "style.css\">\n</head>\n<body>\n<form class=\"bar\" role=\"search\" action=\"";
  out += up;
  out += "search.html\"><a href=\"";
  out += up;
  out +=
      "index.html\">Contents</a> <input id=\"q\" type=\"search\" name=\"q\" "
      "placeholder=\"INT 21/AH=4B, 4B or a word\" aria-label=\"Search the topics\"> "
      "<button>Search</button></form>\n<h1>";
  AppendHtmlText(out, heading);
  out += "</h1>\n";
}

constexpr std::string_view kTail = "</body>\n</html>\n";

std::string_view UpFrom(uint32_t folder) { return folder == kRootFolder ? "" : "../"; }

// A page turn to a part of the same page: merged pages need none.
bool IsPartNavigation(const SitePlan& plan, uint32_t page, std::string_view line) {
  std::string_view name;
  if (!IsPageTurn(line, name)) return false;
  const Target* target = FindTarget(plan, name);
  return target && target->page == page;
}

}  // namespace

std::string PageHtml(const HelpSource& source, const SitePlan& plan, uint32_t index,
                     std::vector<MissingLink>& missing) {
  const Page& page = plan.pages[index];
  std::string out;
  AppendHead(out, page.heading, UpFrom(page.folder));
  int64_t current_line = 0;
  LinkResolver resolve = [&](std::string_view name, std::string& href) {
    const Target* target = FindTarget(plan, name);
    if (!target) {
      missing.push_back({current_line, std::string(name)});
      return false;
    }
    href = Href(plan, page.folder, *target);
    return true;
  };
  long missing_here = 0;
  for (uint32_t part = 0; part < page.topics.size(); ++part) {
    const Topic& topic = source.topics[page.topics[part]];
    // Empty lines that open or close a part (the help source has one after
    // the header of every index page) would only push the text apart.
    uint32_t begin = topic.first_line, end = topic.first_line + topic.line_count;
    auto shown = [&](uint32_t i) {
      return static_cast<int64_t>(i) != page.title_line &&
             !IsPartNavigation(plan, index, source.lines[i].text);
    };
    while (begin < end && (!shown(begin) || source.lines[begin].text.empty())) ++begin;
    while (end > begin && (!shown(end - 1) || source.lines[end - 1].text.empty())) --end;
    out += part == 0 ? "<pre>" : "<pre id=\"" + PartAnchor(part) + "\">";
    bool first = true;
    for (uint32_t i = begin; i < end; ++i) {
      if (!shown(i)) continue;
      if (!first) out += '\n';
      first = false;
      current_line = i;
      AppendHtmlLine(out, source.lines[i].text, resolve, missing_here);
    }
    out += "</pre>\n";
  }
  out += kTail;
  return out;
}

namespace {

bool IsInterruptPage(std::string_view name) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  return name.size() == 3 && name[0] == 'i' && hex(name[1]) && hex(name[2]);
}

bool IsCategoryPage(std::string_view name) {
  if (name.substr(0, 3) != "ct_") return false;
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  return (name.size() == 5 && upper(name[3]) && name[3] == name[4]) ||
         (name.size() == 4 && lower(name[3]));
}

bool IsClassList(const Topic& topic) {
  for (std::string_view name : topic.names)
    if (name.size() == 4 && name.substr(0, 3) == "cl_") return true;
  return false;
}

// The number of links on a page, all its parts together.
long LinksOn(const HelpSource& source, const Page& page) {
  long links = 0;
  for (uint32_t t : page.topics) {
    const Topic& topic = source.topics[t];
    for (uint32_t i = topic.first_line; i < topic.first_line + topic.line_count; ++i) {
      std::string_view turn;
      if (IsPageTurn(source.lines[i].text, turn)) continue;
      Brace brace;
      for (size_t at = 0; FindBrace(source.lines[i].text, at, brace); at = brace.close + 1)
        if (!IsColourMark(brace.target)) ++links;
    }
  }
  return links;
}

void AppendSection(std::string& out, std::string_view title, const HelpSource& source,
                   const SitePlan& plan, const std::vector<uint32_t>& pages) {
  if (pages.empty()) return;
  out += "<h2>";
  out += title;
  out += "</h2>\n<ul class=\"grid\">\n";
  for (uint32_t p : pages) {
    const Page& page = plan.pages[p];
    long links = LinksOn(source, page);
    // Pages without links (interrupt numbers the list has no entry for) are
    // listed too, but fade, so that those with entries stand out.
    out += links > 0 ? "<li><a href=\"" : "<li class=\"empty\"><a href=\"";
    out += Href(plan, kRootFolder, Target{p, 0});
    out += "\">";
    AppendHtmlText(out, page.heading);
    out += "</a>";
    if (links > 0) out += " <span class=\"count\">" + std::to_string(links) + "</span>";
    out += "</li>\n";
  }
  out += "</ul>\n";
}

}  // namespace

std::string ContentsHtml(const HelpSource& source, const SitePlan& plan) {
  std::vector<uint32_t> interrupts, categories, lists, all;
  for (uint32_t p = 0; p < plan.pages.size(); ++p) {
    const Topic& base = source.topics[plan.pages[p].topics[0]];
    all.push_back(p);
    if (IsInterruptPage(base.names[0]))
      interrupts.push_back(p);
    else if (IsCategoryPage(base.names[0]))
      categories.push_back(p);
    else if (IsClassList(base))
      lists.push_back(p);
  }
  std::string out;
  AppendHead(out, "Contents", "");
  if (interrupts.empty() && categories.empty() && lists.empty()) {
    AppendSection(out, "Topics", source, plan, all);
  } else {
    AppendSection(out, "Interrupts", source, plan, interrupts);
    AppendSection(out, "Categories", source, plan, categories);
    AppendSection(out, "Lists", source, plan, lists);
  }
  out += kTail;
  return out;
}

std::string SearchHtml() {
  std::string out;
  AppendHead(out, "Search", "");
  out +=
      "<p id=\"status\">Type an interrupt call such as INT 21/AH=4B, a number such as 4B, "
      "or a word of a title.</p>\n<ol id=\"results\"></ol>\n"
      "<noscript><p>The search needs JavaScript.</p></noscript>\n"
      "<script src=\"search-index.js\"></script>\n<script src=\"search.js\"></script>\n";
  out += kTail;
  return out;
}

std::string SearchIndexScript(const HelpSource& source, const SitePlan& plan) {
  std::string out =
      "// Made by helphtml: every page of the site as [file without .html, heading, first "
      "line].\nvar helphtmlPages = [\n";
  for (const Page& page : plan.pages) {
    out += "[\"";
    out.append(page.file, 0, page.file.size() - 5);  // without ".html"
    out += "\",\"";
    AppendScriptText(out, page.heading);
    out += "\",\"";
    if (page.summary_line >= 0)
      AppendScriptText(out, PlainLine(source.lines[static_cast<size_t>(page.summary_line)].text));
    out += "\"],\n";
  }
  out += "];\n";
  return out;
}

namespace {

// A folder below which everything is written; it is created when missing.
// Returns the open folder, or -1 with errno set.
// made: whether the folder is new (no file of it is there to replace).
int OpenFolderAt(int parent, const char* name, bool& made) {
  made = ::mkdirat(parent, name, 0777) == 0;
  if (!made && errno != EEXIST) return -1;
  // O_NOFOLLOW: a symbolic link in place of the folder would lead elsewhere.
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Marks a folder the site made as the top of a tree of folders, for the file
// systems that take the hint (ext4's "T" attribute): the folders below it are
// then spread over the file system's block groups, and the threads that make
// files in different folders no longer wait for the lock of one group. On
// the benchmark machine the 16,000-topic site's files took 34 ms instead of
// 47. A file system without the attribute refuses it, and nothing changes.
void MarkAsTopOfTree(int folder) {
  int flags = 0;
  if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0) return;
  flags |= FS_TOPDIR_FL;
  ::ioctl(folder, FS_IOC_SETFLAGS, &flags);
}

// Writes a new file name in folder dir. An existing file is removed first, so
// a hard or symbolic link there is replaced, not written through; in a folder
// just made there is none (and O_EXCL refuses one that came after). Returns 0
// or an errno value.
int WriteFileAt(int dir, const std::string& name, std::string_view bytes, bool new_folder) {
  if (!new_folder && ::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return errno;
  int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return error;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) return errno;
  return 0;
}

// The state the writing threads share: the next folder to take, and the
// first failure, after which no thread starts another file.
class SiteWriter {
 public:
  SiteWriter(const HelpSource& source, const SitePlan& plan, const std::string& outdir)
      : source_(source), plan_(plan), outdir_(outdir), missing_(plan.pages.size()) {
    pages_of_folder_.resize(plan.folders.size());
    for (uint32_t p = 0; p < plan.pages.size(); ++p)
      if (plan.pages[p].folder != kRootFolder) pages_of_folder_[plan.pages[p].folder].push_back(p);
  }

  WriteReport Write(unsigned threads) {
    root_ = ::open(outdir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_ < 0 && errno == ENOENT) {
      // Only the site's folder itself is made, never a parent: a mistyped
      // path is an error, not a new tree of folders.
      bool made = ::mkdir(outdir_.c_str(), 0777) == 0;
      if (made || errno == EEXIST) root_ = ::open(outdir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (made && root_ >= 0) MarkAsTopOfTree(root_);
    }
    if (root_ < 0) {
      Fail("cannot make the site's folder " + outdir_, errno);
      return Finish();
    }
    // Making the files is nearly all of the time, and it is the system's: on
    // the benchmark machine (15 cores) the 16,000-topic site took 0.34 to
    // 0.54 s with one thread, 0.15 s with 4, 0.08 s with 8, 0.04 s with 15.
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    threads = std::min<unsigned>(threads, static_cast<unsigned>(plan_.folders.size()));
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) {
      workers.emplace_back([this] {
        // A table of descriptors of its own: the threads otherwise wait for
        // one another on the process's table at every open and close (16,000
        // files: 2.5 ms of the site's time). Without it the table is shared.
        if (kOwnDescriptorTables) ::unshare(CLONE_FILES);
        WriteFolders();
      });
    }
    WriteRootFiles();
    WriteFolders();
    for (std::thread& worker : workers) worker.join();
    ::close(root_);
    return Finish();
  }

 private:
  void Fail(const std::string& what, int error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_.exchange(true)) return;
    report_.ok = false;
    report_.message = what + ": " + std::strerror(error);
  }

  void Count(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++report_.files;
    report_.bytes += bytes;
  }

  void WriteFile(int dir, const std::string& folder, const std::string& name,
                 const std::string& bytes, bool new_folder = false) {
    if (failed_) return;
    if (int error = WriteFileAt(dir, name, bytes, new_folder); error != 0) {
      Fail("cannot write " + outdir_ + "/" + folder + name, error);
      return;
    }
    Count(bytes.size());
  }

  void WriteRootFiles() {
    if (plan_.generated_contents)
      WriteFile(root_, "", "index.html", ContentsHtml(source_, plan_));
    else
      WriteFile(root_, "", "index.html", PageHtml(source_, plan_, 0, missing_[0]));
    WriteFile(root_, "", "search.html", SearchHtml());
    WriteFile(root_, "", "search-index.js", SearchIndexScript(source_, plan_));
    WriteFile(root_, "", "search.js", std::string(kSearchScript));
    WriteFile(root_, "", "style.css", std::string(kStyleSheet));
  }

  void WriteFolders() {
    for (;;) {
      size_t f = next_folder_++;
      if (f >= plan_.folders.size() || failed_) return;
      const std::string& folder = plan_.folders[f];
      bool made = false;
      int dir = OpenFolderAt(root_, folder.c_str(), made);
      if (dir < 0) {
        Fail(errno == ELOOP || errno == ENOTDIR
                 ? "cannot write into " + outdir_ + "/" + folder + ", which is not a folder"
                 : "cannot make the folder " + outdir_ + "/" + folder,
             errno);
        return;
      }
      for (uint32_t p : pages_of_folder_[f]) {
        const std::string& file = plan_.pages[p].file;
        WriteFile(dir, folder + "/", file.substr(file.find('/') + 1),
                  PageHtml(source_, plan_, p, missing_[p]), made);
        if (failed_) break;
      }
      ::close(dir);
    }
  }

  WriteReport Finish() {
    for (const std::vector<MissingLink>& links : missing_) {
      for (const MissingLink& link : links) {
        if (report_.missing.size() < kMissingLinksShown) {
          const SourceLine& line = source_.lines[static_cast<size_t>(link.line)];
          report_.missing.push_back(Where(source_, line.file, line.number) +
                                    ": link to missing topic '" + link.target +
                                    "' shown as text");
        }
        ++report_.missing_links;
      }
    }
    return std::move(report_);
  }

  const HelpSource& source_;
  const SitePlan& plan_;
  const std::string& outdir_;
  std::vector<std::vector<uint32_t>> pages_of_folder_;
  std::vector<std::vector<MissingLink>> missing_;  // per page; each written by one thread only
  int root_ = -1;
  std::atomic<size_t> next_folder_{0};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;  // guards report_
  WriteReport report_;
};

}  // namespace

WriteReport WriteSite(const HelpSource& source, const SitePlan& plan, const std::string& outdir,
                      unsigned threads) {
  return SiteWriter(source, plan, outdir).Write(threads);
}

}  // namespace helphtml
