// What the fuzz drivers share: a private scratch directory for the files a
// run reads and writes, whole-file reads and writes, and the way a driver
// reports a broken invariant (a message and an abort, which libFuzzer records
// as a crash together with the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vecthelp::fuzz {

// A path in this process's scratch directory (made on first use, removed at
// exit).
std::string ScratchPath(const char* name);

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);
void WriteWholeFile(const std::string& path, const std::string& bytes);
// The file's bytes; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
void RemoveFile(const std::string& path);

// Prints what went wrong and aborts.
[[noreturn]] void Fail(const char* what, const std::string& detail = "");

}  // namespace vecthelp::fuzz
