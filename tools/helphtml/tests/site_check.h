// The site checker of the tests: follows a written site the way a browser
// would. Every href, src and form action of every page must lead to a file of
// the site, and a "#fragment" to an element with that id in the file; nothing
// may lead outside the site's folder or to another host. The files that
// search-index.js names must be pages of the site.
#pragma once

#include <string>
#include <vector>

namespace helphtml::testing {

struct SiteCheck {
  long pages = 0;       // HTML files read
  long references = 0;  // hrefs, srcs and actions followed, with the search index's files
  std::vector<std::string> problems;  // "FILE: text", sorted
};

SiteCheck CheckSite(const std::string& root);

}  // namespace helphtml::testing
