#include "site_plan.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "page_text.h"

namespace helphtml {

namespace {

// File names longer than this are cut (and then made unique): a name must fit
// the file system's 255 bytes with its suffixes.
constexpr size_t kMaxFileName = 100;

std::string_view TrimBlanks(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// prefix followed by exactly digits upper-case hexadecimal digits.
bool IsHexName(std::string_view name, std::string_view prefix, size_t digits) {
  if (name.size() != prefix.size() + digits || name.substr(0, prefix.size()) != prefix)
    return false;
  for (char c : name.substr(prefix.size()))
    if (!IsUpperHex(c)) return false;
  return true;
}

// The name of continuation topic part of a page group with base name base.
bool IsPartName(std::string_view name, std::string_view base, uint32_t part) {
  // base + "_" + part, compared in place: a run asks it for every topic.
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%u", part);
  return name.size() == base.size() + 1 + static_cast<size_t>(n) &&
         name.substr(0, base.size()) == base && name[base.size()] == '_' &&
         name.substr(base.size() + 1) == std::string_view(digits, static_cast<size_t>(n));
}

// The names the converter gives its index pages say what they hold.
std::string HeadingOfName(std::string_view name) {
  if (IsHexName(name, "i", 2)) return "INT " + std::string(name.substr(1)) + "h";
  if (name.size() == 5 && name.substr(0, 3) == "ct_" && name[3] == name[4] &&
      std::isupper(static_cast<unsigned char>(name[3])))
    return "Category " + std::string(1, name[3]);
  if (name.size() == 4 && name.substr(0, 3) == "ct_" &&
      std::islower(static_cast<unsigned char>(name[3])))
    return "Category " + std::string(1, name[3]);
  return {};
}

bool IsEntryName(const Topic& topic) {
  for (std::string_view name : topic.names)
    if (IsHexName(name, "T", 4)) return true;
  return false;
}

class Planner {
 public:
  Planner(const HelpSource& source, SitePlan& plan) : source_(source), plan_(plan) {}

  void Plan() {
    plan_.generated_contents = source_.topics.empty() || source_.topics[0].file == 0;
    // Room for every topic's page and names at once: no table grows again.
    plan_.pages.reserve(source_.topics.size());
    plan_.targets.reserve(2 * source_.topics.size());
    taken_.reserve(source_.topics.size());
    for (uint32_t t = 0; t < source_.topics.size(); ++t) {
      const Topic& topic = source_.topics[t];
      if (!plan_.pages.empty() && ContinuesLastPage(topic)) {
        Page& page = plan_.pages.back();
        page.topics.push_back(t);
        Register(topic, static_cast<uint32_t>(plan_.pages.size() - 1),
                 static_cast<uint32_t>(page.topics.size() - 1));
        continue;
      }
      Page page;
      page.topics.push_back(t);
      plan_.pages.push_back(std::move(page));
      Register(topic, static_cast<uint32_t>(plan_.pages.size() - 1), 0);
    }
    DescribeAll();
    uint32_t in_folders = 0;
    for (uint32_t p = 0; p < plan_.pages.size(); ++p) {
      Page& page = plan_.pages[p];
      if (p == 0 && !plan_.generated_contents) {
        page.file = "index.html";
        continue;
      }
      page.folder = in_folders++ / kPagesPerFolder;
      if (page.folder == plan_.folders.size()) {
        char name[16];
        std::snprintf(name, sizeof name, "%02X", page.folder);
        plan_.folders.push_back(name);
      }
      page.file = plan_.folders[page.folder] + "/" + UniqueFileName(FirstName(page)) + ".html";
    }
  }

 private:
  std::string_view FirstName(const Page& page) const {
    return source_.topics[page.topics[0]].names[0];
  }

  // A topic continues the last page when one of its names is a name of that
  // page's base topic + "_" + the next part number.
  bool ContinuesLastPage(const Topic& topic) const {
    const Page& page = plan_.pages.back();
    const Topic& base = source_.topics[page.topics[0]];
    uint32_t part = static_cast<uint32_t>(page.topics.size());
    for (std::string_view name : topic.names)
      for (std::string_view base_name : base.names)
        if (IsPartName(name, base_name, part)) return true;
    return false;
  }

  void Register(const Topic& topic, uint32_t page, uint32_t part) {
    for (std::string_view name : topic.names) {
      auto [it, inserted] = plan_.targets.emplace(name, Target{page, part});
      if (inserted) continue;
      const Topic& first = source_.topics[plan_.pages[it->second.page].topics[it->second.part]];
      plan_.warnings.push_back(Where(source_, topic.file, topic.line) + ": topic '" +
                               std::string(name) + "' defined again (first at " +
                               Where(source_, first.file, first.line) +
                               "): its links go to the first");
    }
  }

  void DescribeAll() {
    for (uint32_t p = 0; p < plan_.pages.size(); ++p) {
      Describe(plan_.pages[p]);
      plan_.pages[p].empty = ShowsNothing(p, plan_.pages[p]);
    }
  }

  // The heading: the title line when the page has one; else what the name of
  // an index page says; else, for an entry topic (a table), its first line as
  // the class lists show it; else the topic's name.
  void Describe(Page& page) {
    const Topic& base = source_.topics[page.topics[0]];
    uint32_t end = base.first_line + base.line_count;
    uint32_t first = base.first_line;
    while (first < end && TrimBlanks(source_.lines[first].text).empty()) ++first;
    std::string_view title;
    if (first < end && TitleOfLine(source_.lines[first].text, title) &&
        !TrimBlanks(title).empty()) {
      page.heading = std::string(TrimBlanks(title));
      page.title_line = first;
    } else if (std::string by_name = HeadingOfName(base.names[0]); !by_name.empty()) {
      page.heading = by_name;
    } else if (IsEntryName(base) && first < end) {
      page.heading = TableHeading(first, end);
    }
    if (page.heading.empty()) page.heading = std::string(base.names[0]);
    if (!IsEntryName(base)) return;
    // The summary is the first line that says more than the heading.
    std::string heading = PlainLine(page.heading);
    for (uint32_t i = page.title_line >= 0 ? first + 1 : first; i < end; ++i) {
      std::string_view turn;
      if (IsPageTurn(source_.lines[i].text, turn)) continue;
      std::string line = PlainLine(source_.lines[i].text);
      if (line.empty()) continue;
      if (line == heading || line == heading + ":" || line == heading + "\xF7") continue;
      page.summary_line = i;
      break;
    }
  }

  // Whether every line of the page's topics is blank, or is its title line,
  // or is a page turn to another part of the page: what the page shows is its
  // heading alone.
  bool ShowsNothing(uint32_t index, const Page& page) const {
    for (uint32_t t : page.topics) {
      const Topic& topic = source_.topics[t];
      for (uint32_t i = topic.first_line; i < topic.first_line + topic.line_count; ++i) {
        std::string_view text = source_.lines[i].text;
        if (TrimBlanks(text).empty()) continue;
        if (static_cast<int64_t>(i) == page.title_line) continue;
        std::string_view turn;
        if (IsPageTurn(text, turn)) {
          const Target* target = FindTarget(plan_, turn);
          if (target && target->page == index) continue;
        }
        return false;
      }
    }
    return true;
  }

  // A table's first line, or the line after it when it is empty or begins
  // with "(" (a "(Table nnnn)" line), trimmed and without a last colon.
  std::string TableHeading(uint32_t first, uint32_t end) const {
    std::string_view line = TrimBlanks(source_.lines[first].text);
    if ((line.empty() || line[0] == '(') && first + 1 < end)
      line = TrimBlanks(source_.lines[first + 1].text);
    if (!line.empty() && (line.back() == ':' || static_cast<unsigned char>(line.back()) == 0xF7))
      line.remove_suffix(1);
    return std::string(TrimBlanks(line));
  }

  // File names are unique without regard to case, so that the site also
  // works from a file system or server that ignores it.
  std::string UniqueFileName(std::string_view name) {
    std::string file = FileNameOf(name);
    bool cut = file.size() > kMaxFileName;
    if (cut) file.resize(kMaxFileName);
    std::string unique = file;
    for (int n = 2; cut || !taken_.insert(Lower(unique)).second; ++n) {
      unique = file + "--" + std::to_string(n);
      cut = false;
    }
    return unique;
  }

  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  const HelpSource& source_;
  SitePlan& plan_;
  std::unordered_set<std::string> taken_;
};

}  // namespace

SitePlan PlanSite(const HelpSource& source) {
  SitePlan plan;
  Planner(source, plan).Plan();
  return plan;
}

const Target* FindTarget(const SitePlan& plan, std::string_view name) {
  auto it = plan.targets.find(name);
  return it == plan.targets.end() ? nullptr : &it->second;
}

std::string PartAnchor(uint32_t part) {
  if (part == 0) return {};
  char anchor[16];
  int n = std::snprintf(anchor, sizeof anchor, "p%u", part);
  return std::string(anchor, static_cast<size_t>(n));
}

std::string Href(const SitePlan& plan, uint32_t from, const Target& target) {
  const Page& page = plan.pages[target.page];
  std::string href;
  if (from == kRootFolder) {
    href = page.file;
  } else if (page.folder == from) {
    href = page.file.substr(page.file.find('/') + 1);
  } else {
    href = "../" + page.file;
  }
  if (target.part > 0) {
    href += '#';
    href += PartAnchor(target.part);
  }
  return href;
}

std::string FileNameOf(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (char c : name) {
    unsigned char b = static_cast<unsigned char>(c);
    if (std::isalnum(b) && b < 0x80) {
      file += c;
    } else if (c == '_') {
      file += c;
    } else {
      file += '-';
      file += kHex[b >> 4];
      file += kHex[b & 15];
    }
  }
  return file;
}

}  // namespace helphtml
