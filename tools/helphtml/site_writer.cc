#include "site_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "page_text.h"
#include "site_assets.h"

namespace helphtml {

namespace {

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
    // A page that shows nothing is not worth a link: the link's text stays.
    if (plan.pages[target->page].empty)
      href.clear();
    else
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
    // Pages that show nothing (interrupt numbers the list has no entry for)
    // are listed too, but fade and lead nowhere, so that those with entries
    // stand out.
    if (page.empty) {
      out += "<li class=\"empty\">";
      AppendHtmlText(out, page.heading);
    } else {
      out += links > 0 ? "<li><a href=\"" : "<li class=\"empty\"><a href=\"";
      out += Href(plan, kRootFolder, Target{p, 0});
      out += "\">";
      AppendHtmlText(out, page.heading);
      out += "</a>";
    }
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
    if (page.empty) continue;  // nothing there to find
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

// Writes a new file name in folder dir, which helphtml made: O_EXCL refuses
// a file that came there after all, and O_NOFOLLOW a link. Returns 0 or an
// errno value.
int WriteFileAt(int dir, const char* name, std::string_view bytes) {
  int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

// What stands at the site's place.
enum class Place {
  kNothing,  // no file of that name
  kEmpty,    // an empty folder
  kSite,     // a folder with the marker: a site helphtml made
  kForeign,  // a folder with files of someone else's
};

// Looks at the folder path: empty, a site of helphtml's, or someone else's.
// -1 with errno set when it cannot be read.
int LookAt(const std::string& path, Place& place) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return -1;
  place = Place::kEmpty;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    place = Place::kForeign;
    break;
  }
  int error = errno;
  ::closedir(dir);
  if (error != 0) {
    errno = error;
    return -1;
  }
  struct stat st;
  if (place == Place::kForeign &&
      ::lstat((path + "/" + std::string(kSiteMarker)).c_str(), &st) == 0 && S_ISREG(st.st_mode))
    place = Place::kSite;
  return 0;
}

// Removes name in the folder parent, a folder with everything in it (links
// are removed, not followed). Takes no memory but the system's, so that it
// also clears up after memory ran out.
void RemoveTreeAt(int parent, const char* name) {
  if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return;
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  // Read again from the start after each removal: what a folder lists while
  // entries go is not fixed.
  for (bool removed = true; removed;) {
    removed = false;
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      RemoveTreeAt(fd, entry->d_name);
      removed = true;
      break;
    }
  }
  ::closedir(dir);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

void RemoveTree(const std::string& path) { RemoveTreeAt(AT_FDCWD, path.c_str()); }

// The marker's text: what the file is for, for whoever finds it.
constexpr std::string_view kMarkerText =
    "This folder is a site that helphtml made. helphtml replaces it whole when it\n"
    "writes a site here again; a folder without this file it does not touch.\n";

class SiteWriter {
 public:
  SiteWriter(const HelpSource& source, const SitePlan& plan, const std::string& outdir)
      : source_(source), plan_(plan), outdir_(outdir), missing_(plan.pages.size()) {
    pages_of_folder_.resize(plan.folders.size());
    for (uint32_t p = 0; p < plan.pages.size(); ++p)
      if (plan.pages[p].folder != kRootFolder) pages_of_folder_[plan.pages[p].folder].push_back(p);
  }
  SiteWriter(const SiteWriter&) = delete;
  SiteWriter& operator=(const SiteWriter&) = delete;
  // A new site that was not put in place (the run failed, or memory ran out
  // and the writing ended with an exception) goes.
  ~SiteWriter() {
    if (root_ >= 0) ::close(root_);
    if (!fresh_.empty()) RemoveTree(fresh_);
  }

  WriteReport Write() {
    // Where the site goes, and what is there now. A link there stands for the
    // folder it leads to, which the site then replaces.
    std::string place_path = outdir_;
    Place place = Place::kNothing;
    struct stat st;
    if (::lstat(outdir_.c_str(), &st) == 0) {
      char* real = ::realpath(outdir_.c_str(), nullptr);
      if (!real) return Fail("cannot make the site's folder " + outdir_, errno);
      place_path = real;
      std::free(real);
      if (::stat(place_path.c_str(), &st) != 0)
        return Fail("cannot make the site's folder " + outdir_, errno);
      if (!S_ISDIR(st.st_mode)) return Fail("cannot make the site's folder " + outdir_, ENOTDIR);
      if (LookAt(place_path, place) != 0)
        return Fail("cannot make the site's folder " + outdir_, errno);
      if (place == Place::kForeign) {
        report_.ok = false;
        report_.foreign = true;
        report_.message = outdir_ +
                          " is not empty and is not a site that helphtml made: nothing written "
                          "(name a new or empty folder, or remove this one)";
        return std::move(report_);
      }
    }

    // The new site is written into a folder of its own beside the place, and
    // put there once it is complete: a run that fails leaves what was there.
    // Only that folder is made, never a parent: a mistyped path is an error,
    // not a new tree of folders.
    std::string base = place_path.substr(place_path.rfind('/') + 1);
    std::string beside = place_path.substr(0, place_path.size() - base.size());
    for (int n = 1;; ++n) {
      fresh_ = beside + "." + base + ".helphtml-" + std::to_string(::getpid()) + "-" +
               std::to_string(n);
      if (::mkdir(fresh_.c_str(), 0777) == 0) break;
      if (errno != EEXIST) {
        int error = errno;
        fresh_.clear();
        return Fail("cannot make the site's folder " + outdir_, error);
      }
    }
    root_ = ::open(fresh_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root_ < 0) return Fail("cannot make the site's folder " + outdir_, errno);
    WriteFile(root_, "", std::string(kSiteMarker), kMarkerText, /*counted=*/false);
    WriteRootFiles();
    WriteFolders();
    ::close(root_);
    root_ = -1;
    if (!report_.ok) return FailedRun();

    if (place == Place::kSite) {
      // The old site steps aside, the new one takes its place, and only then
      // is the old one removed.
      std::string old = fresh_ + "-old";
      if (::rename(place_path.c_str(), old.c_str()) != 0)
        return Fail("cannot replace the site in " + outdir_, errno);
      if (::rename(fresh_.c_str(), place_path.c_str()) != 0) {
        int error = errno;
        ::rename(old.c_str(), place_path.c_str());
        return Fail("cannot replace the site in " + outdir_, error);
      }
      fresh_.clear();
      RemoveTree(old);
    } else if (::rename(fresh_.c_str(), place_path.c_str()) != 0) {
      return Fail("cannot put the site in place at " + outdir_, errno);
    }
    fresh_.clear();
    return Finish();
  }

 private:
  // Ends the run with an error: the new site's folder goes.
  WriteReport Fail(const std::string& what, int error) {
    Failed(what, error);
    return FailedRun();
  }

  WriteReport FailedRun() {
    if (!fresh_.empty()) RemoveTree(fresh_);
    fresh_.clear();
    return Finish();
  }

  void Failed(const std::string& what, int error) {
    if (!report_.ok) return;
    report_.ok = false;
    report_.message = what + ": " + std::strerror(error);
  }

  void WriteFile(int dir, const std::string& folder, const std::string& name,
                 std::string_view bytes, bool counted = true) {
    if (!report_.ok) return;
    if (int error = WriteFileAt(dir, name.c_str(), bytes); error != 0) {
      Failed("cannot write " + outdir_ + "/" + folder + name, error);
      return;
    }
    if (!counted) return;
    ++report_.files;
    report_.bytes += bytes.size();
  }

  void WriteRootFiles() {
    if (plan_.generated_contents)
      WriteFile(root_, "", "index.html", ContentsHtml(source_, plan_));
    else
      WriteFile(root_, "", "index.html", PageHtml(source_, plan_, 0, missing_[0]));
    WriteFile(root_, "", "search.html", SearchHtml());
    WriteFile(root_, "", "search-index.js", SearchIndexScript(source_, plan_));
    WriteFile(root_, "", "search.js", kSearchScript);
    WriteFile(root_, "", "style.css", kStyleSheet);
  }

  void WriteFolders() {
    for (size_t f = 0; f < plan_.folders.size() && report_.ok; ++f) {
      const std::string& folder = plan_.folders[f];
      if (::mkdirat(root_, folder.c_str(), 0777) != 0) {
        Failed("cannot make the folder " + outdir_ + "/" + folder, errno);
        return;
      }
      int dir = ::openat(root_, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dir < 0) {
        Failed("cannot make the folder " + outdir_ + "/" + folder, errno);
        return;
      }
      for (uint32_t p : pages_of_folder_[f]) {
        const std::string& file = plan_.pages[p].file;
        WriteFile(dir, folder + "/", file.substr(file.find('/') + 1),
                  PageHtml(source_, plan_, p, missing_[p]));
        if (!report_.ok) break;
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
  std::vector<std::vector<MissingLink>> missing_;  // per page
  std::string fresh_;  // the folder the new site is written into
  int root_ = -1;
  WriteReport report_;
};

}  // namespace

WriteReport WriteSite(const HelpSource& source, const SitePlan& plan, const std::string& outdir) {
  return SiteWriter(source, plan, outdir).Write();
}

}  // namespace helphtml
