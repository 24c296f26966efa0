/*
 * Walks a site's folder, pulls the references out of each HTML page with regular expressions and
 * resolves them against the files on disk. Check drives the run: CheckPage hands each reference to
 * Follow, which finds the target and, for a fragment, asks IdsOf for the ids in it.
 * CheckSearchIndex comes after the pages. Counts and problems gather in check_ and are not reset,
 * so a Checker serves one run.
 */
#include "site_check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "test_util.h"

namespace helphtml::testing {

namespace fs = std::filesystem;

namespace {

class Checker {
 public:
  // Targets are normalised before they are compared with the root, so the root must be too:
  // against "./site", the target "site/index.html" would seem to lie outside.
  explicit Checker(const std::string& root) : root_(fs::path(root).lexically_normal()) {}

  SiteCheck Check() {
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (!entry.is_regular_file()) continue;
      if (entry.path().extension() == ".html") CheckPage(entry.path());
    }
    CheckSearchIndex();
    // Directory order is unspecified; sorting lets a test compare the whole list.
    std::sort(check_.problems.begin(), check_.problems.end());
    return check_;
  }

 private:
  std::string Name(const fs::path& file) const {
    return file.lexically_relative(root_).generic_string();
  }

  void Problem(const fs::path& file, const std::string& text) {
    check_.problems.push_back(Name(file) + ": " + text);
  }

  // Reads a file once and keeps its ids for later references. The returned set stays valid while
  // more files are added, since a std::map does not move its elements.
  const std::set<std::string>& IdsOf(const fs::path& file) {
    auto it = ids_.find(file.string());
    if (it != ids_.end()) return it->second;
    static const std::regex kId(R"re(\sid="([^"]*)")re");
    std::set<std::string> ids;
    std::string html = ReadFile(file.string());
    for (std::sregex_iterator m(html.begin(), html.end(), kId), end; m != end; ++m)
      ids.insert((*m)[1].str());
    return ids_.emplace(file.string(), std::move(ids)).first->second;
  }

  void CheckPage(const fs::path& page) {
    ++check_.pages;
    static const std::regex kReference(R"re(\s(href|src|action)="([^"]*)")re");
    std::string html = ReadFile(page.string());
    for (std::sregex_iterator m(html.begin(), html.end(), kReference), end; m != end; ++m)
      Follow(page, (*m)[2].str());
  }

  // A reference from file from: a relative path, a "?query" or a "#fragment".
  void Follow(const fs::path& from, const std::string& reference) {
    ++check_.references;
    static const std::regex kScheme(R"re(^[A-Za-z][A-Za-z0-9+.-]*:)re");
    if (reference.empty()) return Problem(from, "empty reference");
    if (reference[0] == '/' || std::regex_search(reference, kScheme))
      return Problem(from, "'" + reference + "' leads outside the site");
    std::string path = reference, fragment;
    if (size_t hash = path.find('#'); hash != std::string::npos) {
      fragment = path.substr(hash + 1);
      path.resize(hash);
    }
    // The fragment is cut off first, as a '?' behind the '#' belongs to it. The path left may be
    // empty, as for "#top", and then means the page itself.
    if (size_t query = path.find('?'); query != std::string::npos) path.resize(query);
    fs::path target = path.empty() ? from : (from.parent_path() / path).lexically_normal();
    std::string inside = target.lexically_relative(root_).generic_string();
    // From 00/a.html, "../../up.html" normalises to a file beside the root, with the relative path
    // "../up.html".
    if (inside.empty() || inside.substr(0, 2) == "..")
      return Problem(from, "'" + reference + "' leads outside the site");
    if (!fs::is_regular_file(target)) return Problem(from, "'" + reference + "': no such file");
    if (!fragment.empty() && IdsOf(target).count(fragment) == 0)
      Problem(from, "'" + reference + "': no id '" + fragment + "' in " + Name(target));
  }

  void CheckSearchIndex() {
    fs::path index = root_ / "search-index.js";
    if (!fs::exists(index)) return;
    // An entry counts only at the start of a line; its first string is a page's path without
    // ".html".
    static const std::regex kEntry(R"re(\n\["([^"]*)",)re");
    std::string script = ReadFile(index.string());
    for (std::sregex_iterator m(script.begin(), script.end(), kEntry), end; m != end; ++m) {
      ++check_.references;
      std::string file = (*m)[1].str() + ".html";
      if (!fs::is_regular_file(root_ / file)) Problem(index, "'" + file + "': no such page");
    }
  }

  fs::path root_;
  SiteCheck check_;
  std::map<std::string, std::set<std::string>> ids_;  // by file
};

}  // namespace

SiteCheck CheckSite(const std::string& root) { return Checker(root).Check(); }

}  // namespace helphtml::testing
