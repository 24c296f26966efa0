// The index pages of the help source: one page per interrupt number (i00 to
// iFF), one per category letter not excluded (ct_AA, ct_a, ...), and the five
// class lists (tables, memory locations, far calls, ports, CMOS locations).
// Each page lists its entries in TopicList order as links to their entry
// topics; every pass examines every record for every page, showing a progress
// figure for each.
#pragma once

#include "topics/topic_index.h"
#include "console/console.h"
#include "text/string255.h"
#include "text/text_file.h"

namespace vecthelp {

// The category letters that get a page, in the order of their pages.
constexpr char CategoryLetters[] = "AaBbCcDdEeFfGgHhIiJjKklMmNnOPpQRrSsTtUuVvWXxy";

// Each pass appends its pages to help, which stays open, and writes it out at
// its end; it ends the run when a write fails.
void WriteInterruptIndex(const TopicIndex& index, TextFile& help, Console& console);
// excluded: the letters of the exclusion option, whose pages are left out.
void WriteCategoryIndex(const TopicIndex& index, const String255& excluded, TextFile& help,
                        Console& console);
// class_letter is one of T, M, a, P and R.
void WriteClassList(const TopicIndex& index, char class_letter, TextFile& help, Console& console);

}  // namespace vecthelp
