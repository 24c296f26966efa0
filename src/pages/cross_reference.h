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
// The escaped line of text linked into out (room for 254 bytes; it may be
// where the line stands) when every "#" from its third character on is a
// table reference of the index ("#" and its table number, four digits, five
// where a letter or digit follows them, the fifth a digit): each becomes a
// link, as LinkReferences makes them, and the line is cut at 254 characters,
// what follows a blank in a line of 255. Gives its length; -1, with nothing
// written, for any other line, which takes the way of every reference.
int LinkTableReferences(const TopicList& topics, std::string_view line, unsigned char* out);
// The list, escaped, with every item that resolves wrapped in a link. The
// result may be longer than 255 characters.
std::string LinkReferences(const TopicIndex& index, const String255& list, const String255& current_key);

}  // namespace vecthelp
