#include "pages/topic_text.h"

#include <charconv>
#include <string>

#include "help/help_source.h"
#include "pages/cross_reference.h"
#include "pages/topic_title.h"
#include "run/run_end.h"

namespace vecthelp {

namespace {

const char kSeeAlso[] = {'S', 'e', 'e', 'A', 'l', 's', 'o', static_cast<char>(kEscapedColon), ' ', 0};

// Handles one line of a topic's text: a cross-reference line becomes " See: "
// and its links; any other line gets its table references linked and is
// written after one blank, unless it begins with six dashes.
void HandleLine(RunState& run, PageGroup& page, TextFile& help, const String255& raw,
                const String255& key) {
  String255 line = EscapeListText(raw);
  if (BeginsWith(line.View(), kSeeAlso)) {
    WriteHelpLine(help, " See: " + LinkReferences(run, SubStr(line, 10, 255), key));
    return;
  }
  int p = line.Length();
  int link_start = 0;  // where the link made last begins, 0 while there is none
  for (;;) {
    int h = PosBackFrom("#", line.View(), p);
    if (h <= 2) break;
    p = h - 1;
    // The five characters from the "#" on, but never into the link made just
    // before: escaping its brace would break that link.
    int count = link_start && link_start - h < 5 ? link_start - h : 5;
    String255 reference = SubStr(line, h, count);
    std::string linked = LinkReferences(run, reference, key);
    if (linked == reference.View()) continue;
    DeleteAt(line, h, count);
    InsertAt(linked, line, h);
    link_start = h;
  }
  if (BeginsWith(line.View(), "------")) return;
  String255 text(" ");
  text.Append(line.View());
  page.WriteCounted(text);
}

void WriteTopicText(RunState& run, TextFile& list, TextFile& help, const TopicRecord& record,
                    const String255& key, int n) {
  TextSeek(list, record.Start);
  int index = 0;
  const BoundaryList& boundaries = *run.Boundaries;
  if (!FindSorted(boundaries, record.Start, index) || index + 1 >= boundaries.ItemCount()) {
    // The entry begins at the very end of the list: it has no text.
    return;
  }
  bool cmos = key.At(3) == 'R';
  int32_t text_end = cmos ? kNoTextEnd : boundaries.PositionAt(index + 1);
  PageGroup page(help, "T" + HexWord(n).Str());
  String255 line;
  for (;;) {
    page.BeforeStep();
    ReadLine(list, line);
    CheckIo(list);
    int32_t position = TextFilePos(list);
    if (position <= text_end) HandleLine(run, page, help, line, key);
    bool at_end = AtEnd(list);
    CheckIo(list);
    if (at_end || position > text_end) break;
    if (cmos && BeginsWith(line.View(), "------")) break;
  }
}

void WriteOwnerLine(RunState& run, TextFile& help, const TopicRecord& record) {
  if (record.OwnerKey.length == 0) return;
  int k = 0;
  if (!FindSorted(*run.Topics, record.OwnerKey.Value(), k)) return;
  String255 title = TopicTitle(run.Topics->RecordAt(k)->Key.Value());
  std::string target = "T" + HexWord(k).Str();
  if (!title.Empty())
    WriteHelpLine(help, " See: {" + title.Str() + ":" + target + "}");
  else
    WriteHelpLine(help, " {Owner:" + target + "}");
}

}  // namespace

void WriteEntryTopics(RunState& run) {
  TextFile list, help;
  OpenRead(list, run.InputName);
  CheckIo(list);
  OpenAppend(help, run.OutputName);
  CheckIo(help);
  run.console.WriteLine("Creating crossreferences");
  const TopicList& topics = *run.Topics;
  int count = topics.ItemCount();
  const ProgressSeries figures(count);
  for (int n = 0; n < count; ++n) {
    const TopicRecord& record = *topics.RecordAt(n);
    String255 key = record.Key.Value();
    const String255 name = "T" + HexWord(n);
    // The head lines are put together in place: a run writes one per topic.
    std::string line;
    line.reserve(300);
    // An "S" entry is the topic AllTables and answers to its own name too, so
    // that links and continuation pages naming it resolve.
    line.assign(key.At(3) == 'S' ? ".topic AllTables, " : ".topic ");
    line.append(name.View());
    WriteHelpLine(help, line);
    char start[16];
    char* start_end = std::to_chars(start, start + sizeof start, record.Start).ptr;
    line.assign(";").append(TrimBlanks(key).View()).append(":").append(start, start_end);
    WriteHelpLine(help, line);
    String255 title = TopicTitle(key);
    if (!title.Empty()) {
      line.assign("{").append(title.View()).append(":Color_2}");
      WriteHelpLine(help, line);
    }
    WriteTopicText(run, list, help, record, key, n);
    WriteOwnerLine(run, help, record);
    figures.Write(run.console, n);
  }
  run.console.WriteLine("");
  Close(list);
  CheckIo(list);
  Close(help);
  CheckIo(help);
  run.console.WriteLine("Done.");
}

}  // namespace vecthelp
