// Helpers for the block-file tests: files with given text, read back whole.
#pragma once

#include <cstdio>
#include <string>

namespace qvx::testing {

// A temporary file, empty, binary, open for reading and writing, gone once closed. Not
// std::tmpfile: under wine two processes that make one at the same moment can both get
// the same name, and then one of them gets no file; on Windows it also writes to the root
// of the drive, which a user without administrator rights may not.
std::FILE *temporary_file();
// The same, open for reading only: every write to it fails.
std::FILE *read_only_temporary_file();

// A temporary file holding `text`, positioned at its start (closed by the caller).
inline std::FILE *file_with(const std::string &text) {
    std::FILE *f = temporary_file();
    if (!f) return nullptr;
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

// Everything in `f` from its start.
inline std::string contents(std::FILE *f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    return text;
}

} // namespace qvx::testing
