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
constexpr int kExitForeignFolder = 4;  // OUTDIR holds files of someone else's: nothing written
constexpr int kExitOutOfMemory = 5;    // memory ran out: OUTDIR is left as it was

// The command line program: helphtml HELPSOURCE OUTDIR. Writes the summary
// line to out; warnings (missing includes, links to missing topics, names
// defined twice) and errors to err, each line beginning "helphtml: ".
// Returns one of the exit codes above.
int RunHelphtml(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// The line standard error gets when memory runs out.
constexpr const char* kOutOfMemoryLine = "helphtml: out of memory: nothing written\n";

}  // namespace helphtml
