// Cross references: the items of a "SeeAlso" line and the "#" table references
// of entry text, each resolved to a topic and wrapped in a link
// "{" + item + ":" + topic name + "}".
#pragma once

#include <string>

#include "topics/topic_index.h"
#include "text/string255.h"

namespace vecthelp {

// How many records after the one found a description is looked for in.
constexpr int DescriptionScanLimit = 100;

// The lookup key of a reference item: two blanks, a class letter and the
// numbers the item names. current_key gives the interrupt of a bare register list.
String255 LookupKey(const String255& item, const String255& current_key);
// The link target of an item: "T" + four hex digits, or a single blank.
String255 ResolveReference(const TopicIndex& index, const String255& item, const String255& current_key);
// Searches TopicList exactly, then once by prefix; with a description, the
// first line of the record found and of up to DescriptionScanLimit records after
// it must hold it. A single blank when nothing is found. Reads the index only:
// the searches leave the list unchanged.
String255 FindTopic(const TopicIndex& index, const String255& lookup_key, const String255& description);
// The list, escaped, with every item that resolves wrapped in a link. The
// result may be longer than 255 characters.
std::string LinkReferences(const TopicIndex& index, const String255& list, const String255& current_key);

}  // namespace vecthelp
