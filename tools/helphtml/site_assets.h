// The fixed files of every site, built into the program from assets/ (see
// embed_assets.cmake): the style sheet of all pages and the search page's
// script.
#pragma once

#include <string_view>

namespace helphtml {

extern const std::string_view kStyleSheet;    // style.css
extern const std::string_view kSearchScript;  // search.js

}  // namespace helphtml
