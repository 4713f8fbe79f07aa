#include "stores/block_files/writer.h"

#include <array>
#include <cstring>

namespace qvx::stores::block_files {
namespace {

// "0x", two lower-case hex digits and a blank: every byte's text, made once.
using ByteText = std::array<char, 5>;
constexpr std::array<ByteText, 256> byte_texts() {
    constexpr char digits[] = "0123456789abcdef";
    std::array<ByteText, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = {'0', 'x', digits[b >> 4], digits[b & 15], ' '};
    return t;
}
constexpr std::array<ByteText, 256> byte_text = byte_texts();

// A block's text is made in this buffer and handed to the file a buffer at a time.
class Text {
  public:
    explicit Text(std::FILE *out) : out_(out) {}

    void put(const char *s, size_t n) {
        if (n > room()) flush();
        std::memcpy(end_, s, n);
        end_ += n;
    }
    void put(const char *s) { put(s, std::strlen(s)); }
    void put_number(unsigned n) {
        char digits[10];
        size_t i = sizeof digits;
        do digits[--i] = static_cast<char>('0' + n % 10);
        while ((n /= 10) != 0);
        put(digits + i, sizeof digits - i);
    }
    // Ten bytes a line, each line after a line feed.
    void put_bytes(const uint8_t *bytes, size_t count) {
        constexpr size_t line = 1 + 10 * sizeof(ByteText);
        for (size_t i = 0; i < count; i += 10) {
            if (room() < line) flush();
            *end_++ = '\n';
            const size_t n = count - i < 10 ? count - i : 10;
            for (size_t k = 0; k < n; ++k, end_ += sizeof(ByteText))
                std::memcpy(end_, byte_text[bytes[i + k]].data(), sizeof(ByteText));
        }
    }
    // False when the file refused any of the text; nothing more is offered to it then.
    bool flush() {
        const auto n = static_cast<size_t>(end_ - buffer_);
        if (ok_ && n && std::fwrite(buffer_, 1, n, out_) != n) ok_ = false;
        end_ = buffer_;
        return ok_;
    }

  private:
    size_t room() const { return sizeof buffer_ - static_cast<size_t>(end_ - buffer_); }

    std::FILE *out_;
    char buffer_[16384];
    char *end_ = buffer_;
    bool ok_ = true;
};

} // namespace

bool write_block(std::FILE *out, uint16_t id, uint16_t size, uint8_t version,
                 const uint8_t *content) {
    Text text(out);
    text.put("\n\nBLOCK_NUMBER = ");
    text.put_number(id);
    text.put("\nBLOCK_SIZE   = ");
    text.put_number(size);
    text.put("\nBLOCK_VERSION = ");
    text.put_number(version);
    text.put("\nDATA_BYTES   = \n");
    text.put_bytes(content, size);
    return text.flush();
}

} // namespace qvx::stores::block_files
