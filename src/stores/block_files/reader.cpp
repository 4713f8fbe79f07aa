#include "stores/block_files/reader.h"

#include <new>

namespace qvx::stores::block_files {
namespace {

bool is_number_entry(Token t) {
    return t == Token::block_number || t == Token::block_size || t == Token::block_version;
}
bool is_data_entry(Token t) { return t == Token::data_bytes || t == Token::data_words; }
bool is_text_entry(Token t) {
    return t == Token::mobile_typ || t == Token::save_date || t == Token::sw_version ||
           t == Token::imei;
}
bool starts_entry(Token t) { return is_number_entry(t) || is_data_entry(t) || is_text_entry(t); }

const char *spelling(Token t) {
    switch (t) {
    case Token::block_size: return "BLOCK_SIZE";
    case Token::block_version: return "BLOCK_VERSION";
    case Token::data_bytes: return "DATA_BYTES";
    default: return "DATA_WORDS";
    }
}

// One parse: the grammar is a list of entries, each a keyword, "=" and a value (a number, a
// list of numbers or a text). It is parsed with one token of lookahead, and each entry's
// action runs as soon as its value is read, so messages come in file order.
class Reader {
  public:
    Reader(std::FILE *in, BlockFile &file, Streams streams)
        : scanner_(in, streams), file_(file), streams_(streams) {}

    bool run() {
        advance();
        if (!starts_entry(lookahead_)) return syntax_error();
        try {
            while (starts_entry(lookahead_))
                if (!entry()) return false;
        } catch (const std::bad_alloc &) {
            // A new block or a data byte found no room: what was read so far is not the file.
            return error("Kein Speicher \n");
        }
        if (lookahead_ != Token::end) return syntax_error();
        // A file that could not be read to its end is not the whole backup.
        return !scanner_.read_failed();
    }

  private:
    void advance() { lookahead_ = scanner_.next(); }

    bool error(const char *message) {
        std::fprintf(streams_.err, "Zeile %d: %s\n", scanner_.token_line(), message);
        return false;
    }
    // An overflowing token has already been reported by the scanner and ends the parse.
    bool syntax_error() {
        if (lookahead_ == Token::overflow) return false;
        return error("Syntax error");
    }

    bool entry() {
        const Token keyword = lookahead_;
        advance();
        if (lookahead_ != Token::equals) return syntax_error();
        advance();
        if (is_text_entry(keyword)) {
            if (lookahead_ != Token::text) return syntax_error();
            header_text(keyword, scanner_.text());
            advance();
            return true;
        }
        if (is_number_entry(keyword)) {
            if (lookahead_ != Token::number) return syntax_error();
            const int32_t n = scanner_.number();
            if (!number_entry(keyword, n)) return false;
            advance();
            return true;
        }
        return data_entry(keyword);
    }

    // Entries that act on a block need one: data before the first BLOCK_NUMBER belongs to
    // no block, and restoring the file without it would lose it without a word.
    Block *current_block(Token keyword) {
        if (file_.blocks.empty()) {
            char message[64];
            std::snprintf(message, sizeof message, "%s without BLOCK_NUMBER", spelling(keyword));
            error(message);
            return nullptr;
        }
        return &file_.blocks.back();
    }

    bool number_entry(Token keyword, int32_t n) {
        if (keyword == Token::block_number) {
            file_.blocks.push_back(Block{});
            file_.blocks.back().id = static_cast<uint16_t>(n);
            return true;
        }
        Block *block = current_block(keyword);
        if (!block) return false;
        if (keyword == Token::block_version) {
            block->version = static_cast<uint8_t>(n);
            return true;
        }
        // The block starts afresh, empty: the size is only a claim until data fills it, and
        // nothing is asked of the heap for it.
        block->size = static_cast<uint16_t>(n);
        block->given.clear();
        block->data_given = 0;
        return true;
    }

    bool data_entry(Token keyword) {
        Block *block = current_block(keyword);
        if (!block) return false;
        if (lookahead_ != Token::number) {
            // A block of size 0 is written with an empty list; any other block needs data.
            if (lookahead_ != Token::overflow && block->size == 0) return true;
            return syntax_error();
        }
        if (keyword == Token::data_bytes) {
            for (; lookahead_ == Token::number; advance())
                store_byte(*block, static_cast<uint32_t>(scanner_.number()));
        } else {
            for (; lookahead_ == Token::number; advance())
                store_word(*block, static_cast<uint32_t>(scanner_.number()));
        }
        return true;
    }

    // The next byte to fill is the one after those given: data only ever fills the block
    // from its start, so what is given is all there is to keep.
    void store_byte(Block &block, uint32_t n) {
        ++block.data_given;
        if (block.given.size() < block.size) {
            block.given.push_back(static_cast<uint8_t>(n));
            return;
        }
        std::fprintf(streams_.out, "Data %02x in Block %d exceeds Block-Size %d, not written !\n",
                     n, block.id, block.size);
    }

    // Words have no size check of their own: what falls past the block's size is dropped
    // and reported as bytes are.
    void store_word(Block &block, uint32_t n) {
        bool dropped = false;
        block.data_given += 2;
        for (int i = 0; i < 2; ++i) {
            if (block.given.size() < block.size)
                block.given.push_back(static_cast<uint8_t>(n >> (8 * i)));
            else
                dropped = true;
        }
        if (dropped)
            std::fprintf(streams_.out,
                         "Data %04x in Block %d exceeds Block-Size %d, not written !\n",
                         n & 0xFFFFu, block.id, block.size);
    }

    void header_text(Token keyword, std::string_view text) {
        if (text.size() > header_text_limit) return;
        Header &h = file_.header;
        std::string &field = keyword == Token::mobile_typ  ? h.mobile_typ
                             : keyword == Token::save_date ? h.save_date
                             : keyword == Token::sw_version ? h.sw_version
                                                            : h.imei;
        field = text;
    }

    Scanner scanner_;
    BlockFile &file_;
    Streams streams_;
    Token lookahead_ = Token::end;
};

} // namespace

bool read_block_file(std::FILE *in, BlockFile &file, Streams streams) {
    file = BlockFile{};
    if (!in) return false;
    return Reader(in, file, streams).run();
}

} // namespace qvx::stores::block_files
