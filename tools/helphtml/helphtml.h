// helphtml: a help source as vecthelp writes it, made into a static HTML site
// that works from the local disk or any web server (help_reader.h reads the
// source, site_plan.h plans the pages, site_writer.h writes them).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace helphtml {

// Exit codes of the program.
constexpr int kExitSiteWritten = 0;    // the site was written, perhaps with warnings
constexpr int kExitBadSource = 1;      // the help source cannot be read or is not one
constexpr int kExitUsage = 2;          // the command line is wrong
constexpr int kExitCannotWrite = 3;    // OUTDIR cannot be made or written

// The command line program: helphtml HELPSOURCE OUTDIR. Writes the summary
// line to out; warnings (missing includes, links to missing topics, names
// defined twice) and errors to err, each line beginning "helphtml: ".
// Returns one of the exit codes above.
// free_at_end: false leaves the help source and the plan held to the end of
// the program, which has no use for the time it takes to free them.
int RunHelphtml(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                bool free_at_end = true);

}  // namespace helphtml
