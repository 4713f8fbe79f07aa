// The block-file scanner: longest match over keywords, numbers, texts, single-character
// tokens, white space and comments, at most 100 characters a token. Everything it knows
// about one file lives in one Scanner, so two files can be read at once.
//
// It walks a buffer of the file with a pointer. A token never spans a refill: before each
// token the buffer holds at least token_capacity + 1 characters or the rest of the file,
// which is all the 100-character rule ever looks at. A zero byte stands after the buffer's
// last character, so runs of digits and blanks stop there without a bounds test of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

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
// Characters read from the file at a time.
constexpr size_t read_chunk = 65536;

namespace scan {

// What a character can start, for the dispatch at the head of each token.
enum Class : uint8_t { other, blank, digit };

constexpr std::array<uint8_t, 256> classes() {
    std::array<uint8_t, 256> t{};
    t[' '] = t['\t'] = t['\n'] = blank;
    for (int c = '0'; c <= '9'; ++c) t[c] = digit;
    return t;
}
// The value of a hexadecimal digit of either case; 0xFF for any other character.
constexpr std::array<uint8_t, 256> hex_values() {
    std::array<uint8_t, 256> t{};
    for (auto &v : t) v = 0xFF;
    for (int c = 0; c < 10; ++c) t['0' + c] = static_cast<uint8_t>(c);
    for (int c = 0; c < 6; ++c) t['a' + c] = t['A' + c] = static_cast<uint8_t>(10 + c);
    return t;
}
inline constexpr std::array<uint8_t, 256> char_class = classes();
inline constexpr std::array<uint8_t, 256> hex_value = hex_values();

inline bool is_digit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }
inline bool is_blank(unsigned char c) { return char_class[c] == blank; }

} // namespace scan

class Scanner {
  public:
    Scanner(std::FILE *in, Streams streams);

    // The next token; white space, comments and unknown characters (reported on the way)
    // are passed over. Blanks and numbers, nearly all of a backup, are taken here; the rest
    // out of line.
    Token next() {
        for (;;) {
            if (end_ - at_ <= static_cast<ptrdiff_t>(token_capacity) && !at_end_) refill();
            token_line_ = line_;
            const auto *p = reinterpret_cast<const unsigned char *>(at_);
            switch (scan::char_class[*p]) {
            case scan::blank: {
                const unsigned char *q = p;
                int feeds = 0;
                do feeds += *q++ == '\n';
                while (scan::is_blank(*q));
                if (q - p >= static_cast<ptrdiff_t>(token_capacity)) return overflow();
                line_ += feeds;
                at_ = reinterpret_cast<const char *>(q);
                continue;
            }
            case scan::digit:
                if (p[0] == '0' && p[1] == 'x' && scan::hex_value[p[2]] != 0xFF) return hex_number(p);
                return decimal_number(p);
            default: {
                const Token t = other_token();
                if (t != skipped) return t;
                continue;
            }
            }
        }
    }

    // Of the token next() returned last. The text is a view into the buffer, good until
    // the next call of next().
    int32_t number() const { return number_; }
    std::string_view text() const { return text_; }
    int token_line() const { return token_line_; }
    // Whether reading the file failed (as opposed to ending).
    bool read_failed() const { return read_failed_; }

  private:
    // Returned by other_token() for what is passed over (a comment, an unknown character).
    static constexpr Token skipped = static_cast<Token>(0xFF);
    // Values above this saturate, as a 32-bit strtol does.
    static constexpr uint64_t number_limit = INT32_MAX;

    Token hex_number(const unsigned char *p) {
        const unsigned char *q = p + 2;
        uint64_t value = 0;
        uint8_t d;
        while ((d = scan::hex_value[*q]) != 0xFF) {
            value = value * 16 + d;
            if (value > number_limit) value = number_limit + 1;
            ++q;
        }
        return number_run(p, q, value);
    }
    Token decimal_number(const unsigned char *p) {
        const unsigned char *q = p;
        uint64_t value = 0;
        while (scan::is_digit(*q)) {
            value = value * 10 + (*q - '0');
            if (value > number_limit) value = number_limit + 1;
            ++q;
        }
        return number_run(p, q, value);
    }
    Token number_run(const unsigned char *p, const unsigned char *q, uint64_t value) {
        if (q - p >= static_cast<ptrdiff_t>(token_capacity)) return overflow();
        number_ = static_cast<int32_t>(value > number_limit ? number_limit : value);
        at_ = reinterpret_cast<const char *>(q);
        return Token::number;
    }

    Token other_token();
    Token overflow();
    void refill();

    std::FILE *in_;
    Streams streams_;
    std::unique_ptr<char[]> buffer_;
    const char *at_;          // the next character not yet part of a token
    const char *end_;         // past the last character read; a zero byte stands here
    bool at_end_ = false;     // the file has nothing more to give
    int line_ = 1;
    int token_line_ = 1;
    int32_t number_ = 0;
    std::string_view text_;
    bool read_failed_ = false;
};

} // namespace qvx::stores::block_files
