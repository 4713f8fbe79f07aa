/*
 * Checks the library's heap calls against a simulated phone: the bytes each request puts on the
 * line, the address that comes back and the state of the phone's heap afterwards. Allocation waits
 * with a time out of its own, so several tests read the handle's time out afterwards to see that
 * it was put back. Calling mark() limits sent(), received() and elapsed_ms() to what follows it.
 */
#include "sim/services/memory/phone_memory.h"
#include "support/library_test.h"
#include "transport/errors.h"

namespace qvx::testing {
namespace {

using sim::PhoneMemory;

class AllocationTest : public PhoneTest {
  protected:
    PhoneMemory &memory() { return phone->state<PhoneMemory>(); }
    uint32_t timeout() {
        uint32_t ms = 0;
        EXPECT_EQ(WComGetTimeOut(h, &ms), 1);
        return ms;
    }
};

TEST_F(AllocationTest, AllocateThenFreeLeavesNothingOutstanding) {
    uint32_t address = 0;
    ASSERT_EQ(WGbsAllocMem(h, 0x0123, &address), 1);
    EXPECT_EQ(address, PhoneMemory::heap_start);
    EXPECT_EQ(memory().allocations().at(address), 0x0123);
    EXPECT_EQ(timeout(), 250u);
    // Without this mark the allocation's frame and time would count in the checks on the free
    // below.
    mark();
    ASSERT_EQ(WGbsFreeMem(h, address), 1);
    EXPECT_TRUE(memory().allocations().empty());
    EXPECT_EQ(memory().bad_frees(), 0u);
    // The address travels low byte first: 00 00 44 00 is 0x00440000.
    EXPECT_EQ(sent(), frame(0x07, {0x02, 0x00, 0x00, 0x44, 0x00}));
    EXPECT_GE(elapsed_ms(), 100); // the pause before the free
    EXPECT_LT(elapsed_ms(), 110);
}

TEST_F(AllocationTest, RequestFramesOfTheAllocationService) {
    ASSERT_EQ(WGbsAlloc(h, 0x0456), 1);
    ASSERT_EQ(WGbsFree(h, 0x12345678), 1);
    ASSERT_EQ(WGbsRedirect(h, 0x05, 0x09), 1);
    EXPECT_EQ(sent(), concat({frame(0x07, {0x01, 0x56, 0x04}),
                              frame(0x07, {0x02, 0x78, 0x56, 0x34, 0x12}),
                              frame(0x07, {0x28, 0x05, 0x09})}));
}

TEST_F(AllocationTest, ExhaustedHeapGivesZeroWithTheTimeOutRestored) {
    ASSERT_EQ(WComSetTimeOut(h, 300), 1);
    // Of the 64 bytes the first block takes 60, so 4 are left and the request for 8 cannot be met.
    memory().set_heap(PhoneMemory::heap_start, 64);
    uint32_t first = 0, second = 0xDEADBEEF;
    ASSERT_EQ(WGbsAllocMem(h, 60, &first), 1);
    mark();
    EXPECT_EQ(WGbsAllocMem(h, 8, &second), 0);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(timeout(), 300u);
    EXPECT_EQ(sent(), frame(0x07, {0x01, 0x08, 0x00}));
    EXPECT_EQ(received(), frame(0x07, {0x01, 0, 0, 0, 0}));
    EXPECT_EQ(memory().allocations().size(), 1u); // the first block shows as still held
}

TEST_F(AllocationTest, SilentPhoneIsWaitedForOneSecondThenTheTimeOutRestored) {
    phone->silent = true;
    // The start value shows that silence leaves the caller's variable alone, whereas an answer
    // that arrives but names no block sets it to 0.
    uint32_t address = 0x77;
    mark();
    EXPECT_EQ(WGbsAllocMem(h, 16, &address), 0);
    EXPECT_EQ(address, 0x77u);
    EXPECT_GE(elapsed_ms(), 1000);
    EXPECT_LT(elapsed_ms(), 1100);
    EXPECT_EQ(timeout(), 250u);
}

TEST_F(AllocationTest, ShortAnswerNamesNoBlock) {
    // Three data bytes instead of five: the command and only two of the four address bytes.
    phone->override_answer(0x07, 0x01, [](sim::Phone &p, const sim::Frame &) {
        p.reply(0x07, {0x01, 0x10, 0x20});
    });
    uint32_t address = 0x77;
    EXPECT_EQ(WGbsAllocMem(h, 16, &address), 0);
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(timeout(), 250u);
}

TEST_F(AllocationTest, FreeIgnoresAMissingAcknowledgementButNotAFailedSend) {
    phone->silent = true;
    EXPECT_EQ(WGbsFreeMem(h, 0x440000), 1);
    // With 0x1234 in place of the open handle the write itself fails, and that, unlike a missing
    // answer, gives 0.
    EXPECT_EQ(WGbsFreeMem(0x1234, 0x440000), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::write_failed));
    uint32_t address = 0;
    EXPECT_EQ(WGbsAllocMem(0x1234, 16, &address), 0);
}

TEST_F(AllocationTest, KeptNamesDoNothingAndSucceed) {
    EXPECT_EQ(WReadEEPROM(h, 0x10, 4, nullptr), 1);
    EXPECT_EQ(WWriteEEPROM(h), 1);
    EXPECT_EQ(WDebugDSP(h, 1), 1);
    // Even the handle that makes a real request fail is accepted, since nothing is sent.
    EXPECT_EQ(WResetDSP(0x1234), 1);
    EXPECT_EQ(WTestCoPro(h, "x"), 1);
    EXPECT_EQ(WSetGAIMControl(h, 1, 2, 3), 1);
    EXPECT_EQ(WCheckChipCardSwitch(h, nullptr), 1);
    EXPECT_EQ(sent(), Bytes{});
    EXPECT_EQ(elapsed_ms(), 0);
    EXPECT_EQ(WComGetLastError(), 0u);
}

TEST_F(AllocationTest, ConfigLibraryResetsTheServiceBaseOnlyInModeTwo) {
    EXPECT_EQ(dwServiceBaseAdr, 0xE000u);
    dwServiceBaseAdr = 0x1234;
    EXPECT_EQ(WConfigLibrary(1), 0);
    EXPECT_EQ(dwServiceBaseAdr, 0x1234u);
    EXPECT_EQ(WConfigLibrary(2), 1);
    EXPECT_EQ(dwServiceBaseAdr, 0xE000u);
    dwServiceBaseAdr = 0x5555; // a fresh library starts from 0xE000 again (see the reset)
}

} // namespace
} // namespace qvx::testing
