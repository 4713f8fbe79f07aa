// Helpers for the block-file tests: files with given text, read back whole.
#pragma once

#include <cstdio>
#include <string>

namespace qvx::testing {

// A temporary file holding `text`, positioned at its start (closed by the caller).
inline std::FILE *file_with(const std::string &text) {
    std::FILE *f = std::tmpfile();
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
