/*
 * Boots DSP images through WBootDSP against a simulated phone and checks both ends: the requests
 * the phone understood, and the state its memory and DSP models are left in. The fixture notes how
 * many requests exist after set-up, so step lists and counts cover the test alone. One successful
 * boot is pinned down to its frames and their order; a parameterized table then breaks the boot at
 * different points and states how far the requests get, which error is stored and whether the
 * allocation is given back.
 */
#include "dsp_sensors/dsp_image_format.h"
#include "sim/services/dsp_sensors/dsp_model.h"
#include "sim/services/memory/phone_memory.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <algorithm>
#include <functional>
#include <ostream>

namespace qvx::testing {
namespace {

using Request = std::pair<uint8_t, uint8_t>; // (type, command)

class DspBootFixture : public PhoneTest {
  protected:
    void SetUp() override {
        PhoneTest::SetUp();
        // Taken after the base set-up, so requests made there stay out of steps() and count().
        first_request_ = phone->requests().size();
    }
    sim::PhoneMemory &memory() { return phone->state<sim::PhoneMemory>(); }
    sim::DspModel &dsp() { return phone->state<sim::DspModel>(); }

    // The requests the phone understood during the test, pieces of the image write folded
    // into one entry so that the sequence reads as the boot's steps.
    std::vector<Request> steps() const {
        std::vector<Request> out;
        for (size_t i = first_request_; i < phone->requests().size(); ++i) {
            const auto &f = phone->requests()[i];
            const Request r{f.type, f.command()};
            // Only consecutive image pieces are folded. A repeated request of another kind, such
            // as a second free, stays visible as its own entry.
            if (!(r == Request{0x02, 0x01} && !out.empty() && out.back() == r)) out.push_back(r);
        }
        return out;
    }
    size_t count(Request r) const {
        size_t n = 0;
        for (size_t i = first_request_; i < phone->requests().size(); ++i)
            n += Request{phone->requests()[i].type, phone->requests()[i].command()} == r;
        return n;
    }
    // Position in the wire log just after `bytes` went the given way, or SIZE_MAX.
    size_t log_position(sim::Direction direction, const Bytes &bytes) const {
        const auto &log = phone->wire().log();
        // Both directions share one log, so one direction's bytes are gathered first, each with
        // its log index. A frame is then found even where bytes of the other direction lie between
        // its own.
        std::vector<size_t> at; // log positions of the bytes that went that way
        Bytes way;
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].direction != direction) continue;
            at.push_back(i);
            way.push_back(log[i].byte);
        }
        const auto found = std::search(way.begin(), way.end(), bytes.begin(), bytes.end());
        if (found == way.end()) return SIZE_MAX;
        // The index of the last matched byte, plus one: a three-byte match starting at way[4] ends
        // at at[6]. `bytes` must hold at least one byte.
        return at[static_cast<size_t>(found - way.begin()) + bytes.size() - 1] + 1;
    }
    void expect_no_leak() {
        EXPECT_TRUE(memory().allocations().empty());
        EXPECT_EQ(memory().bad_frees(), 0u);
    }

  private:
    size_t first_request_ = 0;
};

constexpr Request alloc{0x07, 0x01}, poke{0x02, 0x01}, boot{0x05, 0x13}, free_{0x07, 0x02},
    dsp_command{0x05, 0x30};

class DspBootTest : public DspBootFixture {};

TEST_F(DspBootTest, FunctionTestImageIsStagedBootedFreedThenStarted) {
    ASSERT_EQ(WBootDSP(h, DSP_Funktest_Len, DSP_Funktest_Prog), 1);

    EXPECT_EQ(steps(), (std::vector<Request>{alloc, poke, boot, free_, dsp_command}));
    EXPECT_EQ(count(poke), 77u); // ceil(1904 / 25)
    const auto frames = sent_frames();
    // One allocation, 77 pieces, boot, free and start make 81 frames. The assertion also guards
    // the indexing from the end below.
    ASSERT_GE(frames.size(), 81u);
    EXPECT_EQ(hex(frames.front()), hex(frame(0x07, {0x01, 0x70, 0x07}))); // 1904 bytes
    ASSERT_EQ(dsp().boots.size(), 1u);
    const uint32_t address = dsp().boots[0].address;
    EXPECT_EQ(dsp().boots[0].verdict, sim::dsp_loader::Verdict::ok);
    // Split low byte first, the order in which the boot and free frames carry the address.
    const Bytes a{uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16),
                  uint8_t(address >> 24)};
    const Bytes boot_frame = frame(0x05, concat({{0x13}, a}));
    const Bytes free_frame = frame(0x07, concat({{0x02}, a}));
    // Command 0x30, a count of two words, then the words 0x000B and 0x0001, low bytes first.
    const Bytes start_frame = frame(0x05, {0x30, 0x02, 0x00, 0x0B, 0x00, 0x01, 0x00});
    EXPECT_EQ(hex(frames[frames.size() - 3]), hex(boot_frame));
    EXPECT_EQ(hex(frames[frames.size() - 2]), hex(free_frame));
    EXPECT_EQ(hex(frames.back()), hex(start_frame));

    // The image lies in the phone's memory as it was given, at the address the phone handed
    // out, and the loader took it.
    EXPECT_EQ(memory().read(address, DSP_Funktest_Len),
              Bytes(DSP_Funktest_Prog, DSP_Funktest_Prog + DSP_Funktest_Len));
    ASSERT_TRUE(dsp().loaded.has_value());
    EXPECT_EQ(dsp().loaded->program, dsp_sensors::image::function_test_program);
    EXPECT_TRUE(dsp().running);

    // Freed after the loader's answer, before the start command.
    const size_t boot_answered = log_position(sim::Direction::to_pc, frame(0x05, {0x13}));
    const size_t free_sent = log_position(sim::Direction::to_phone, free_frame);
    const size_t start_sent = log_position(sim::Direction::to_phone, start_frame);
    EXPECT_LT(boot_answered, free_sent);
    EXPECT_LT(free_sent, start_sent);
    expect_no_leak();
}

TEST_F(DspBootTest, VP0ImageBootsAndRefusedArgumentsSendNothing) {
    ASSERT_EQ(WBootDSP(h, DSP_VP0_Len, DSP_VP0_Prog), 1);
    // 100 full pieces carry 2500 bytes and the last one the remaining 24.
    EXPECT_EQ(count(poke), 101u); // ceil(2524 / 25)
    EXPECT_EQ(dsp().loaded->program, dsp_sensors::image::vp0_program);
    expect_no_leak();

    mark();
    // Lengths the allocation service cannot size, and a missing image, stop before anything
    // is asked of the phone.
    EXPECT_EQ(WBootDSP(h, 0x10000 + DSP_VP0_Len, DSP_VP0_Prog), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WBootDSP, err::alloc_in_mobile_failed));
    EXPECT_EQ(WBootDSP(h, DSP_VP0_Len, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WBootDSP, err::boot_dsp_failed));
    // Gives bytes that were queued after all the time to reach the wire before it is found empty.
    phone->clock().advance(sim::from_ms(10));
    EXPECT_TRUE(sent().empty());
}

// ---- Every failure: its text, how far the boot got, and the phone memory given back ----

struct FailureCase {
    const char *name;
    // Runs before the boot and sets up the fault on the phone's side.
    std::function<void(DspBootFixture &, sim::Phone &)> arrange;
    uint32_t length; // of the VP0 image
    // Index of the image byte to change, or nullopt to send the image as it is.
    std::optional<size_t> damage_at;
    uint16_t error;
    std::vector<Request> steps;
    // False only where the free cannot reach the phone, so the allocation stays behind.
    bool memory_returned = true;
};

// GoogleTest finds this by its name and signature and prints the case name instead of the struct's
// raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class DspBootFailureTest : public DspBootFixture,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DspBootFailureTest, StoresItsTextAndGivesTheMemoryBack) {
    const FailureCase &c = GetParam();
    c.arrange(*this, *phone);
    // The library's image is constant, so the damage is done to a copy. Flipping one bit
    // guarantees that the byte differs.
    Bytes image(DSP_VP0_Prog, DSP_VP0_Prog + DSP_VP0_Len);
    if (c.damage_at) image[*c.damage_at] ^= 0x40;

    EXPECT_EQ(WBootDSP(h, c.length, image.data()), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WBootDSP, c.error));
    EXPECT_EQ(steps(), c.steps);
    EXPECT_FALSE(dsp().running);
    if (c.memory_returned) expect_no_leak();
    // FreeNotSent leaves the write fault switched on; it must not last into tear-down.
    phone->wire().pc_faults.write = false;
}

// Serves the first `pieces` image writes and leaves later ones unanswered: with 10, the eleventh
// gets no answer. The count is shared, so it outlives this call and copies of the handler count
// together.
void refuse_pokes_after(sim::Phone &phone, int pieces) {
    auto seen = std::make_shared<int>(0);
    phone.override_answer(0x02, 0x01, [seen, pieces](sim::Phone &p, const sim::Frame &f) {
        if (++*seen <= pieces) p.serve_normally(f);
    });
}

// The expected steps show where each boot stops. Offset 6 damages the header and 1200 the body,
// while a length of 2000 passes only the front of the 2524-byte image.
const FailureCase failure_cases[] = {
    {"AllocationRefused",
     [](DspBootFixture &, sim::Phone &p) {
         auto &m = p.state<sim::PhoneMemory>();
         // A heap of 1024 bytes cannot hold 2524, so the boot ends at the allocation with nothing
         // to free.
         m.set_heap(sim::PhoneMemory::heap_start, 1024);
     },
     2524, std::nullopt, err::alloc_in_mobile_failed, {alloc}},
    {"ImageWriteNotAcknowledged",
     [](DspBootFixture &, sim::Phone &p) { refuse_pokes_after(p, 10); }, 2524, std::nullopt,
     err::boot_dsp_failed, {alloc, poke, free_}},
    {"ImageDamagedOnTheWay", [](DspBootFixture &, sim::Phone &) {}, 2524, size_t{1200},
     err::boot_dsp_failed, {alloc, poke, boot, free_}},
    {"HeaderDamaged", [](DspBootFixture &, sim::Phone &) {}, 2524, size_t{6},
     err::boot_dsp_failed, {alloc, poke, boot, free_}},
    {"ImageIncomplete", [](DspBootFixture &, sim::Phone &) {}, 2000, std::nullopt,
     err::boot_dsp_failed, {alloc, poke, boot, free_}},
    {"BootAnswerLost",
     [](DspBootFixture &, sim::Phone &p) {
         // The loader does its work and only its answer is lost. The library cannot tell this from
         // a failed boot, and must still free the memory.
         p.override_answer(0x05, 0x13, [](sim::Phone &q, const sim::Frame &f) {
             q.serve_normally(f);
             q.drop_next_answers(1);
         });
     },
     2524, std::nullopt, err::boot_dsp_failed, {alloc, poke, boot, free_}},
    {"FreeNotSent",
     // The cable stops taking bytes once the loader has answered: the free cannot go out.
     [](DspBootFixture &, sim::Phone &p) {
         p.override_answer(0x05, 0x13, [](sim::Phone &q, const sim::Frame &f) {
             q.serve_normally(f);
             q.later(sim::from_ms(30), [&q] { q.wire().pc_faults.write = true; });
         });
     },
     2524, std::nullopt, err::free_failed, {alloc, poke, boot}, false},
    {"StartNotAcknowledged",
     [](DspBootFixture &, sim::Phone &p) {
         // The empty handler swallows the command: the request counts as a step but is neither
         // carried out nor answered. The free came earlier, so no memory is left over.
         p.override_answer(0x05, 0x30, [](sim::Phone &, const sim::Frame &) {});
     },
     2524, std::nullopt, err::dsp_command_failed, {alloc, poke, boot, free_, dsp_command}},
};

INSTANTIATE_TEST_SUITE_P(Each, DspBootFailureTest, ::testing::ValuesIn(failure_cases),
                         [](const ::testing::TestParamInfo<FailureCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must be unique.
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace qvx::testing
