// The text of a help source as a browser shows it: code page 437 bytes as
// their Unicode characters in UTF-8, the bytes that stand for list text's
// braces and colon (0xF3, 0xF2, 0xF7) as "{", "}" and ":", and, in HTML,
// the characters that are mark-up there escaped. Also the brace forms of a
// line: links "{text:topic}" and colour marks "{text:Color_2}".
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace helphtml {

// The UTF-8 form of one byte of help source text. Control bytes show as the
// symbols code page 437 gives them (0x01 a smiling face, 0x7F a house), so
// that no control character reaches a page; NUL shows as a blank and the tab
// stays a tab.
std::string_view CharacterOf(unsigned char byte);

// Appends bytes as plain UTF-8 text.
void AppendPlainText(std::string& out, std::string_view bytes);

// Appends bytes as HTML text: as AppendPlainText, with "<", ">", "&" and '"'
// written as character references (so the result is safe in an attribute).
void AppendHtmlText(std::string& out, std::string_view bytes);

// A brace pair of a line: "{" + text + ":" + target + "}". The text is split
// from the target at the last ":" inside; a "{" followed by another "{" before
// its "}", and braces without a ":" inside, are no pair and stay text.
struct Brace {
  size_t open = 0;   // position of "{"
  size_t close = 0;  // position of "}"
  std::string_view text;
  std::string_view target;
};

// Finds the first brace pair at or after position from; false when none.
bool FindBrace(std::string_view line, size_t from, Brace& brace);

// A colour mark rather than a link: the target is "Color_" and a number.
bool IsColourMark(std::string_view target);

// The line's title, when the whole line is one colour mark (the title line
// of an entry topic, "{INT 21h  AH=4C:Color_2}"); empty otherwise.
bool TitleOfLine(std::string_view line, std::string_view& title);

// A page turn of a help source, "{Next...:X}" or "{Previous...:X}" as the
// whole line: target is then X.
bool IsPageTurn(std::string_view line, std::string_view& target);

// Where a link goes: the href for a target, or false when no topic has that
// name. An empty href: the topic is there but not worth a link (it shows
// nothing), and the link is shown as its text.
using LinkResolver = std::function<bool(std::string_view target, std::string& href)>;

// Appends one line of a page as HTML: text as AppendHtmlText, links as
// <a href> (or as their text, for an empty href), colour marks as <strong>,
// and links whose topic is not there as
// <span class="missing">, each of which adds 1 to missing.
void AppendHtmlLine(std::string& out, std::string_view line, const LinkResolver& resolve,
                    long& missing);

// The line with links and colour marks reduced to their text, blanks and tabs
// run together into single blanks, and trimmed; still help source bytes.
std::string PlainLine(std::string_view line);

// Appends bytes as the inside of a JavaScript string literal: ASCII only,
// every other character as a \u escape, so the script is the same in any
// encoding a browser may take it for.
void AppendScriptText(std::string& out, std::string_view bytes);

}  // namespace helphtml
