// The in-memory index of the interrupt list: one TopicRecord per entry and per
// table, kept in TopicList in the order of their keys, and BoundaryList, the
// byte positions at which topic texts begin or end. Both are one sorted-list
// type, SortedList, whose variants supply the comparison and the release of an
// item. After the index pass nothing is added, so the index of a record in
// TopicList, its topic number, stays fixed for the rest of the run.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "topics/record_heap.h"
#include "text/string255.h"

namespace vecthelp {

// No sorted list ever has more item slots.
constexpr int MaxListItems = 16380;
constexpr int kBoundaryCapacity = 16300;

// A string held by a record: a copy exactly as long as the text, or nothing
// for an empty one.
struct HeldString {
  const char* data = nullptr;
  uint8_t length = 0;
  std::string_view View() const { return {data, length}; }
  String255 Value() const { return String255(View()); }
};

struct TopicRecord {
  HeldString Key;       // the sort key (an entry's separator key, or "  T" + table number)
  int32_t Start = 0;    // byte offset in the list where the topic's text begins
  HeldString OwnerKey;  // for a table, the Key of the entry it stands in
  // For a table, the Start of the entry it stands in: several entries may
  // share the owner's key, and only this one is the table's.
  int32_t OwnerStart = 0;
};


// One item slot: a record in TopicList, a position itself in BoundaryList.
union ListItem {
  TopicRecord* record;
  int32_t position;
};

class SortedList {
 public:
  SortedList(const SortedList&) = delete;
  SortedList& operator=(const SortedList&) = delete;
  virtual ~SortedList();

  // Compares a stored item with a probe: -1, 0 or +1.
  virtual int Compare(ListItem stored, ListItem probe) const = 0;
  // Releases what an item owns when the list is disposed.
  virtual void ReleaseItem(ListItem item) { (void)item; }

  int ItemCount() const { return count_; }
  int Capacity() const { return capacity_; }
  bool AllowDuplicates = false;

  // Releases every item and the item array; the list is empty afterwards.
  void Dispose();
  // Empties the list without giving its items back one by one: for a list
  // whose heap is freed whole right after, at the end of a run, so that the
  // records, which lie all over the heap in key order, are not visited again.
  // The heap keeps them counted until it goes.
  void DropItems();

 protected:
  // Allocates the item array from heap, which must outlive the list; ends the
  // run with 203 when it cannot be had.
  SortedList(int capacity, int growth_step, RecordHeap& heap);
  RecordHeap& heap_;

 public:
  // The heap the list and its records come from.
  RecordHeap& Heap() const { return heap_; }

 public:
  // Counts every change of the items (added, ordered, disposed): what was
  // made of them is made again when it changed.
  uint64_t Changes() const { return changes_; }

 protected:
  // Stable order of the items by Compare, the items stored last first among
  // equal ones: what adding them one by one in their present order gives.
  void OrderItems();
  // While set, AddSorted appends and leaves the order to OrderItems.
  bool defer_order_ = false;
  void NoteChange() { ++changes_; }
  // The item slots, for a variant that puts them in order itself.
  ListItem* MutableItems() { return items_; }

 private:
  friend bool FindSorted(const SortedList&, ListItem, int&);
  friend void AddSorted(SortedList&, ListItem);
  friend void InsertItem(SortedList&, ListItem, int);
  friend ListItem ItemAt(const SortedList&, int);
  // The slots of the largest capacity the list can reach are allocated at
  // once; the heap is charged for the capacity as it grows, so the growth
  // costs no copy.
  ListItem* items_ = nullptr;
  int slots_ = 0;
  int count_ = 0;
  int capacity_ = 0;
  int growth_step_ = 0;
  uint64_t changes_ = 0;
};

// Binary search for probe; index is the first of a run of equal items when
// duplicates are allowed, else that of the equal item, or where probe belongs.
bool FindSorted(const SortedList& list, ListItem probe, int& index);
// Stores item in order (in front of equal items); stores nothing when an equal
// item is there and duplicates are not allowed, or when the list is full (the
// caller tells by ItemCount). Growth that cannot be allocated ends the run (203).
void AddSorted(SortedList& list, ListItem item);
// Stores item at index, where it belongs in the order, as AddSorted does
// once it has found the place.
void InsertItem(SortedList& list, ListItem item, int index);
// The item at index; a zero item (no record, position 0) when out of range.
inline ListItem ItemAt(const SortedList& list, int index) {
  if (index < 0 || index >= list.count_) {
    ListItem none;
    none.record = nullptr;
    return none;
  }
  return list.items_[index];
}

// Exact or prefix comparison of two topic keys on their characters 3 to 22.
int CompareTopicKeys(std::string_view stored_key, std::string_view probe_key, bool prefix_mode);
// The same comparison of those parts of the keys, taken out already.
int CompareKeyParts(std::string_view stored_part, std::string_view probe_part, bool prefix_mode);
// The prefix comparison in its two steps: the probe's part cut to the length
// its class letter gives, then the comparison of a stored part with the cut.
std::string_view CutPrefixProbe(std::string_view probe_part);
int ComparePrefixParts(std::string_view stored_part, std::string_view cut_probe);
// Signed comparison of two positions.
int ComparePositions(int32_t stored, int32_t probe);

class TopicList : public SortedList {
 public:
  explicit TopicList(RecordHeap& heap = UnlimitedHeap());
  ~TopicList() override { Dispose(); }
  int Compare(ListItem stored, ListItem probe) const override;
  void ReleaseItem(ListItem item) override;
  bool PrefixMode = false;
  // The index pass adds thousands of records in file order, most of them in
  // front of the tables: instead of shifting the tables for every one, the
  // records are appended and put in order once at the end. The order is the
  // same because the exact comparison orders the keys consistently (by the
  // key's characters 1-4, then, for interrupts, 6-7, then the whole key).
  // Searches need the order: none may come between the two calls.
  void BeginDeferredOrder() { defer_order_ = true; }
  void EndDeferredOrder();
  // The record of topic number index; nullptr when out of range.
  const TopicRecord* RecordAt(int index) const { return ItemAt(*this, index).record; }
  // Makes ready what the searches use (the searches do it themselves).
  void PrepareSearches() const {
    if (parts_made_at_ != Changes()) MakeKeyParts();
  }
  // The record the exact search (FindSorted) finds for the key of the table
  // whose number digits are (four or five of them), read from the small array
  // of table numbers: -1 when the index has no such table, or when the list
  // is not searched by that array (it holds no duplicates).
  int FirstOfTableNumber(std::string_view digits) const;

 private:
  friend bool FindSorted(const TopicList&, const String255&, int&, bool);
  friend void AskForKey(const TopicList&, const String255&);
  // The compared part of a key (characters 3 to 22), for the searches. Its
  // bytes past the part are zero, so that the part is compared many bytes at
  // a time.
  struct KeyPart {
    char text[24];  // a part has at most 20 characters
    uint8_t length;
    static KeyPart Of(std::string_view key_part);
    static KeyPart Of(const TopicRecord& record);
    std::string_view View() const { return {text, length}; }
  };
  // CompareKeyParts of a and b outside prefix mode.
  static int CompareExact(const KeyPart& a, const KeyPart& b);
  // A number for a part without zero bytes: where two such numbers differ,
  // they order the parts as CompareExact does.
  static uint64_t OrderCode(const KeyPart& part);
  struct SortCode {
    uint64_t code;
    int at;  // the entry's place before the order
  };
  void MakeKeyParts() const;
  mutable uint64_t parts_made_at_ = ~uint64_t{0};
  // Every part of the keys once, with the first record that has it, by the
  // part's hash (open addressing): the exact search of a part that is there,
  // the search of nearly every cross reference, takes a look or two in one
  // place of memory instead of fourteen comparisons. Made again after every
  // change.
  static constexpr size_t kSlotPartBytes = 20;
  struct PartSlot {
    char text[kSlotPartBytes];
    uint8_t length;
    uint8_t unused;
    int16_t first;  // the record's index; -1 for an empty slot
  };
  static_assert(sizeof(PartSlot) == 24 && MaxListItems <= INT16_MAX);
  mutable std::vector<PartSlot> first_of_part_;
  // The slot of each record's part, in the list's order: the binary
  // searches compare the parts where the table holds them.
  mutable std::vector<uint16_t> slot_of_;
  static_assert(MaxListItems + MaxListItems / 4 + 1 <= UINT16_MAX);
  // The first record of each table part ("T" and four or five decimal
  // digits), by TableNumberSlot: a table reference, a good share of the cross
  // references, finds its topic in a small array that stays in the cache,
  // without a look into the part table. -1 for a number no part has.
  mutable std::vector<int16_t> first_of_table_;
  // The place of a table part in first_of_table_ (four digits: the number;
  // five: 10000 and the number); -1 for any other part.
  static int TableNumberSlot(const KeyPart& part);
  // Makes the table and slot_of_ of parts, the parts of the records in order.
  void MakePartTable(const std::vector<KeyPart>& parts) const;
  // The part of record i, as the table holds it.
  std::string_view PartView(int i) const {
    const PartSlot& slot = first_of_part_[slot_of_[static_cast<size_t>(i)]];
    return {slot.text, slot.length};
  }
  KeyPart PartAt(int i) const;
  // The first record whose part equals part; -1 when there is none.
  int FirstOfPart(const KeyPart& part) const;
};

class BoundaryList : public SortedList {
 public:
  explicit BoundaryList(RecordHeap& heap = UnlimitedHeap());
  ~BoundaryList() override { Dispose(); }
  int Compare(ListItem stored, ListItem probe) const override;
  int32_t PositionAt(int index) const { return ItemAt(*this, index).position; }
};

bool FindSorted(const TopicList& list, const String255& key, int& index);
// The same search by the comparison prefix_mode names, whatever PrefixMode says;
// the list is left unchanged.
bool FindSorted(const TopicList& list, const String255& key, int& index, bool prefix_mode);
// Asks the memory for record n of list and the keys held after it (a record's
// keys are cut from the heap right after it: the two lines from its start
// hold them nearly always); changes nothing. For a pass that takes records in
// key order, which lie all over the heap, some records ahead.
inline void AskForRecord(const TopicList& list, int n) {
  if (n < 0 || n >= list.ItemCount()) return;
  const char* record = reinterpret_cast<const char*>(list.RecordAt(n));
  __builtin_prefetch(record);
  __builtin_prefetch(record + 64);
}
// Asks the memory for the place the exact search of key looks at first, so
// that a search made a little later need not wait for it; changes nothing.
void AskForKey(const TopicList& list, const String255& key);
bool FindSorted(const BoundaryList& list, int32_t position, int& index);
void AddSorted(BoundaryList& list, int32_t position);
// AddSorted of a position; false when it was not stored although it was new
// (the list is full).
bool AddPosition(BoundaryList& list, int32_t position);

enum class AddTopicResult {
  kStored,
  kSkipped,        // the record allocation guard refused the record
  kTopicListFull,  // TopicList already held MaxListItems records
  kBoundaryFull,   // a new start did not fit into BoundaryList
};

// Stores a record (key, owner_key, start, owner_start) in TopicList and start
// in BoundaryList. A start is added to BoundaryList even when the record is not
// stored.
AddTopicResult AddTopic(TopicList& topics, BoundaryList& boundaries, const String255& key,
                        const String255& owner_key, int32_t start, int32_t owner_start = 0);

// The record that a table's owner line leads to: the one whose key equals
// the table's OwnerKey and whose Start is its OwnerStart; -1 when there is none.
int FindOwner(const TopicList& topics, const TopicRecord& table);

}  // namespace vecthelp
