// The radio tests' fixture: a phone in service mode with its radio, memory and stores at hand.
#pragma once

#include "sim/services/memory/phone_memory.h"
#include "sim/services/rf/radio_model.h"
#include "sim/services/stores/block_stores.h"
#include "support/library_test.h"
#include "transport/errors.h"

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
    // The error word as before any failure, so that a case shows the pair it stored itself.
    static void clear_error() { set_error(0, 0); }
    // A type-0x05 request as it goes on the wire.
    static Bytes request(std::initializer_list<uint8_t> data) { return frame(0x05, data); }
};

} // namespace qvx::testing
