/*
 * Turns help source bytes into page HTML, plain UTF-8 and script string text, and recognises the
 * brace forms of a line. One code page table is the base of all output: two tables of ready UTF-8
 * strings are built from it on first use, while script text takes its code points directly. The
 * line functions rest on FindBrace, called again from just after the last pair until no pair is
 * left; the text between pairs is copied or converted. Braces are looked for in the raw bytes,
 * before conversion, so the escaped brace and colon bytes can't form or split a pair.
 */
#include "page_text.h"

#include <array>

namespace helphtml {

namespace {

// Code page 437: the character of every byte, as Unicode code points. Bytes
// 0x20 to 0x7E are ASCII; below and at 0x7F stand the symbols the code page
// shows for control bytes.
constexpr std::array<char32_t, 256> kCodePage437 = {
    // 0x00
    U' ', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\t', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    // 0x10
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    // 0x20
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~',
    U'\u2302',
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// The bytes that stand for list text's "{", "}" and ":" in a help source.
constexpr unsigned char kEscapedOpenBrace = 0xF3;
constexpr unsigned char kEscapedCloseBrace = 0xF2;
constexpr unsigned char kEscapedColon = 0xF7;

// Compared with regard to case: "color_2" is an ordinary link target.
constexpr std::string_view kColourPrefix = "Color_";

// Three bytes are the longest form made here, enough up to U+FFFF; the code page table stays below
// that. For example U+00C7 gives 0xC0 | 3 and 0x80 | 7, the bytes C3 87.
std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The UTF-8 text of every byte, plain and in HTML. A byte is "as is" when
// its text is the byte itself, so runs of such bytes are copied whole.
struct CharacterTables {
  std::array<std::string, 256> plain;
  std::array<std::string, 256> html;
  std::array<bool, 256> html_as_is{};
  CharacterTables() {
    for (int b = 0; b < 256; ++b) plain[b] = Utf8(kCodePage437[b]);
    plain[kEscapedOpenBrace].assign(1, '{');
    plain[kEscapedCloseBrace].assign(1, '}');
    plain[kEscapedColon].assign(1, ':');
    // Copied after the three escapes are set, so both tables share them; the mark-up characters
    // are then changed in the HTML table alone.
    html = plain;
    html['<'] = "&lt;";
    html['>'] = "&gt;";
    html['&'] = "&amp;";
    html['"'] = "&quot;";
    // One byte of text isn't enough to be "as is": 0xF3 shows as "{", a single but different byte,
    // and must go through the table.
    for (int b = 0; b < 256; ++b)
      html_as_is[b] = html[b].size() == 1 && static_cast<unsigned char>(html[b][0]) == b;
  }
};

// Built once, at the first call, and kept until the program ends, so the views CharacterOf returns
// stay valid between calls.
const CharacterTables& Tables() {
  static const CharacterTables tables;
  return tables;
}

// Copies runs of unchanged bytes and puts in the table's text for the others. With the HTML table
// "a<b" is appended as "a", "&lt;" and "b". Without an as_is table only 0x20 to 0x7E count as
// unchanged; a tab then goes through the table and still comes out as a tab.
void AppendWith(std::string& out, std::string_view bytes, const std::array<std::string, 256>& text,
                const std::array<bool, 256>* as_is) {
  size_t run = 0;  // start of the run of bytes copied as they are
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    bool same = as_is ? (*as_is)[b] : (b >= 0x20 && b < 0x7F);
    if (same) continue;
    out.append(bytes.data() + run, i - run);
    out += text[b];
    run = i + 1;
  }
  // The run after the last replaced byte, or the whole text when nothing was replaced.
  out.append(bytes.data() + run, bytes.size() - run);
}

std::string_view TrimBlanks(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::string_view CharacterOf(unsigned char byte) { return Tables().plain[byte]; }

void AppendPlainText(std::string& out, std::string_view bytes) {
  AppendWith(out, bytes, Tables().plain, nullptr);
}

void AppendHtmlText(std::string& out, std::string_view bytes) {
  AppendWith(out, bytes, Tables().html, &Tables().html_as_is);
}

// In "{a{b:c}" the pair found is "{b:c}" and "{a" stays text. When false is returned, brace keeps
// what it held before.
bool FindBrace(std::string_view line, size_t from, Brace& brace) {
  size_t open = line.find('{', from);
  while (open != std::string_view::npos) {
    size_t close = line.find('}', open + 1);
    // No "}" follows this "{", so none follows a later one either and the search can end.
    if (close == std::string_view::npos) return false;
    // Of the "{" before this "}", only the last has it for its own: those
    // before it are text. Looked for backwards from the "}", so that a run of
    // "{" is passed once, not once for each of them.
    open = line.rfind('{', close);
    std::string_view inside = line.substr(open + 1, close - open - 1);
    // The last colon splits, so a text may hold colons itself: "{INT 21h: exit:T0001}" has the
    // text "INT 21h: exit" and the target "T0001". Either side may be empty.
    size_t colon = inside.rfind(':');
    if (colon == std::string_view::npos) {
      // Braces without a colon are text; the search goes on behind them, so "{x} {b:c}" still
      // yields its second pair.
      open = line.find('{', close + 1);
      continue;
    }
    brace.open = open;
    brace.close = close;
    brace.text = inside.substr(0, colon);
    brace.target = inside.substr(colon + 1);
    return true;
  }
  return false;
}

// At least one digit and nothing but digits must follow the prefix: "Color_" and "Color_2x" are
// taken for topic names.
bool IsColourMark(std::string_view target) {
  if (target.substr(0, kColourPrefix.size()) != kColourPrefix) return false;
  std::string_view number = target.substr(kColourPrefix.size());
  if (number.empty()) return false;
  for (char c : number)
    if (c < '0' || c > '9') return false;
  return true;
}

// The mark must span the line from its first byte to its last, so a blank before or after it makes
// this false. The title is set only when the result is true; it points into line and isn't
// trimmed.
bool TitleOfLine(std::string_view line, std::string_view& title) {
  Brace brace;
  if (!FindBrace(line, 0, brace) || brace.open != 0 || brace.close + 1 != line.size() ||
      !IsColourMark(brace.target))
    return false;
  title = brace.text;
  return true;
}

// The text must match exactly, dots included; a "{Next:X}" is an ordinary link. As with a title,
// blanks around the pair rule it out.
bool IsPageTurn(std::string_view line, std::string_view& target) {
  Brace brace;
  if (!FindBrace(line, 0, brace) || brace.open != 0 || brace.close + 1 != line.size() ||
      (brace.text != "Next..." && brace.text != "Previous..."))
    return false;
  target = brace.target;
  return true;
}

// Appends no line end and does not reset missing, so a caller can add up the count over many
// lines.
void AppendHtmlLine(std::string& out, std::string_view line, const LinkResolver& resolve,
                    long& missing) {
  std::string href;
  size_t done = 0;
  Brace brace;
  while (FindBrace(line, done, brace)) {
    AppendHtmlText(out, line.substr(done, brace.open - done));
    // The string is shared by all links of the line; without this, a resolver that leaves href
    // alone to say "no link" would hand on the address of the link before.
    href.clear();
    // Colour marks are sorted out first, so the resolver isn't asked about them and they can't
    // count as missing.
    bool found = !IsColourMark(brace.target) && resolve(brace.target, href);
    if (IsColourMark(brace.target)) {
      out += "<strong>";
      AppendHtmlText(out, brace.text);
      out += "</strong>";
    } else if (found && href.empty()) {
      AppendHtmlText(out, brace.text);
    } else if (found) {
      out += "<a href=\"";
      out += href;  // made of safe characters only (site_plan.h)
      out += "\">";
      AppendHtmlText(out, brace.text);
      out += "</a>";
    } else {
      out += "<span class=\"missing\" title=\"no topic ";
      // The target stands inside a quoted attribute here, which works because AppendHtmlText also
      // escapes the double quote.
      AppendHtmlText(out, brace.target);
      out += "\">";
      AppendHtmlText(out, brace.text);
      out += "</span>";
      ++missing;
    }
    done = brace.close + 1;
  }
  // What follows the last pair, or the whole line when it has none.
  AppendHtmlText(out, line.substr(done));
}

// Works in two passes: first the pairs are replaced by their text, then blanks are run together.
// The order matters, as blanks inside and outside a pair may meet: "a {  b:X}" becomes "a   b" and
// then "a b". Escape bytes are kept, so the result still has to go through one of the Append
// functions to be shown.
std::string PlainLine(std::string_view line) {
  std::string text;
  size_t done = 0;
  Brace brace;
  while (FindBrace(line, done, brace)) {
    text.append(line.substr(done, brace.open - done));
    text.append(brace.text);
    done = brace.close + 1;
  }
  text.append(line.substr(done));
  std::string result;
  for (char c : TrimBlanks(text)) {
    bool blank = c == ' ' || c == '\t';
    // The text is already trimmed, so a blank that gets in is followed by a character that isn't
    // one.
    if (blank && !result.empty() && result.back() == ' ') continue;
    result += blank ? ' ' : c;
  }
  return result;
}

// The literal must stand in double quotes, since a single quote is written as it is.
void AppendScriptText(std::string& out, std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    char32_t code = kCodePage437[b];
    // The code page table holds the symbols of these three bytes, not the characters they stand
    // for; the character tables change them in the same way, and the two must agree or search text
    // would differ from page text.
    if (b == kEscapedOpenBrace) code = U'{';
    if (b == kEscapedCloseBrace) code = U'}';
    if (b == kEscapedColon) code = U':';
    if (code == U'"' || code == U'\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code >= 0x20 && code < 0x7F) {
      out += static_cast<char>(code);
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 15];
    }
  }
}

}  // namespace helphtml
