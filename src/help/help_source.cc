#include "help/help_source.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "console/run_end.h"
#include "text/byte_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vecthelp {

namespace {

// Every byte as the help source shows it (EscapedListByte).
struct EscapeTable {
  unsigned char to[256];
  constexpr EscapeTable() : to() {
    for (int c = 0; c < 256; ++c) to[c] = EscapedListByte(static_cast<unsigned char>(c));
  }
};
constexpr EscapeTable kEscapes;

// Blanks from column up to the tab stop stop (at most 8 of them).
inline void FillToStop(unsigned char* o, int column, int stop) {
  if (column + 8 <= String255::kCapacity) {
    std::memcpy(o + column, "        ", 8);  // one store; what passes stop is written over later
  } else {
    while (column < stop) o[column++] = ' ';
  }
}

// Expands a tab at column to the next stop of 8; false, with nothing
// written, when that would pass 255 characters.
inline bool ExpandTab(unsigned char* o, int& column) {
  const int stop = (column / 8 + 1) * 8;
  if (stop > String255::kCapacity) return false;
  FillToStop(o, column, stop);
  column = stop;
  return true;
}

#if defined(__SSE2__)
// Sixteen bytes escaped, whatever they hold: each byte that is replaced is
// one of five, so the changes can be put together and made at once (a byte
// XOR (byte XOR replacement)).
inline __m128i ReplacedBlock(__m128i v) {
  auto change = [v](char from, unsigned char to) {
    return _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(from)),
                         _mm_set1_epi8(static_cast<char>(static_cast<unsigned char>(from) ^ to)));
  };
  const __m128i changes =
      _mm_or_si128(_mm_or_si128(change(':', kEscapedColon), change('{', kEscapedOpenBrace)),
                   _mm_or_si128(_mm_or_si128(change('}', kEscapedCloseBrace), change('\r', ' ')), change('\n', ' ')));
  return _mm_xor_si128(v, changes);
}

// ReplacedBlock, but a block without any of the five among the bytes of
// valid (a mask of its places), most of them, is given as it is.
inline __m128i EscapedBlock(__m128i v, unsigned valid = 0xFFFF) {
  auto hits = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  const __m128i any = _mm_or_si128(_mm_or_si128(hits(':'), hits('{')),
                                   _mm_or_si128(_mm_or_si128(hits('}'), hits('\r')), hits('\n')));
  if (!(static_cast<unsigned>(_mm_movemask_epi8(any)) & valid)) return v;
  return ReplacedBlock(v);
}

// The way of most list lines: a tab or none, then at most 64 bytes without
// one. Four blocks escaped and stored whatever the line's length, without a
// branch on what they hold, so that lines of every length take one way the
// machine foresees; what is stored past the line lies past the length given.
// False, with nothing written, for any other line.
inline bool EscapeShortLine(const unsigned char* p, const unsigned char* end, const unsigned char* readable_end,
                            unsigned char* o, int& length) {
  int column = 0;
  if (p < end && *p == '\t') {
    ++p;
    column = 8;
  }
  const size_t n = static_cast<size_t>(end - p);
  if (n > 64 || readable_end - p < 64) return false;
  uint64_t tabs = MaskOf64(reinterpret_cast<const char*>(p), _mm_set1_epi8('\t'));
  if (n < 64) tabs &= (uint64_t{1} << n) - 1;
  if (tabs) return false;
  std::memcpy(o, "        ", 8);  // the tab's blanks; written over when there is none
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + column + 16 * k), ReplacedBlock(v));
  }
  length = column + static_cast<int>(n);
  return true;
}
#endif

}  // namespace

int EscapeListTextInto(std::string_view text, unsigned char* o, size_t readable) {
  // The replacements and the tab expansion of ExpandTabs (stops of 8) in one
  // pass: each replacement is one byte for one byte, so the columns agree.
  // Sixteen bytes are escaped at a time where the machine has the
  // instructions for it; the rest, tabs and the end of the text, byte by byte.
  int column = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  const unsigned char* const readable_end = p + (readable > text.size() ? readable : text.size());
#if defined(__SSE2__)
  if (int length; EscapeShortLine(p, end, readable_end, o, length)) return length;
#endif
  while (p < end) {
    if (*p == '\t') {
      // A tab, as many text lines begin: its blanks without a block's work.
      ++p;
      if (!ExpandTab(o, column)) break;
      continue;
    }
#if defined(__SSE2__)
    if (column <= String255::kCapacity - 16) {
      const __m128i tab = _mm_set1_epi8('\t');
      unsigned tabs;
      if (end - p >= 16) {
        // Whole blocks, one after the other while they hold no tab; what is
        // stored past a tab is written over.
        for (;;) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o + column), EscapedBlock(v));
          tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab)));
          if (tabs) break;
          p += 16;
          column += 16;
          if (end - p < 16 || column > String255::kCapacity - 16) break;
        }
        if (!tabs) continue;
      } else {
        // The last bytes of the text, taken from a copy where fewer than
        // sixteen may be read; what is stored past the text's end is
        // written over or lies past the length given.
        const int run = static_cast<int>(end - p);
        __m128i v;
        if (readable_end - p >= 16) {
          v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        } else {
          unsigned char last[16] = {};
          std::memcpy(last, p, static_cast<size_t>(run));
          v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last));
        }
        const unsigned in_text = (1u << run) - 1;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + column), EscapedBlock(v, in_text));
        tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, tab))) & in_text;
        if (!tabs) {
          p += run;
          column += run;
          continue;
        }
      }
      // At a tab.
      const int taken = std::countr_zero(tabs);
      p += taken + 1;
      column += taken;
      if (!ExpandTab(o, column)) break;
      continue;
    }
#endif
    unsigned char c = *p++;
    if (c == '\t') {
      if (!ExpandTab(o, column)) break;
      continue;
    }
    if (column == String255::kCapacity) break;
    o[column++] = kEscapes.to[c];
  }
  return column;
}

String255 EscapeListText(const String255& text) {
  String255 out;
  out.SetLength(EscapeListTextInto(text.View(), out.MutableBytes()));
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

void WriteHelpLineOf(TextFile& file, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    Write(file, piece);
    if (file.code_) break;
  }
  if (!file.code_) Write(file, std::string_view("\r\n", 2));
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
