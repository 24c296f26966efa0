// The index pages of the help source: one page per interrupt number (i00 to
// iFF), one per category letter not excluded (ct_AA, ct_a, ...), and the five
// class lists (tables, memory locations, far calls, ports, CMOS locations).
// Each page lists its entries in TopicList order as links to their entry
// topics; every pass examines every record for every page, showing a progress
// figure for each.
#pragma once

#include "run/run_state.h"

namespace vecthelp {

// The category letters that get a page, in the order of their pages.
constexpr char CategoryLetters[] = "AaBbCcDdEeFfGgHhIiJjKklMmNnOPpQRrSsTtUuVvWXxy";

void WriteInterruptIndex(RunState& run);
void WriteCategoryIndex(RunState& run);
// class_letter is one of T, M, a, P and R.
void WriteClassList(RunState& run, char class_letter);

}  // namespace vecthelp
