// Fuzzes the positioned line reader. The input is the content of a file that
// is read through TextFile, first straight through, then by a script of
// seeks, reads, end tests and size queries taken from the input's own bytes,
// on two readers of the same file at once. Every line and every position is
// compared with a plain model of the line rules (the file's first line end
// decides: a CR, after which a LF right after it is skipped, or a LF; a line
// comes in pieces of at most 255 characters).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "text/text_file.h"

namespace {

using vecthelp::String255;
using vecthelp::TextFile;
using vecthelp::fuzz::Fail;

struct ModelLine {
  std::string text;
  size_t next;  // the offset of the first byte after the line
};

// The byte that ends the lines of bytes: that of its first CR or LF.
char EndByte(const std::string& bytes) {
  for (char c : bytes)
    if (c == '\r' || c == '\n') return c;
  return '\r';
}

// The line that a read starting at offset at delivers.
ModelLine ModelRead(const std::string& bytes, size_t at) {
  ModelLine line{"", at};
  const char end = EndByte(bytes);
  size_t size = bytes.size();
  size_t p = at;
  while (p < size && line.text.size() < 255 && bytes[p] != end) line.text += bytes[p++];
  if (line.text.size() < 255 && p < size) {
    ++p;  // the line end
    if (end == '\r' && p < size && bytes[p] == '\n') ++p;
  }
  line.next = p;
  return line;
}

struct Reader {
  TextFile file;
  size_t position = 0;  // where the model says the next read begins
};

void ExpectNoCode(TextFile& file, const char* after) {
  int code = vecthelp::TakeIoCode(file);
  if (code != 0) Fail(after, "code " + std::to_string(code));
}

void ExpectPosition(Reader& reader, const char* after) {
  int32_t pos = vecthelp::TextFilePos(reader.file);
  if (pos < 0 || static_cast<size_t>(pos) != reader.position)
    Fail(after,
         "TextFilePos " + std::to_string(pos) + ", expected " + std::to_string(reader.position));
}

void ReadAndCompare(Reader& reader, const std::string& bytes, const char* what) {
  ModelLine expected = ModelRead(bytes, reader.position);
  String255 line;
  vecthelp::ReadLine(reader.file, line);
  ExpectNoCode(reader.file, what);
  if (line.Length() > 255) Fail("a line longer than 255 characters");
  if (line.Str() != expected.text)
    Fail(what, "got '" + line.Str() + "' expected '" + expected.text + "'");
  reader.position = expected.next;
  ExpectPosition(reader, what);
}

void Check(const std::string& path, const std::string& bytes, const uint8_t* script,
           size_t script_size) {
  const size_t size = bytes.size();
  Reader readers[2];
  for (Reader& r : readers) {
    if (vecthelp::OpenRead(r.file, path) != 0) Fail("OpenRead failed");
    ExpectPosition(r, "after OpenRead");
  }

  // Straight through on the first reader, as the index pass reads.
  Reader& first = readers[0];
  if (vecthelp::TextFileSize(first.file) != static_cast<int32_t>(size)) Fail("TextFileSize");
  std::vector<size_t> starts;
  for (;;) {
    bool at_end = vecthelp::AtEnd(first.file);
    ExpectNoCode(first.file, "AtEnd");
    if (at_end != (first.position >= size)) Fail("AtEnd while reading straight through");
    if (at_end) break;
    if (starts.size() > size) Fail("more lines than bytes");
    size_t before = first.position;
    starts.push_back(before);
    ReadAndCompare(first, bytes, "ReadLine straight through");
    if (first.position <= before) Fail("the position did not advance");
  }
  if (first.position != size) Fail("the position after the last line is not the size");

  // The script: each byte picks a reader and an operation.
  for (size_t i = 0; i < script_size; ++i) {
    uint8_t b = script[i];
    Reader& r = readers[(b >> 7) & 1];
    switch (b & 7) {
      case 0:
      case 1: {  // back to a recorded line start: the same line again
        if (starts.empty()) break;
        size_t k = (static_cast<size_t>(b >> 1) * 7 + i) % starts.size();
        if (!vecthelp::TextSeek(r.file, static_cast<int32_t>(starts[k])))
          Fail("TextSeek to a line start");
        r.position = starts[k];
        ExpectPosition(r, "TextSeek to a line start");
        ReadAndCompare(r, bytes, "ReadLine after seeking back");
        break;
      }
      case 2:
      case 3: {  // any offset, one past the end included
        size_t target = (static_cast<size_t>(b) * 2654435761u + i * 40503u) % (size + 2);
        if (!vecthelp::TextSeek(r.file, static_cast<int32_t>(target)))
          Fail("TextSeek to an offset");
        r.position = target;
        ExpectPosition(r, "TextSeek to an offset");
        ReadAndCompare(r, bytes, "ReadLine after a seek");
        break;
      }
      case 4:
      case 5:
        ReadAndCompare(r, bytes, "ReadLine");
        break;
      case 6: {
        bool at_end = vecthelp::AtEnd(r.file);
        ExpectNoCode(r.file, "AtEnd");
        if (at_end != (r.position >= size)) Fail("AtEnd");
        ExpectPosition(r, "AtEnd");
        break;
      }
      case 7:
        if (vecthelp::TextFileSize(r.file) != static_cast<int32_t>(size)) Fail("TextFileSize");
        ExpectPosition(r, "TextFileSize");
        break;
    }
  }

  for (Reader& r : readers) {
    if (vecthelp::Close(r.file) != 0) Fail("Close");
    if (vecthelp::TextFilePos(r.file) != -1 || vecthelp::TextFileSize(r.file) != -1 ||
        vecthelp::TextSeek(r.file, 0))
      Fail("a closed file answered a position");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vecthelp::fuzz::ScratchPath("reader.txt");
  std::string bytes(reinterpret_cast<const char*>(data), size);
  vecthelp::fuzz::WriteWholeFile(path, bytes);
  // The script is the input itself: the file's bytes steer the reads.
  size_t script_size = size < 64 ? size : 64;
  Check(path, bytes, data, script_size);
  return 0;
}
