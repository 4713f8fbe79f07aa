// Shared by the block-service tests: a phone with both stores, and the request frames the
// library is expected to send.
#pragma once

#include "sim/services/stores/block_stores.h"
#include "support/library_test.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qvx::testing {

// A type-0x14 request or answer frame: the bytes followed by their XOR check byte.
inline Bytes store_frame(const Bytes &bytes) {
    return frame(0x14, sim::stores::with_check_byte(bytes));
}
inline Bytes store_frame(std::initializer_list<uint8_t> bytes) { return store_frame(Bytes(bytes)); }

inline uint8_t lo(unsigned v) { return static_cast<uint8_t>(v); }
inline uint8_t hi(unsigned v) { return static_cast<uint8_t>(v >> 8); }

// An answer frame as scripted into the phone: type 0x14, data with a good check byte.
inline sim::Frame answer(const Bytes &bytes) {
    return sim::Frame{0x14, sim::stores::with_check_byte(bytes)};
}

class StoreTest : public PhoneTest {
  protected:
    sim::stores::StoreModel &stores() { return phone->state<sim::stores::StoreModel>(); }
    uint32_t timeout() {
        uint32_t ms = 0;
        WComGetTimeOut(h, &ms);
        return ms;
    }
    // The store commands the PC sent since mark(), by code, in order.
    std::vector<uint8_t> sent_codes() {
        std::vector<uint8_t> codes;
        for (const Bytes &f : sent_frames())
            if (f.size() > 3 && f[0] == 0x14) codes.push_back(f[3]);
        return codes;
    }
};

} // namespace qvx::testing
