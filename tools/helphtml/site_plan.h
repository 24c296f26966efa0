// The plan of a site: which pages it has, what file each is written to, its
// heading, and where every topic name leads. A page is a topic together with
// its continuation topics (base, base_1, base_2, ...: the pages the help
// source splits a long text into), merged back into one page with an anchor
// per part. The first topic of the source is index.html when it comes from
// an include file (the contents topic); otherwise the site gets a generated
// contents page there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "help_reader.h"

namespace helphtml {

// Pages are spread over folders of this many: a folder of 16,000 files is
// slow to list and to make files in.
constexpr uint32_t kPagesPerFolder = 256;

// The folder of the pages at the site's root (index.html), for Page::folder
// and for hrefs written in a root page.
constexpr uint32_t kRootFolder = UINT32_MAX;

struct Page {
  std::vector<uint32_t> topics;  // the base topic, then its continuation topics in order
  uint32_t folder = kRootFolder;  // index into SitePlan::folders, or kRootFolder for index.html
  std::string file;               // path under OUTDIR: "index.html" or "00/T0012.html"
  std::string heading;            // help source bytes (code page 437, escapes unmapped)
  int64_t title_line = -1;        // index into HelpSource::lines of the title line, shown as heading
  int64_t summary_line = -1;      // the line the search index shows under the heading, or -1
  // The page shows its heading alone (an interrupt number without entries):
  // links to it are shown as their text, and the search leaves it out.
  bool empty = false;
};

// Where a topic name leads: part 0 is the top of the page, part k the k-th
// continuation topic merged into it.
struct Target {
  uint32_t page = 0;
  uint32_t part = 0;
};

struct SitePlan {
  std::vector<Page> pages;           // in the order of the source
  std::vector<std::string> folders;  // "00", "01", ...
  std::unordered_map<std::string_view, Target> targets;  // every name of every topic
  bool generated_contents = true;    // index.html is a generated page, not pages[0]
  std::vector<std::string> warnings;  // names defined twice, "FILE:LINE: text"
};

// Plans the site of a help source that ReadHelpSource read whole.
SitePlan PlanSite(const HelpSource& source);

// The target of a name; nullptr when no topic has it.
const Target* FindTarget(const SitePlan& plan, std::string_view name);

// The href of target as written in a page of the folder from (kRootFolder for
// the root): a relative path of letters, digits, "_", "-", "/", "." and a
// "#p" + part anchor, so it needs no escaping.
std::string Href(const SitePlan& plan, uint32_t from, const Target& target);

// The anchor (id) of part k of a page: "p" + k; part 0 has none.
std::string PartAnchor(uint32_t part);

// The file name a topic name gets (without folder and ".html"): letters,
// digits and "_" as they are, every other byte as "-" and two hex digits, so
// that no name reaches outside its folder or means anything to a server.
std::string FileNameOf(std::string_view name);

}  // namespace helphtml
