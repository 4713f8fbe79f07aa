// Numbers, hex strings and dumps as the command line and the output use them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvx_tool {

// "123", "0x1F" (also "1Fh" is not accepted: one spelling is enough).
std::optional<uint64_t> parse_number(const std::string &text);
// "01 02 ff", "0102FF", "01,02,ff", "0x01 0x02": whitespace, commas and 0x prefixes are optional.
std::optional<std::vector<uint8_t>> parse_hex(const std::string &text);
std::string hex_string(const uint8_t *bytes, size_t n);  // "0102ff"
std::string hex4(uint32_t value);                         // "0x0412"
// The classic dump: address, sixteen bytes, their printable characters.
std::vector<std::string> hex_dump(uint32_t address, const std::vector<uint8_t> &bytes);
std::string printable(const std::vector<uint8_t> &bytes);

// Throws Failure (exit 1) naming the cause when `path` is not a regular file that opens for
// reading; `what` names the file's role ("the input file").
void require_regular_file(const std::string &path, const std::string &what);
std::optional<std::vector<uint8_t>> read_file(const std::string &path);
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes);

} // namespace qvx_tool
