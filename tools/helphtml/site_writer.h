// The writer of helphtml: the HTML of every page of a planned site, the
// generated contents page, the search page and its index, and the writing of
// all of them into the site's folder. Every page has the search box; the
// text of a page is one monospaced block per part, so the list's columns line
// up. The site links to nothing outside its folder and needs no server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "help_reader.h"
#include "site_plan.h"

namespace helphtml {

// A link whose topic is not there; it is shown as text.
struct MissingLink {
  int64_t line = 0;  // index into HelpSource::lines
  std::string target;
};

// The HTML of page index page; its links to topics that are not there are
// added to missing.
std::string PageHtml(const HelpSource& source, const SitePlan& plan, uint32_t page,
                     std::vector<MissingLink>& missing);

// The generated contents page (index.html when the source has no contents
// topic of its own): the interrupt pages, the category pages and the class
// lists, each with the number of links it holds; every page when the source
// has none of these.
std::string ContentsHtml(const HelpSource& source, const SitePlan& plan);

// search.html: the search box, the place for the results and the scripts.
std::string SearchHtml();

// search-index.js: the file, heading and summary line of every page.
std::string SearchIndexScript(const HelpSource& source, const SitePlan& plan);

struct WriteReport {
  bool ok = true;
  bool foreign = false;  // not ok because OUTDIR holds files of someone else's
  std::string message;   // when not ok: what could not be written, and why
  uint32_t files = 0;   // files written
  uint64_t bytes = 0;   // their size
  long missing_links = 0;
  // "FILE:LINE: link to missing topic 'X' shown as text", for the first
  // kMissingLinksShown of them in page order.
  std::vector<std::string> missing;
};

constexpr size_t kMissingLinksShown = 10;

// The file in the root of every site helphtml writes, which says that the
// folder is one of its sites, to be replaced whole.
constexpr std::string_view kSiteMarker = ".helphtml-site";

// Writes the site into a new folder beside outdir, then puts it in outdir's
// place: a new folder there (its parent must exist), an empty folder, or a
// site that helphtml made (with kSiteMarker), which the new one replaces
// whole. A folder that holds anything else is refused (foreign), and nothing
// is written. A run that fails leaves outdir as it was and removes the new
// folder. A link at outdir stands for the folder it leads to.
WriteReport WriteSite(const HelpSource& source, const SitePlan& plan, const std::string& outdir);

}  // namespace helphtml
