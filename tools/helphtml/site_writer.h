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
  std::string message;  // when not ok: what could not be written, and why
  uint32_t files = 0;   // files written
  uint64_t bytes = 0;   // their size
  long missing_links = 0;
  // "FILE:LINE: link to missing topic 'X' shown as text", for the first
  // kMissingLinksShown of them in page order.
  std::vector<std::string> missing;
};

constexpr size_t kMissingLinksShown = 10;

// Writes the site into the folder outdir, which is made when it does not
// exist (its parent must). Everything is written below outdir: a folder of
// the site's that is a symbolic link ends the writing with an error, and a
// file of the site's that exists is removed before the new one is made, so
// that a link there to a file elsewhere leaves that file as it is. Files of
// an earlier site that this one does not have are left alone. threads: how
// many folders are written at once; 0 picks a number for this machine.
WriteReport WriteSite(const HelpSource& source, const SitePlan& plan, const std::string& outdir,
                      unsigned threads = 0);

}  // namespace helphtml
