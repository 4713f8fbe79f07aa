// The production-line test patterns: blank, full, grid, two chessboards, left and right
// halves, and the contrast card with its text, drawn on the PC and written like any lines.
#include "ui_tests/display.h"

#include "qvx/qvx.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace qvx::ui_tests {
namespace {

// Both limits are inclusive. The D27 list stops at fill_right, so draw_card never runs for that
// display.
constexpr uint32_t last_pattern = 10, last_d27_pattern = 6;
// Values 8 to 10 have no enumerator: they are the card with a suffix, and draw_card derives the
// suffix from their distance to text_and_cross.
enum : uint32_t { cls, fill, grid, chess, inverse_chess, fill_left, fill_right, text_and_cross };

// A 1-bit picture, ceil(width / 8) bytes a line, of which only the lines a write can send
// are kept. Every drawing operation is clipped to the kept lines and to a line's bytes, so
// a card too small for its parts draws what fits and nothing else.
class Picture {
  public:
    // height_ keeps the full height while only kept_ lines are stored, so drawing code can place
    // things relative to the real bottom edge and let clipping drop them. Width 101 and height 80
    // give 13 bytes a line and 1040 bytes in all.
    Picture(uint16_t width, uint16_t height, uint16_t kept_lines)
        : width_(width), height_(height), stride_(bytes_per_line(width)),
          kept_(std::min(height, kept_lines)), bytes_(size_t(kept_) * size_t(stride_), 0) {}

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    const uint8_t *data() const { return bytes_.data(); }

    void set(int line, int index, uint8_t value) {
        if (uint8_t *b = at(line, index)) *b = value;
    }
    void put_or(int line, int index, uint8_t value) {
        if (uint8_t *b = at(line, index)) *b = static_cast<uint8_t>(*b | value);
    }
    // Toggles bits, which is how draw_card cuts dark shapes out of an area it has already lit.
    void put_xor(int line, int index, uint8_t value) {
        if (uint8_t *b = at(line, index)) *b = static_cast<uint8_t>(*b ^ value);
    }
    // Pixels first to last (inclusive) of a line on; padding bits count as pixels.
    void pixels(int line, int first, int last) {
        // The leftmost pixel is a byte's top bit: pixel 10 lands in byte 1 with mask 0x20. The
        // bound is the stride, not the width, so at width 101 pixels 101 to 103 can still be set.
        for (int x = std::max(first, 0); x <= last && x < 8 * stride_; ++x)
            put_or(line, x / 8, static_cast<uint8_t>(0x80 >> (x % 8)));
    }
    void lines(int first, int last, int from_pixel, int to_pixel) {
        for (int y = std::max(first, 0); y <= last && y < kept_; ++y) pixels(y, from_pixel, to_pixel);
    }
    int kept() const { return kept_; }

  private:
    uint8_t *at(int line, int index) {
        // The single bounds check behind every write. Callers pass negative or oversized positions
        // on purpose and rely on the null result to skip them.
        if (line < 0 || line >= kept_ || index < 0 || index >= stride_) return nullptr;
        return &bytes_[size_t(line) * stride_ + size_t(index)];
    }

    // Declaration order matters: bytes_ is sized from kept_ and stride_, so both must be
    // initialised before it.
    int width_, height_, stride_, kept_;
    std::vector<uint8_t> bytes_;
};

// ---- Glyphs of the contrast card: 9 rows, most significant bit leftmost ----
using WordRow = std::array<uint8_t, 7>;
using SuffixRow = std::array<uint8_t, 2>;
constexpr std::array<WordRow, 9> contrast_word{{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x03, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x06, 0x30, 0x00, 0x30, 0x00, 0x03, 0x00},
    {0x06, 0x03, 0xCF, 0x3B, 0x9C, 0x7B, 0x80},
    {0x06, 0x06, 0x6D, 0xB3, 0x06, 0xC3, 0x00},
    {0x06, 0x06, 0x6D, 0xB3, 0x1E, 0x73, 0x00},
    {0x06, 0x36, 0x6D, 0xB3, 0x36, 0x1B, 0x00},
    {0x03, 0xE3, 0xCD, 0x9B, 0x1E, 0xF1, 0x80},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
}};
using Suffix = std::array<SuffixRow, 9>;
// The first suffix byte shares a column with the word's seventh byte. The word uses only that
// byte's top bit and the suffixes only its low five, so the two never collide.
constexpr Suffix suffix_f1{{{0x00, 0x00}, {0x07, 0xE6}, {0x06, 0x0E}, {0x06, 0x06}, {0x07, 0xC6},
                            {0x06, 0x06}, {0x06, 0x06}, {0x06, 0x06}, {0x00, 0x00}}};
constexpr Suffix suffix_f5{{{0x00, 0x00}, {0x1F, 0xBE}, {0x18, 0x30}, {0x18, 0x3C}, {0x1F, 0x36},
                            {0x18, 0x06}, {0x18, 0x36}, {0x18, 0x1C}, {0x00, 0x00}}};
constexpr Suffix suffix_f9{{{0x00, 0x00}, {0x1F, 0x9C}, {0x18, 0x36}, {0x18, 0x36}, {0x1F, 0x1E},
                            {0x18, 0x06}, {0x18, 0x36}, {0x18, 0x1C}, {0x00, 0x00}}};

// Expects a blank picture, since nearly everything is ORed in. Positions come from the full
// height: above 80 lines the bottom frame falls outside the kept lines and is not drawn.
void draw_card(Picture &p, uint32_t pattern) {
    const int w = p.width(), h = p.height(), b = p.stride(), m = h / 2, c = w / 16;
    // Outer frame.
    p.lines(0, 0, 0, 8 * b - 1);
    p.lines(h - 1, h - 1, 0, 8 * b - 1);
    for (int y = 0; y < h; ++y) {
        p.pixels(y, 0, 0);
        p.pixels(y, w - 1, w - 1);
    }
    // Cross arms, 4 pixels thick; the right arm fills its last byte whole.
    p.lines(m - 2, m + 1, 0, 11);
    // At width 101 this arm starts at pixel 89, right beside the inner rectangle's edge at 85 to
    // 88, so the two join without a gap.
    p.lines(m - 2, m + 1, w - 12, 8 * b - 1);
    p.lines(0, 11, w / 2, w / 2 + 3);
    p.lines(h - 12, h - 1, w / 2, w / 2 + 3);
    // Inner rectangle, 4 pixels thick; its edge lines may run past the right side.
    p.lines(12, h - 13, 12, 15);
    p.lines(12, h - 13, w - 16, w - 13);
    // The second term wins only when the last byte holds one to three real pixels: width 97 gives
    // max(84, 87) = 87, while width 101 gives max(88, 87) = 88.
    const int edge_end = std::max(w - 13, 8 * (b - 2) - 1);
    p.lines(12, 15, 12, edge_end);
    p.lines(h - 16, h - 13, 12, edge_end);
    // Text: inverted above the middle, plain below it.
    const int top = m - 10, bottom = m + 2;
    if (pattern == text_and_cross) {
        const int column = c - 3;
        for (int r = 0; r < 9; ++r)
            for (int i = 0; i < 7; ++i) {
                p.put_or(top + r, column + i, static_cast<uint8_t>(~contrast_word[r][i]));
                p.put_or(bottom + r, column + i, contrast_word[r][i]);
            }
        return;
    }
    static constexpr const Suffix *suffixes[] = {&suffix_f1, &suffix_f5, &suffix_f9};
    // Pattern 9 gives index 1, suffix_f5. The table order must follow the pattern numbers, and the
    // index stays in range only because write_pattern has refused anything above 10.
    const Suffix &suffix = *suffixes[pattern - text_and_cross - 1];
    // One byte further left than the plain card, because word and suffix together are eight bytes
    // wide.
    const int column = c - 4;
    for (int r = 0; r < 9; ++r) {
        for (int i = 0; i < 7; ++i) p.put_or(top + r, column + i, static_cast<uint8_t>(~contrast_word[r][i]));
        // The word's inverted byte is already lit here, so XOR turns the suffix bits off: in row 3
        // of F1, 0x7F ^ 0x06 = 0x79, the inverse of the plain text's 0x86.
        p.put_xor(top + r, column + 6, suffix[r][0]);
        p.put_or(top + r, column + 7, static_cast<uint8_t>(~suffix[r][1]));
    }
    // Clears the inverted block's three leftmost pixels.
    for (int r = 0; r < 9; ++r) p.put_xor(top + r, column, 0xE0);
    for (int r = 0; r < 9; ++r) {
        for (int i = 0; i < 7; ++i) p.put_or(bottom + r, column + i, contrast_word[r][i]);
        p.put_or(bottom + r, column + 6, suffix[r][0]);
        p.put_or(bottom + r, column + 7, suffix[r][1]);
    }
}

void draw(Picture &p, uint32_t pattern) {
    // Byte k holds the middle of the line. At width 101, k is 6 and 0xC0 lights its first two
    // pixels, so FillLeft covers pixels 0 to 49 and FillRight, its exact complement, starts at 50.
    const int b = p.stride(), k = p.width() / 16;
    for (int y = 0; y < p.kept(); ++y)
        for (int i = 0; i < b; ++i) {
            uint8_t value = 0;
            switch (pattern) {
            case cls: value = 0x00; break;
            case fill: value = 0xFF; break;
            // A full line every eight lines and the first pixel of each byte in between make cells
            // of 8 by 8 pixels.
            case grid: value = y % 8 == 0 ? 0xFF : 0x80; break;
            case chess: value = y % 2 == 0 ? 0xAA : 0x55; break;
            case inverse_chess: value = y % 2 == 0 ? 0x55 : 0xAA; break;
            case fill_left: value = i < k ? 0xFF : i == k ? 0xC0 : 0x00; break;
            case fill_right: value = i < k ? 0x00 : i == k ? 0x3F : 0xFF; break;
            default: break;
            }
            p.set(y, i, value);
        }
    // The card patterns took the default branch above, so they start from zeroed bytes.
    if (pattern >= text_and_cross) draw_card(p, pattern);
}

// Draws a pattern and hands it to a writer: 0 with (53, 66) for a pattern out of range.
template <class Write>
int32_t write_pattern(uint32_t pattern, uint32_t last, uint16_t width, uint16_t height, Write write) {
    // Checked before anything is drawn, because draw_card indexes its suffix table by pattern. The
    // error carries the same function id whichever export was called.
    if (pattern > last) {
        set_error(fid::WWriteDisplayPattern, err::wrong_display_pattern);
        return 0;
    }
    try {
        Picture picture(width, height, max_lines);
        draw(picture, pattern);
        // The pointer is valid only while picture lives, so the writer must finish with the bytes
        // before it returns. Its result is passed on unchanged.
        return write(picture.data());
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

// The closing entry repeats number 0, which cls also uses, so a reader must recognise the end by
// the name "0". Numbers must match what draw expects.
constexpr QvxDisplayPatternName pattern_names[] = {
    {0, "cls"},          {1, "Fill"},     {2, "Grid"},      {3, "Chess"},
    {4, "InverseChess"}, {5, "FillLeft"}, {6, "FillRight"}, {7, "TextAndCross"},
    {8, "TextAndCross_F1"}, {9, "TextAndCross_F5"}, {10, "TextAndCross_F9"}, {0, "0"},
};
// The D27 knows patterns 0 to 6: its own list ends after them.
constexpr QvxDisplayPatternName d27_pattern_names[] = {
    {0, "cls"}, {1, "Fill"}, {2, "Grid"}, {3, "Chess"}, {4, "InverseChess"}, {5, "FillLeft"},
    {6, "FillRight"}, {0, "0"},
};

enum : uint32_t { mobile_f19 = 26, mobile_e19 = 27, mobile_e19i = 28, mobile_d27x = 30 };

} // namespace
} // namespace qvx::ui_tests

using namespace qvx;
using namespace qvx::ui_tests;

// Height comes before width here but after it in write_pattern; both are uint16_t, so a mix-up
// would compile silently.
extern "C" QVX_API int32_t QVX_CALL WWriteGenericDisplayPattern(QvxHandle handle, uint32_t pattern,
                                                                uint16_t height, uint16_t width) QVX_GUARD {
    return write_pattern(pattern, last_pattern, width, height, [&](const uint8_t *bytes) {
        // The full height is passed on although the buffer holds at most max_lines lines, so this
        // depends on the writer clamping its line count.
        return WWriteDisplayGeneric(handle, 0, height, width, bytes);
    });
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteE19DisplayPattern(QvxHandle handle, uint32_t pattern) QVX_GUARD {
    // The E19 shares the F19's line width and writer and differs only in height: 54 lines of 13
    // bytes, 702 in all.
    return write_pattern(pattern, last_pattern, f19_geometry.width, e19_lines, [&](const uint8_t *bytes) {
        return WWriteDisplay(handle, 0, e19_lines, bytes);
    });
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteF19DisplayPattern(QvxHandle handle, uint32_t pattern) QVX_GUARD {
    return write_pattern(pattern, last_pattern, f19_geometry.width, f19_geometry.lines,
                         [&](const uint8_t *bytes) { return WWriteDisplay(handle, 0, f19_geometry.lines, bytes); });
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteD27DisplayPattern(QvxHandle handle, uint32_t pattern) QVX_GUARD {
    return write_pattern(pattern, last_d27_pattern, d27x_geometry.width, d27x_geometry.lines,
                         [&](const uint8_t *bytes) { return WWriteD27XDisplay(handle, 0, d27x_geometry.lines, bytes); });
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteDisplayPattern(QvxHandle handle, uint32_t pattern, uint32_t mobile) QVX_GUARD {
    switch (mobile) {
    case mobile_f19: return WWriteF19DisplayPattern(handle, pattern);
    case mobile_e19:
    case mobile_e19i: return WWriteE19DisplayPattern(handle, pattern);
    case mobile_d27x: return WWriteD27DisplayPattern(handle, pattern);
    default: set_error(fid::WWriteDisplayPattern, err::wrong_mobile_identifier); return 0;
    }
} QVX_GUARD_END

extern "C" QVX_API const QvxDisplayPatternName *QVX_CALL WGPWriteDisplayPattern(uint32_t mobile) QVX_GUARD {
    // The tables are static, so the caller must not free the result. The accepted identifiers must
    // stay in step with WWriteDisplayPattern.
    switch (mobile) {
    case mobile_f19:
    case mobile_e19:
    case mobile_e19i: return pattern_names;
    case mobile_d27x: return d27_pattern_names;
    default: set_error(fid::WWriteDisplayPattern, err::wrong_mobile_identifier); return nullptr;
    }
} QVX_GUARD_END
