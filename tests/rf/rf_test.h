// The radio tests' fixture: a phone in service mode with its radio, memory and stores at hand.
#pragma once

#include "sim/services/memory/phone_memory.h"
#include "sim/services/rf/radio_model.h"
#include "sim/services/stores/block_stores.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <cstdio>
#include <string>

namespace qvx::testing {

class RfTest : public PhoneTest {
  protected:
    sim::RadioModel &radio() { return phone->state<sim::RadioModel>(); }
    sim::PhoneMemory &memory() { return phone->state<sim::PhoneMemory>(); }
    sim::stores::BlockStore &eelite() { return phone->state<sim::stores::StoreModel>().eelite; }
    uint32_t timeout() {
        uint32_t ms = 0;
        EXPECT_EQ(WComGetTimeOut(h, &ms), 1);
        return ms;
    }
    // The phone hears (type 0x05, command) but never answers it.
    void never_answer(uint8_t command) {
        phone->override_answer(0x05, command, [](sim::Phone &, const sim::Frame &) {});
    }
    // Requests the block service has had so far, of every code.
    int store_requests() {
        int n = 0;
        for (const auto &[code, count] : phone->state<sim::stores::StoreModel>().requests) n += count;
        return n;
    }
    // The error word as before any failure, so that a case shows the pair it stored itself.
    static void clear_error() { set_error(0, 0); }
    // The frames the PC sent since mark(), by type and command byte, memory writes with the
    // count of bytes they carry: "07:01 02:01(25) 02:01(7) 05:33 07:02".
    std::string staging_sequence() const {
        std::string out;
        char text[24];
        for (const Bytes &f : sent_frames()) {
            if (f.size() < 4) continue;
            if (f[0] == 0x02 && f[3] == 0x01) std::snprintf(text, sizeof text, "02:01(%zu)", f.size() - 3 - 7);
            else std::snprintf(text, sizeof text, "%02X:%02X", f[0], f[3]);
            out += (out.empty() ? "" : " ") + std::string(text);
        }
        return out;
    }
    // A type-0x05 request as it goes on the wire.
    static Bytes request(std::initializer_list<uint8_t> data) { return frame(0x05, data); }
};

} // namespace qvx::testing
