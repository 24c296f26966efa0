// Helpers of the helphtml tests: temporary folders, whole files, help
// sources put together from lines, and running a program with a time limit.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "help_reader.h"

namespace helphtml::testing {

// A new folder under the system's temporary folder, removed with everything
// in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);  // empty when it cannot be read
bool Exists(const std::string& path);

// Files held in memory, by path: a missing one cannot be read (ENOENT).
FileSource FilesInMemory(std::map<std::string, std::string> files);

// Lines joined with CR LF after each, as a help source has them.
std::string CrLf(const std::vector<std::string>& lines);

// Names the cases of a parameterised test by their name member.
struct CaseName {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& param_info) const {
    return param_info.param.name;
  }
};

struct RunResult {
  int exit_code = -1;  // the exit code, 128 + a signal's number, or -1 when it had to be stopped
  std::string out;     // standard output
};

// Runs program with arguments, standard error to /dev/null, and waits at
// most seconds for it; a program that takes longer is stopped with its
// process group.
RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
              int seconds = 120);

}  // namespace helphtml::testing
