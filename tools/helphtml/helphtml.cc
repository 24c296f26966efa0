/*
 * Checks the command line, then takes one help source through reading, page planning and writing,
 * and turns the outcome into an exit code. Each stage works on the result of the one before, so a
 * source that can't be read ends the run before a page is planned or OUTDIR is handed to the
 * writer. A stage's warnings go to err before its failure is looked at. The step functions report
 * failure in their results, while memory that runs out arrives as an exception and gets its exit
 * code in the outer function.
 */
#include "helphtml.h"

#include <new>
#include <ostream>

#include "help_reader.h"
#include "site_plan.h"
#include "site_writer.h"

namespace helphtml {

namespace {

constexpr const char* kUsage =
    "usage: helphtml HELPSOURCE OUTDIR\n"
    "Makes the help source (with the include files beside it) into a static HTML site\n"
    "in the folder OUTDIR; open OUTDIR/index.html in a browser.\n";

// Expects the arguments without the program's name. They are judged from left to right and the
// first that settles the matter ends the run: "-x --help" is a usage error, "--help -x" prints the
// help.
int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  std::vector<std::string> names;
  bool options_end = false;
  for (const std::string& argument : arguments) {
    if (!options_end && (argument == "-h" || argument == "--help")) {
      out << kUsage;
      return kExitSiteWritten;
    }
    if (!options_end && argument == "--version") {
      out << "helphtml " HELPHTML_VERSION "\n";
      return kExitSiteWritten;
    }
    // After the first "--" each argument is a name, so a path may begin with "-"; a second "--" is
    // a name too.
    if (!options_end && argument == "--") {
      options_end = true;
      continue;
    }
    // A lone "-" is too short to be an option and counts as a name.
    if (!options_end && argument.size() > 1 && argument[0] == '-') {
      err << "helphtml: unknown option " << argument << "\n" << kUsage;
      return kExitUsage;
    }
    names.push_back(argument);
  }
  if (names.size() != 2 || names[0].empty() || names[1].empty()) {
    err << kUsage;
    return kExitUsage;
  }
  const std::string& source_path = names[0];
  // "site//" becomes "site", so that the summary doesn't show doubled slashes; "/" alone is kept,
  // as removing it would leave no path.
  std::string outdir = names[1];
  while (outdir.size() > 1 && outdir.back() == '/') outdir.pop_back();

  ReadResult read = ReadHelpSource(source_path, DiskFiles());
  for (const std::string& warning : read.source.warnings) err << "helphtml: " << warning << "\n";
  if (read.status != ReadStatus::kOk) {
    err << "helphtml: " << read.message << "\n";
    return kExitBadSource;
  }
  // The plan refers to topics and lines by their index in read.source, so that source must stay
  // unchanged until the site is written.
  SitePlan plan = PlanSite(read.source);
  for (const std::string& warning : plan.warnings) err << "helphtml: " << warning << "\n";

  WriteReport report = WriteSite(read.source, plan, outdir);
  for (const std::string& line : report.missing) err << "helphtml: " << line << "\n";
  if (report.missing_links > 0) {
    err << "helphtml: warning: " << report.missing_links
        << (report.missing_links == 1 ? " link leads" : " links lead")
        << " to topics that are not there; shown as text\n";
  }
  if (!report.ok) {
    err << "helphtml: " << report.message << "\n";
    return report.foreign ? kExitForeignFolder : kExitCannotWrite;
  }
  out << "helphtml: " << read.source.topics.size() << " topics, " << plan.pages.size()
      << " pages, " << report.files << " files in " << outdir << "; open " << outdir
      << "/index.html\n";
  return kExitSiteWritten;
}

}  // namespace

int RunHelphtml(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  // Memory that runs out anywhere ends the run here; the site's folder is
  // made last, so what stood at OUTDIR stays as it was (the new site's own
  // folder has gone with the writer that made it).
  try {
    return Run(arguments, out, err);
  } catch (const std::bad_alloc&) {
    err << kOutOfMemoryLine;
    return kExitOutOfMemory;
  }
}

}  // namespace helphtml
