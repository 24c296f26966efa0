// One run's index over a list written by the test, for running single passes.
#pragma once

#include <string>

#include "index/index_pass.h"
#include "topics/topic_index.h"
#include "lists/index_pages.h"
#include "pages/topic_text.h"
#include "console/console.h"
#include "support/test_support.h"
#include "text/text_file.h"

namespace vecthelp::testing {

// BuildIndex comes before the Write calls, Keys and Boundaries, which all read the index it fills.
// The members are destroyed in reverse order, so dir and its files go last, after help.
struct RunFixture {
  explicit RunFixture(const std::string& list_bytes, const std::string& excluded_letters = "")
      : console(-1), excluded(excluded_letters) {
    list_name = dir.File("list.txt");
    help_name = dir.File("help.src");
    WriteFileBytes(list_name, list_bytes);
    // With this empty file in place HelpBytes works before any pass has run; ReadFileBytes throws
    // on a missing file.
    WriteFileBytes(help_name, "");
  }

  void BuildIndex() { vecthelp::BuildIndex(list_name, excluded, console, index); }
  // The passes append to the help source, opened at the first of them.
  void WriteInterruptIndex() { vecthelp::WriteInterruptIndex(index, Help(), console); }
  void WriteCategoryIndex() { vecthelp::WriteCategoryIndex(index, excluded, Help(), console); }
  void WriteClassList(char c) { vecthelp::WriteClassList(index, c, Help(), console); }
  void WriteEntryTopics(int helpers = 0) { vecthelp::WriteEntryTopics(index, Help(), console, helpers); }
  // The file is opened once; later calls hand back the same open file, so each pass goes on where
  // the last one stopped.
  TextFile& Help() {
    if (ModeOf(help) == TextFileMode::kClosed) OpenCreate(help, help_name);
    return help;
  }
  // The help source as the passes left it.
  std::string HelpBytes() {
    // Bytes still held in help would be missing from the file, which is read back by its name.
    if (ModeOf(help) != TextFileMode::kClosed) Flush(help);
    return ReadFileBytes(help_name);
  }
  const TopicList& Topics() const { return index.topics; }

  // Keys A at 0 and B at 18, the second with owner key A, give "A@0 B@18<A".
  std::string Keys() const {
    std::string out;
    for (int i = 0; i < index.topics.ItemCount(); ++i) {
      const TopicRecord& r = *index.topics.RecordAt(i);
      if (i) out += " ";
      out += std::string(r.Key.View()) + "@" + std::to_string(r.Start);
      if (r.OwnerKey.length) out += "<" + std::string(r.OwnerKey.View());
    }
    return out;
  }
  // Positions 0 and 18 give "0,18"; no boundaries give an empty string.
  std::string Boundaries() const {
    std::string out;
    for (int i = 0; i < index.boundaries.ItemCount(); ++i)
      out += (i ? "," : "") + std::to_string(index.boundaries.PositionAt(i));
    return out;
  }

  TempDir dir;
  Console console;
  std::string list_name;
  std::string help_name;
  String255 excluded;
  TopicIndex index;
  TextFile help;
};

}  // namespace vecthelp::testing
