// Known answers kept as literal bytes in tests/data, so that the library and the simulated
// phone are each held to the same bytes instead of to each other.
//
// A file holds records: a line starting with a name, then hex bytes; lines that start with
// white space continue the record above; '|' separates a record's fields; '#' starts a
// comment line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qvx::testing {

using KnownFields = std::vector<std::vector<uint8_t>>;

// The records of tests/data/<relative_path> by name. A file that is missing or does not
// parse fails the calling test (and gives no records).
std::map<std::string, KnownFields> known_answers(const std::string &relative_path);

} // namespace qvx::testing
