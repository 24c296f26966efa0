#include "pages/topic_text.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "help/help_source.h"
#include "text/byte_scan.h"
#include "topics/topic_keys.h"
#include "pages/cross_reference.h"
#include "topics/topic_title.h"
#include "console/helper_thread.h"
#include "console/run_end.h"

namespace vecthelp {

namespace {

const char kSeeAlso[] = {'S', 'e', 'e', 'A', 'l', 's', 'o', static_cast<char>(kEscapedColon), ' ', 0};

// Handles one line of a topic's text: a cross-reference line becomes " See: "
// and its links; any other line gets its table references linked and is
// written after one blank, unless it begins with six dashes.
void HandleLine(const TopicIndex& index, PageGroup& page, TextFile& help, std::string_view raw,
                bool hash, const String255& key) {
  // The line is escaped after the blank it is written with, and written
  // from there when it holds no "#" to link (at position 3 or later) and is
  // no cross-reference line: the way of nearly every line. Where the help
  // source's buffer has room for the longest line, it is escaped there, in
  // place, and only handed on.
  unsigned char own[1 + String255::kCapacity];
  unsigned char* const room = OutputRoom(help, 1 + String255::kCapacity + 2);
  unsigned char* const text = room ? room : own;
  text[0] = ' ';
  const size_t readable = ReadableFrom(index.list, raw.data());
  const int length = EscapeListTextInto(raw, text + 1, readable);
  const std::string_view escaped(reinterpret_cast<const char*>(text + 1), static_cast<size_t>(length));
  // A "#" in the escaped line is one of the list line (hash: the list line
  // holds one): a line without one is not looked through again.
  const bool see_also = BeginsWith(escaped, kSeeAlso);
  if (!see_also && (!hash || length < 3 || !std::memchr(text + 3, '#', length - 2))) {
    if (BeginsWith(escaped, "------")) return;
    // A blank and 255 characters are cut to 255, as a string of the list is.
    const size_t written = static_cast<size_t>(length < String255::kCapacity ? length + 1 : String255::kCapacity);
    if (room) {
      room[written] = '\r';
      room[written + 1] = '\n';
      CommitOutput(help, written + 2);
      page.CountWritten();
    } else {
      page.WriteCounted(std::string_view(reinterpret_cast<const char*>(text), written));
    }
    return;
  }
  // Where every "#" reference is a table of the index, the line is linked
  // where it stands in the help source's buffer (after its blank): the way of
  // nearly every such line.
  if (!see_also && room) {
    const bool dashes = BeginsWith(escaped, "------");
    const int linked = LinkTableReferences(index.topics, escaped, room + 1);
    if (linked >= 0) {
      if (dashes) return;
      room[1 + linked] = '\r';
      room[2 + linked] = '\n';
      CommitOutput(help, static_cast<size_t>(1 + linked + 2));
      page.CountWritten();
      return;
    }
  }
  String255 line(escaped);
  if (see_also) {
    WriteHelpLineOf(help, {" See: ", LinkReferences(index, SubStr(line, 10, 255), key)});
    return;
  }
  int p = line.Length();
  int link_start = 0;  // where the link made last begins, 0 while there is none
  for (;;) {
    int h = PosBackFrom("#", line.View(), p);
    if (h <= 2) break;
    p = h - 1;
    // The "#" and its table number, but never into the link made just
    // before: escaping its brace would break that link.
    int window = 1 + TableNumberLength(line, h + 1);
    int count = link_start && link_start - h < window ? link_start - h : window;
    String255 reference = SubStr(line, h, count);
    std::string linked = LinkReferences(index, reference, key);
    if (linked == reference.View()) continue;
    DeleteAt(line, h, count);
    InsertAt(linked, line, h);
    link_start = h;
  }
  if (BeginsWith(line.View(), "------")) return;
  String255 linked_line(" ");
  linked_line.Append(line.View());
  page.WriteCounted(linked_line);
}

// Writes the text of the record of topic name, read line by line from the
// list as far as it goes: to the next boundary, or for a CMOS entry to a line
// that begins with six dashes. Every line read is a step of the page group.
void WriteTopicText(const TopicIndex& index, TextFile& list, TextFile& help,
                    const TopicRecord& record, const String255& key, const String255& name) {
  TextSeek(list, record.Start);
  int32_t next = 0;
  if (!NextBoundary(index, record.Start, next)) {
    // The entry begins at the very end of the list: it has no text.
    return;
  }
  const bool cmos = key.At(3) == 'R';
  const int32_t text_end = cmos ? kNoTextEnd : next;
  PageGroup page(help, name.Str());
  for (;;) {
    page.BeforeStep();
    bool hash = false;
    const std::string_view line = ReadLineViewWith(list, '#', hash);
    int32_t position = TextFilePos(list);
    if (position <= text_end) HandleLine(index, page, help, line, hash, key);
    if (AtEnd(list) || position > text_end) break;
    if (cmos && BeginsWith(line, "------")) break;
  }
}

// The link of a table to the entry it stands in, when that entry is indexed.
void WriteOwnerLine(const TopicIndex& index, TextFile& help, const TopicRecord& record) {
  int k = FindOwner(index.topics, record);
  if (k < 0) return;
  String255 title = TitleOf(index, k);
  const String255 target = HexWord(k);
  if (!title.Empty())
    WriteHelpLineOf(help, {" See: {", title.View(), ":T", target.View(), "}"});
  else
    WriteHelpLineOf(help, {" {Owner:T", target.View(), "}"});
}

// The head lines of a topic: its ".topic" line, the comment line of its key
// and list offset, and its title line when it has a title. Where the help
// source's buffer has room for them, they are made there, in place.
void WriteTopicHead(TextFile& help, const String255& key, const String255& name, int32_t start,
                    const String255& title) {
  // An "S" entry is the topic AllTables and answers to its own name too, so
  // that links and continuation pages naming it resolve.
  const std::string_view topic = key.At(3) == 'S' ? ".topic AllTables, " : ".topic ";
  // The key as it is, but for CR and LF bytes: they would end the line.
  const String255 shown = BlankLineEnds(TrimBlanks(key));
  char digits[16];
  const std::string_view offset(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, start).ptr - digits));
  constexpr std::string_view kColor = ":Color_2}";
  const size_t length = topic.size() + name.Length() + 2 + 1 + shown.Length() + 1 + offset.size() + 2 +
                        (title.Empty() ? 0 : 1 + title.Length() + kColor.size() + 2);
  unsigned char* const room = OutputRoom(help, length);
  if (!room) {
    WriteHelpLineOf(help, {topic, name.View()});
    WriteHelpLineOf(help, {";", shown.View(), ":", offset});
    if (!title.Empty()) WriteHelpLineOf(help, {"{", title.View(), kColor});
    return;
  }
  unsigned char* at = room;
  auto put = [&at](std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  };
  put(topic);
  put(name.View());
  put("\r\n;");
  put(shown.View());
  put(":");
  put(offset);
  put("\r\n");
  if (!title.Empty()) {
    put("{");
    put(title.View());
    put(kColor);
    put("\r\n");
  }
  CommitOutput(help, length);
}

// The head lines of topic n, its text and its owner line.
void WriteTopic(const TopicIndex& index, TextFile& list, TextFile& help, int n,
                const TopicRecord& record) {
  // The topics follow their keys, not the list: the next topic's text (its
  // first 512 bytes) and a later one's record are asked for while this one
  // is written, so that they seldom are a wait for memory.
  if (n + 1 < index.topics.ItemCount()) {
    const char* text = index.list.bytes.data() + StartOf(index, n + 1);
    for (int k = 0; k < 8; ++k) __builtin_prefetch(text + 64 * k);
  }
  AskForRecord(index.topics, n + 4);
  String255 key = record.Key.Value();
  const String255 name = "T" + HexWord(n);
  WriteTopicHead(help, key, name, record.Start, TitleOf(index, n));
  WriteTopicText(index, list, help, record, key, name);
  WriteOwnerLine(index, help, record);
}

// The topics first to last - 1 as the pass writes them, into text; ends:
// where each topic's text ends in it. A helper's work: it reads the index
// and the list's bytes only.
void WriteTopicsToMemory(const TopicIndex& index, TextFile& list, int first, int last,
                         std::string& text, std::vector<size_t>& ends) {
  text.clear();
  ends.clear();
  TextFile out;
  OpenToMemory(out, &text);
  for (int n = first; n < last; ++n) {
    WriteTopic(index, list, out, n, *index.topics.RecordAt(n));
    Flush(out);
    ends.push_back(text.size());
  }
  Close(out);
}

// Topics a batch holds: large enough that handing one over costs little
// against making it, small enough that a few of them are little memory.
constexpr int kBatchTopics = 64;

// The batches of the topic text pass, shared out between the pass and its
// helpers as they come free. The pass writes the batches in turn: one that
// nobody has taken yet it makes itself, straight into the help source; one a
// helper has taken it writes from the helper's memory once it is made, the
// figure of each topic after its text, as the pass alone writes them. A
// helper takes the next batch that nobody has taken, and so does the pass
// while the batch it is to write next is still being made. No batch is taken
// further ahead than the places kept for made batches: the memory stays that
// of a few batches. So the work goes where a core is free for it, the pass
// making more batches itself when the helpers are slow (when they share
// cores with the console's writer) and fewer when they are fast, while it
// writes all of them.
class SharedBatches {
 public:
  SharedBatches(const TopicIndex& index, int batches, int helpers)
      : index_(index), batches_(batches), slots_(static_cast<size_t>(2 * helpers + 1)) {}
  SharedBatches(const SharedBatches&) = delete;
  SharedBatches& operator=(const SharedBatches&) = delete;
  ~SharedBatches() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    room_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // Starts a helper; false when no thread can be had.
  bool StartHelper() {
    threads_.reserve(slots_.size());
    threads_.emplace_back();
    if (vecthelp::StartHelper(threads_.back(), [this] { Help(); })) return true;
    threads_.pop_back();
    return false;
  }

  // The pass: every batch in turn into help, with its figures.
  void WriteAll(TextFile& list, TextFile& help, Console& console, const ProgressSeries& figures) {
    const int count = index_.topics.ItemCount();
    for (int b = 0; b < batches_; ++b) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (next_taken_ <= b) {
        // Nobody has taken it: made here, straight into the help source.
        next_taken_ = b + 1;
        lock.unlock();
        const int last = std::min((b + 1) * kBatchTopics, count);
        for (int n = b * kBatchTopics; n < last; ++n) {
          WriteTopic(index_, list, help, n, *index_.topics.RecordAt(n));
          figures.Write(console, n);
        }
        lock.lock();
      } else {
        Slot& slot = SlotOf(b);
        while (!slot.ready) {
          if (failure_) std::rethrow_exception(failure_);
          // While it waits, the pass makes a later batch that nobody has
          // taken, as a helper does.
          if (const int later = TakeNext(); later >= 0) {
            lock.unlock();
            Make(list, later);
            lock.lock();
            continue;
          }
          made_.wait(lock);
        }
        lock.unlock();
        WriteMade(slot, b, help, console, figures);
        lock.lock();
        slot.ready = false;
      }
      next_written_ = b + 1;
      lock.unlock();
      room_.notify_one();  // one more batch may be taken
    }
  }

 private:
  struct Slot {
    std::string text;
    std::vector<size_t> ends;
    bool ready = false;
  };
  // Batch b's place for its text: free once the batch a turn of places
  // before it is written.
  Slot& SlotOf(int b) { return slots_[static_cast<size_t>(b) % slots_.size()]; }

  // Under the lock: the next batch nobody has taken, now taken, when its
  // place is free; -1 for none.
  int TakeNext() {
    if (next_taken_ >= batches_ || next_taken_ >= next_written_ + static_cast<int>(slots_.size())) return -1;
    return next_taken_++;
  }

  // Makes batch b, taken, into its place (without the lock), and says so.
  void Make(TextFile& list, int b) {
    Slot& slot = SlotOf(b);
    const int first = b * kBatchTopics;
    WriteTopicsToMemory(index_, list, first, std::min(first + kBatchTopics, index_.topics.ItemCount()),
                        slot.text, slot.ends);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slot.ready = true;
    }
    made_.notify_one();
  }

  // Writes batch b, made, to help, each topic's figure after its text.
  static void WriteMade(const Slot& slot, int b, TextFile& help, Console& console,
                        const ProgressSeries& figures) {
    size_t from = 0;
    int n = b * kBatchTopics;
    for (size_t end : slot.ends) {
      Write(help, std::string_view(slot.text).substr(from, end - from));
      CheckIo(help);
      figures.Write(console, n++);
      from = end;
    }
  }

  // On a helper: batches nobody has taken, one after the other, until there
  // are none or the pass stops.
  void Help() {
    try {
      TextFile list;
      OpenRead(list, index_.list);
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        int b = -1;
        while (!stop_ && next_taken_ < batches_ && (b = TakeNext()) < 0) room_.wait(lock);
        if (b < 0) return;  // stopped, or every batch is taken
        lock.unlock();
        Make(list, b);
        lock.lock();
      }
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = std::current_exception();
      }
      made_.notify_one();
    }
  }

  const TopicIndex& index_;
  const int batches_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable made_;  // a batch is made: the pass may be waiting for it
  std::condition_variable room_;  // a batch is written: a helper may take one more
  int next_taken_ = 0;            // the first batch nobody has taken
  int next_written_ = 0;          // the batch the pass writes next
  bool stop_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace

void WriteEntryTopics(const TopicIndex& index, TextFile& help, Console& console, int helpers) {
  console.WriteLine("Creating crossreferences");
  const TopicList& topics = index.topics;
  const int count = topics.ItemCount();
  const ProgressSeries figures(count);
  TextFile list;
  OpenRead(list, index.list);
  const int batches = (count + kBatchTopics - 1) / kBatchTopics;
  // Where a helper cannot be started, the pass makes the batches it would
  // have taken.
  SharedBatches shared(index, batches, std::max(0, std::min(helpers, batches - 1)));
  for (int k = 0; k < helpers && k < batches - 1; ++k)
    if (!shared.StartHelper()) break;
  shared.WriteAll(list, help, console, figures);
  console.WriteLine("");
  Flush(help);
  CheckIo(help);
  console.WriteLine("Done.");
}

}  // namespace vecthelp
