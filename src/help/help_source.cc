#include "help/help_source.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "console/run_end.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vecthelp {

namespace {

// Every byte as the help source shows it (EscapedListByte).
struct EscapeTable {
  unsigned char to[256];
  EscapeTable() {
    for (int c = 0; c < 256; ++c) to[c] = EscapedListByte(static_cast<unsigned char>(c));
  }
};

}  // namespace

namespace {

// Blanks from column up to the tab stop stop (at most 8 of them).
inline void FillToStop(unsigned char* o, int column, int stop) {
  if (column + 8 <= String255::kCapacity) {
    std::memcpy(o + column, "        ", 8);  // one store; what passes stop is written over later
  } else {
    while (column < stop) o[column++] = ' ';
  }
}

}  // namespace

String255 EscapeListText(const String255& text) {
  // The replacements and the tab expansion of ExpandTabs (stops of 8) in one
  // pass: each replacement is one byte for one byte, so the columns agree.
  // Sixteen bytes are escaped at a time where the machine has the
  // instructions for it; the rest, tabs and the end of the text, byte by byte.
  String255 out;
  unsigned char* o = out.MutableBytes();
  static const EscapeTable table;
  int column = 0;
  const unsigned char* p = text.Bytes();
  const unsigned char* end = p + text.Length();
  const unsigned char* const storage_end = p + String255::kCapacity;
  (void)storage_end;
  while (p < end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time, escaped in place; a tab ends the block there.
    // The last block of the text may reach into the string's unused places:
    // what lies past its end is not looked at.
    if (storage_end - p >= 16 && column <= String255::kCapacity - 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      auto replace = [](__m128i x, char from, unsigned char to) {
        const __m128i hit = _mm_cmpeq_epi8(x, _mm_set1_epi8(from));
        return _mm_or_si128(_mm_andnot_si128(hit, x),
                            _mm_and_si128(hit, _mm_set1_epi8(static_cast<char>(to))));
      };
      __m128i escaped = replace(v, ':', kEscapedColon);
      escaped = replace(escaped, '{', kEscapedOpenBrace);
      escaped = replace(escaped, '}', kEscapedCloseBrace);
      escaped = replace(escaped, '\r', ' ');
      escaped = replace(escaped, '\n', ' ');
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + column), escaped);
      const int run = end - p < 16 ? static_cast<int>(end - p) : 16;
      unsigned tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
      tabs &= (1u << run) - 1;
      if (!tabs) {
        p += run;
        column += run;
        continue;
      }
      const int taken = std::countr_zero(tabs);
      p += taken;
      column += taken;
      // At a tab.
      ++p;
      int stop = (column / 8 + 1) * 8;  // the next tab stop after column
      if (stop > String255::kCapacity) break;  // the expansion would pass 255 characters
      FillToStop(o, column, stop);
      column = stop;
      continue;
    }
#endif
    unsigned char c = *p++;
    if (c == '\t') {
      int stop = (column / 8 + 1) * 8;  // the next tab stop after column
      if (stop > String255::kCapacity) break;  // the expansion would pass 255 characters
      FillToStop(o, column, stop);
      column = stop;
      continue;
    }
    if (column == String255::kCapacity) break;
    o[column++] = table.to[c];
  }
  out.SetLength(column);
  return out;
}

String255 BlankLineEnds(const String255& text) {
  String255 out = text;
  unsigned char* b = out.MutableBytes();
  for (int i = 0; i < out.Length(); ++i)
    if (b[i] == '\r' || b[i] == '\n') b[i] = ' ';
  return out;
}

void WriteHelpLine(TextFile& file, std::string_view text) {
  WriteLine(file, text);
  CheckIo(file);
}

void WritePageBreak(TextFile& file, std::string_view base, int page) {
  std::string name(base);
  std::string number = std::to_string(page);
  WriteHelpLine(file, "{Next...:" + name + "_" + number + "}");
  WriteHelpLine(file, ".topic " + name + "_" + number);
  if (page == 1)
    WriteHelpLine(file, "{Previous...:" + name + "}");
  else
    WriteHelpLine(file, "{Previous...:" + name + "_" + std::to_string(page - 1) + "}");
}

void PageGroup::BreakPage() {
  ++page_;
  line_count_ = 0;
  WritePageBreak(file_, base_, page_);
}

void PageGroup::WriteCounted(std::string_view text) {
  WriteHelpLine(file_, text);
  ++line_count_;
}

}  // namespace vecthelp
