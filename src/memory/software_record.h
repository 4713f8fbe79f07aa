// The phone's software information record: type 0x05, 0x3B answers its 32-bit address.
// The record holds the build date and time, the speech group and product texts; the flash
// identifier record lies below it.
#pragma once

#include "qvx/qvx.h"

#include <cstdint>
#include <optional>

namespace qvx::memory {

struct SoftwareRecord {
    bool sent = false;                // the request went out
    std::optional<uint32_t> address;  // an answer with its four address bytes came
};

// Asks for the record's address under the port's time-out. An answer too short to carry the
// address counts as no answer. Stores no error word of its own.
SoftwareRecord software_record(QvxHandle handle);

// Offsets inside the record.
namespace record {
constexpr uint32_t build_date = 0;     // 8 characters
constexpr uint32_t build_time = 8;     // 8 characters
constexpr uint32_t variant = 80;       // one byte
constexpr uint32_t speech_group = 96;  // 16 characters
constexpr uint32_t product = 112;      // 16 characters
} // namespace record

} // namespace qvx::memory
