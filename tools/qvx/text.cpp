/*
 * Converts between text and numbers or bytes for the command line and the output, and reads and
 * writes whole files. The parsers return no value on malformed input and leave the message to the
 * caller, while require_regular_file throws with the cause. Writing goes through a TemporaryFile,
 * so the target is replaced only once the new content is complete.
 */
#include "text.h"

#include "report.h"
#include "temporary.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace qvx_tool {

std::optional<uint64_t> parse_number(const std::string &text) {
    if (text.empty()) return std::nullopt;
    int base = 10;
    size_t i = 0;
    // A bare "0x" is too short for the prefix, is read as decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int c = std::tolower(static_cast<unsigned char>(text[i]));
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return std::nullopt;
        // Tests for overflow before it happens. For 18446744073709551615 the last step compares
        // 1844674407370955161 with (max - 5) / 10, which is equal and passes; with a final 6 the
        // limit is one lower and the number is refused.
        if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base))
            return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return value;
}

std::optional<std::vector<uint8_t>> parse_hex(const std::string &text) {
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') continue;
        // Skips both characters of a prefix, so "0x01 0x02" collects the digits 0102.
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            ++i;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digits += c;
    }
    // Digits are paired after the separators are gone, so "1 2" is the single byte 0x12 and an odd
    // count is refused. Empty text gives an empty list, not a failure.
    if (digits.size() % 2) return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string hex_string(const uint8_t *bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string hex4(uint32_t value) {
    char text[16];
    // Four digits is a minimum: 0x12345 is printed in full.
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string printable(const std::vector<uint8_t> &bytes) {
    std::string out;
    for (uint8_t b : bytes) out += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
    return out;
}

std::vector<std::string> hex_dump(uint32_t address, const std::vector<uint8_t> &bytes) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size(); at += 16) {
        char line[128];
        int n = std::snprintf(line, sizeof line, "%08zX ", static_cast<size_t>(address) + at);
        std::vector<uint8_t> row;
        for (size_t i = 0; i < 16; ++i) {
            if (at + i < bytes.size()) {
                n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %02x", bytes[at + i]);
                row.push_back(bytes[at + i]);
            } else {
                // A missing byte takes the same three columns, so the characters of a short last
                // row stay aligned.
                n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "   ");
            }
        }
        lines.push_back(std::string(line) + "  " + printable(row));
    }
    return lines;
}

void require_regular_file(const std::string &path, const std::string &what) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto status = fs::status(path, error);
    const std::string step = "opening " + what + " " + path;
    // Tested ahead of the error code, since a missing file may set that too and would then get the
    // system's wording.
    if (status.type() == fs::file_type::not_found) tool_failure(step, "there is no such file");
    if (status.type() == fs::file_type::directory) tool_failure(step, "it is a folder, not a file");
    if (error) tool_failure(step, error.message());
    if (status.type() != fs::file_type::regular) tool_failure(step, "it is not a regular file");
    // The status does not show whether this user may read the file; a trial opening does.
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) tool_failure(step, std::strerror(errno));
    std::fclose(f);
}

std::optional<std::vector<uint8_t>> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    // Whole or not at all: a file of its own beside the target, renamed over it at the end.
    TemporaryFile partial(".qvx-output", ".tmp", path);
    {
        std::ofstream out(partial.path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Closing flushes the last data, so a full disk may show only here. The target is then
        // untouched, and the partial file goes with its owner.
        if (!out) return false;
    }
    partial.commit(path);
    return true;
}

} // namespace qvx_tool
