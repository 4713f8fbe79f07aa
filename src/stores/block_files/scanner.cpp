#include "stores/block_files/scanner.h"

#include <algorithm>
#include <cstring>

namespace qvx::stores::block_files {
namespace {

struct Keyword {
    std::string_view spelling;
    Token token;
};
constexpr Keyword keywords[] = {
    {"BLOCK_NUMBER", Token::block_number},
    {"BLOCK_SIZE", Token::block_size},
    {"BLOCK_VERSION", Token::block_version},
    {"DATA_BYTES", Token::data_bytes},
    {"DATA_WORDS", Token::data_words},
    {"MOBILE_TYP", Token::mobile_typ},
    {"SAVE_DATE", Token::save_date},
    {"SW_VERSION", Token::sw_version},
    {"IMEI", Token::imei},
};

Token single_token(char c) {
    switch (c) {
    case '=': return Token::equals;
    case ',': return Token::comma;
    case ':': return Token::colon;
    case '{': return Token::open_brace;
    default: return Token::close_brace;
    }
}

} // namespace

Scanner::Scanner(std::FILE *in, Streams streams)
    : in_(in), streams_(streams), buffer_(new char[read_chunk + 1]), at_(buffer_.get()),
      end_(buffer_.get()) {
    buffer_[0] = 0;
}

void Scanner::refill() {
    // What is left moves to the front; the file is read to its end anyway, so a whole chunk
    // is asked for each time.
    const size_t kept = static_cast<size_t>(end_ - at_);
    char *start = buffer_.get();
    std::memmove(start, at_, kept);
    const size_t wanted = read_chunk - kept;
    const size_t n = std::fread(start + kept, 1, wanted, in_);
    if (n < wanted) {
        at_end_ = true;
        if (std::ferror(in_)) read_failed_ = true;
    }
    at_ = start;
    end_ = start + kept + n;
    start[kept + n] = 0;
}

Token Scanner::overflow() {
    std::fprintf(streams_.err, "yylex: %s\n", "Token buffer overflow");
    return Token::overflow;
}

// Everything but blanks and decimal and hex numbers: keywords, binary numbers, texts,
// comments, single characters, unknown characters and the end of the file. Where a longer
// token was begun but does not end before the file does, the longest match is its first
// character alone, an unknown one; where it does not end within token_capacity characters,
// the token overflows.
Token Scanner::other_token() {
    const char *p = at_;
    const auto available = static_cast<size_t>(end_ - p);
    if (available == 0) return Token::end;
    const char c = *p;
    const size_t window = std::min(available, token_capacity);
    switch (c) {
    case '=':
    case ',':
    case ':':
    case '{':
    case '}':
        at_ = p + 1;
        return single_token(c);
    case '%': {
        // Binary digits after the sign; a lone "%" is unknown.
        const char *q = p + 1;
        uint64_t value = 0;
        while (*q == '0' || *q == '1') {
            value = value * 2 + static_cast<uint64_t>(*q - '0');
            if (value > number_limit) value = number_limit + 1;
            ++q;
        }
        if (q == p + 1) break;
        return number_run(reinterpret_cast<const unsigned char *>(p),
                          reinterpret_cast<const unsigned char *>(q), value);
    }
    case '"': {
        const auto *close = static_cast<const char *>(std::memchr(p + 1, '"', window - 1));
        if (close) {
            text_ = std::string_view(p + 1, static_cast<size_t>(close - p - 1));
            line_ += static_cast<int>(std::count(p + 1, close, '\n'));
            at_ = close + 1;
            return Token::text;
        }
        if (available >= token_capacity) return overflow();
        break;
    }
    case '/':
        // "//" up to and including the next line feed; a lone "/" is unknown.
        if (p[1] == '/') {
            const auto *feed = static_cast<const char *>(std::memchr(p + 2, '\n', window - 2));
            if (feed) {
                ++line_;
                at_ = feed + 1;
                return skipped;
            }
            if (available >= token_capacity) return overflow();
        }
        break;
    case 'B':
    case 'D':
    case 'M':
    case 'S':
    case 'I':
        // No keyword is the beginning of another, so the first whole one is the match.
        for (const Keyword &k : keywords)
            if (k.spelling.size() <= available &&
                std::memcmp(p, k.spelling.data(), k.spelling.size()) == 0) {
                at_ = p + k.spelling.size();
                return k.token;
            }
        break;
    default: break;
    }
    std::fprintf(streams_.out, "Line  %d : unknown char '%c'\n", token_line_, c);
    at_ = p + 1;
    return skipped;
}

} // namespace qvx::stores::block_files
