// The block-file scanner: longest match over keywords, numbers, texts, single-character
// tokens, white space and comments, at most 100 characters a token. Everything it knows
// about one file lives in one Scanner, so two files can be read at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qvx::stores::block_files {

enum class Token : uint8_t {
    end, // end of the file
    block_number, block_size, block_version, data_bytes, data_words,
    mobile_typ, save_date, sw_version, imei,
    number, text,
    equals, comma, colon, open_brace, close_brace,
    overflow, // a token longer than the scanner can hold: reading ends here
};

// Where the reader's messages go: the standard streams, unless a caller redirects them.
struct Streams {
    std::FILE *out = stdout;
    std::FILE *err = stderr;
};

constexpr size_t token_capacity = 100;

class Scanner {
  public:
    Scanner(std::FILE *in, Streams streams) : in_(in), streams_(streams) {}

    // The next token; white space, comments and unknown characters (reported on the way)
    // are passed over.
    Token next();

    // Of the token next() returned last.
    int32_t number() const { return number_; }
    const std::string &text() const { return text_; }
    int token_line() const { return token_line_; }
    // Whether reading the file failed (as opposed to ending).
    bool read_failed() const { return read_failed_; }

  private:
    int peek(size_t i);
    void take(size_t n);

    std::FILE *in_;
    Streams streams_;
    std::string pending_;     // characters read; those from head_ on are not yet part of a token
    size_t head_ = 0;
    bool at_end_ = false;     // the file has nothing more to give
    std::string lexeme_;      // the characters of the token being taken
    int line_ = 1;
    int token_line_ = 1;
    int32_t number_ = 0;
    std::string text_;
    bool read_failed_ = false;
};

// The value of a run of digits in base 2, 10 or 16, held at the signed 32-bit maximum the
// way a 32-bit strtol saturates, whatever the width of the host's long.
int32_t saturated_value(const std::string &digits, int base);

} // namespace qvx::stores::block_files
