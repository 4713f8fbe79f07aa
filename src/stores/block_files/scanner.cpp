#include "stores/block_files/scanner.h"

#include <array>
#include <string_view>

namespace qvx::stores::block_files {
namespace {

struct Keyword {
    std::string_view spelling;
    Token token;
};
constexpr std::array<Keyword, 9> keywords{{
    {"BLOCK_NUMBER", Token::block_number},
    {"BLOCK_SIZE", Token::block_size},
    {"BLOCK_VERSION", Token::block_version},
    {"DATA_BYTES", Token::data_bytes},
    {"DATA_WORDS", Token::data_words},
    {"MOBILE_TYP", Token::mobile_typ},
    {"SAVE_DATE", Token::save_date},
    {"SW_VERSION", Token::sw_version},
    {"IMEI", Token::imei},
}};

// States of the automaton that recognises one token; `dead` means no token goes on from here.
enum class State : uint8_t {
    start, dead,
    keyword,          // a prefix of at least one keyword (the lexeme tells which)
    zero, decimal,    // "0"; digits
    hex_prefix, hex,  // "0x"; "0x" and hex digits
    bin_prefix, bin,  // "%"; "%" and binary digits
    text_open, text_closed,
    single,           // = , : { }
    blank,            // white space
    slash, comment_body, comment_closed,
};

// What the lexeme stands for when the automaton stops in a state.
enum class Kind : uint8_t { none, keyword, decimal, hex, bin, text, single, blank, comment, unknown };

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_single(int c) { return c == '=' || c == ',' || c == ':' || c == '{' || c == '}'; }

// Every character of a file passes here: the first letter turns most lexemes away before
// any comparison of the rest.
bool keyword_prefix(std::string_view lexeme) {
    for (const Keyword &k : keywords)
        if (k.spelling[0] == lexeme[0] && k.spelling.size() >= lexeme.size() &&
            k.spelling.substr(0, lexeme.size()) == lexeme)
            return true;
    return false;
}
const Keyword *keyword_named(std::string_view lexeme) {
    for (const Keyword &k : keywords)
        if (k.spelling == lexeme) return &k;
    return nullptr;
}
bool keyword_continues(std::string_view lexeme) {
    for (const Keyword &k : keywords)
        if (k.spelling.size() > lexeme.size() && k.spelling.substr(0, lexeme.size()) == lexeme)
            return true;
    return false;
}

// `lexeme` already holds c.
State step(State state, int c, std::string_view lexeme) {
    if (c == EOF) return State::dead;
    switch (state) {
    case State::start:
        if (keyword_prefix(lexeme)) return State::keyword;
        if (c == '0') return State::zero;
        if (is_digit(c)) return State::decimal;
        if (c == '%') return State::bin_prefix;
        if (c == '"') return State::text_open;
        if (is_single(c)) return State::single;
        if (is_blank(c)) return State::blank;
        if (c == '/') return State::slash;
        return State::dead;
    case State::keyword: return keyword_prefix(lexeme) ? State::keyword : State::dead;
    case State::zero:
        if (c == 'x') return State::hex_prefix;
        return is_digit(c) ? State::decimal : State::dead;
    case State::decimal: return is_digit(c) ? State::decimal : State::dead;
    case State::hex_prefix:
    case State::hex: return is_hex_digit(c) ? State::hex : State::dead;
    case State::bin_prefix:
    case State::bin: return (c == '0' || c == '1') ? State::bin : State::dead;
    case State::text_open: return c == '"' ? State::text_closed : State::text_open;
    case State::blank: return is_blank(c) ? State::blank : State::dead;
    case State::slash: return c == '/' ? State::comment_body : State::dead;
    case State::comment_body: return c == '\n' ? State::comment_closed : State::comment_body;
    default: return State::dead;
    }
}

Kind accepts(State state, std::string_view lexeme) {
    switch (state) {
    case State::keyword: return keyword_named(lexeme) ? Kind::keyword : Kind::none;
    case State::zero:
    case State::decimal: return Kind::decimal;
    case State::hex: return Kind::hex;
    case State::bin: return Kind::bin;
    case State::text_closed: return Kind::text;
    case State::single: return Kind::single;
    case State::blank: return Kind::blank;
    case State::comment_closed: return Kind::comment;
    default: return Kind::none;
    }
}

bool continues(State state, std::string_view lexeme) {
    switch (state) {
    case State::keyword: return keyword_continues(lexeme);
    case State::dead:
    case State::text_closed:
    case State::single:
    case State::comment_closed: return false;
    default: return true;
    }
}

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

int32_t saturated_value(const std::string &digits, int base) {
    constexpr uint64_t limit = INT32_MAX;
    uint64_t value = 0;
    for (char c : digits) {
        const int d = is_digit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        if (value > limit) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

int Scanner::peek(size_t i) {
    // The file is read to its end anyway: take it in chunks rather than a character a call.
    while (pending_.size() - head_ <= i) {
        if (at_end_) return EOF;
        if (head_ > 0 && head_ >= pending_.size() / 2) {
            pending_.erase(0, head_);
            head_ = 0;
        }
        char chunk[65536];
        const size_t n = std::fread(chunk, 1, sizeof chunk, in_);
        pending_.append(chunk, n);
        if (n < sizeof chunk) {
            at_end_ = true;
            if (std::ferror(in_)) read_failed_ = true;
        }
    }
    return static_cast<unsigned char>(pending_[head_ + i]);
}

void Scanner::take(size_t n) {
    lexeme_.assign(pending_, head_, n);
    head_ += n;
    for (char c : lexeme_)
        if (c == '\n') ++line_;
}

Token Scanner::next() {
    for (;;) {
        if (peek(0) == EOF) {
            token_line_ = line_;
            return Token::end;
        }
        // Walk the automaton as far as it goes; the longest accepted prefix is the token,
        // and a lone character nothing else accepts is an unknown character.
        State state = State::start;
        size_t length = 1;
        Kind kind = Kind::unknown;
        for (size_t i = 0;; ++i) {
            const int c = peek(i);
            // The characters walked so far, c included (a view: peek may move the buffer).
            const std::string_view walked(pending_.data() + head_, c == EOF ? i : i + 1);
            state = step(state, c, walked);
            if (state == State::dead) break;
            if (const Kind k = accepts(state, walked); k != Kind::none) {
                length = i + 1;
                kind = k;
            }
            if (i + 1 == token_capacity && continues(state, walked)) {
                token_line_ = line_;
                std::fprintf(streams_.err, "yylex: %s\n", "Token buffer overflow");
                return Token::overflow;
            }
        }
        token_line_ = line_;
        take(length);
        switch (kind) {
        case Kind::blank:
        case Kind::comment: continue;
        case Kind::unknown:
            std::fprintf(streams_.out, "Line  %d : unknown char '%c'\n", token_line_, lexeme_[0]);
            continue;
        case Kind::keyword: return keyword_named(lexeme_)->token;
        case Kind::decimal: number_ = saturated_value(lexeme_, 10); return Token::number;
        case Kind::hex: number_ = saturated_value(lexeme_.substr(2), 16); return Token::number;
        case Kind::bin: number_ = saturated_value(lexeme_.substr(1), 2); return Token::number;
        case Kind::text: text_ = lexeme_.substr(1, lexeme_.size() - 2); return Token::text;
        case Kind::single: return single_token(lexeme_[0]);
        case Kind::none: break;
        }
    }
}

} // namespace qvx::stores::block_files
