/*
 * Checks the library's audio functions against a simulated phone and its DSP model, down to the
 * order and content of the frames. Programmes of tones and measuring points are loaded through the
 * fixture's helpers, and the 13-word DSP blocks that result are compared as words or hex text.
 * Failures are made by overriding the phone's answers, and the frames sent show where the library
 * stopped. Results, error words, printed text and simulated time are checked as well. The last
 * test compares a session's bytes in both directions with a recorded log.
 */
#include "sim/services/dsp_sensors/dsp_model.h"
#include "sim/services/memory/phone_memory.h"
#include "sim/services/ui_tests/audio_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qvx::testing {
namespace {

using Words = std::vector<uint16_t>;

// Wraps DSP words in a type 0x05 frame: command 0x30, the number of words, a zero byte, then the
// words low byte first. {0x0016, 0x0001} becomes the data 30 02 00 16 00 01 00. The count has one
// byte, so a command must stay below 256 words.
Bytes dsp_frame(const Words &words) {
    Bytes data{0x30, static_cast<uint8_t>(words.size()), 0x00};
    for (uint16_t w : words) {
        data.push_back(static_cast<uint8_t>(w));
        data.push_back(static_cast<uint8_t>(w >> 8));
    }
    return frame(0x05, data);
}

// These three commands go out together and in this order in the audio programme, in the input side
// loop modes and in the output side measurement. The first two differ in their third word alone.
const Words filter1{0x0000, 0x000F, 0x004E, 0x0080, 0x7F80, 0x7FFF, 0x2000};
const Words filter2{0x0000, 0x000F, 0x004F, 0x0080, 0x7F80, 0x7FFF, 0x2000};
const Words filter3{0x0000, 0x000F, 0x0050, 0x0400, 0x7FFF};

// Elements placed right before a page nobody may touch: reading one past them crashes.
template <class T> class Guarded {
  public:
    // Takes two pages and locks the second. The elements must fit into the first page; they are
    // not constructed, so T has to be a plain data type.
    explicit Guarded(size_t n) : n_(n) {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<char *>(VirtualAlloc(nullptr, 2 * page_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
#else
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        base_ = static_cast<char *>(mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_ + page_, page_, PROT_NONE);
#endif
    }
    ~Guarded() {
#if defined(_WIN32)
        // MEM_RELEASE requires a size of 0 and frees the whole reservation, whereas munmap below
        // needs the full length of both pages.
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, 2 * page_);
#endif
    }
    // Counts back from the page boundary so that the last element ends exactly there: 64 bytes of
    // elements start 64 bytes before it. As a type's size is a multiple of its alignment, the
    // elements are aligned too.
    T *data() { return reinterpret_cast<T *>(base_ + page_ - n_ * sizeof(T)); }
    T &operator[](size_t i) { return data()[i]; }

  private:
    size_t n_, page_ = 0;
    char *base_ = nullptr;
};

// The arguments of one audio measurement, with defaults that can be recognised on the wire: nf1
// and nf2 appear as 05 06 in the reconfigure frame, and the tail 0x1234 is the last word of a
// measurement block. Both scale values at 0 mean that no scaling frame is sent.
struct Programme {
    uint32_t duration = 2;
    uint8_t selector = 3;
    std::vector<AudioToneEntry> tones;
    std::vector<AudioMeasurePoint> points;
    uint16_t tail = 0x1234;
    int32_t mode = 1;
    uint32_t nf1 = 5;
    int32_t nf2 = 6;
    uint16_t scale1 = 0, scale2 = 0;
};

// The padding is filled with 0xEE, so a library that read padding as a parameter would put EE into
// the block words. A point with frequency 0 ends a list.
AudioMeasurePoint point(uint32_t frequency, uint16_t param1 = 0, uint16_t param2 = 0) {
    AudioMeasurePoint p{};
    p.frequency = frequency;
    p.param1 = param1;
    p.param2 = param2;
    p.padding1[0] = p.padding1[1] = p.padding2[0] = p.padding2[1] = 0xEE;
    return p;
}

class AudioTest : public PhoneTest {
  protected:
    sim::AudioModel &audio() { return phone->state<sim::AudioModel>(); }
    sim::DspModel &dsp() { return phone->state<sim::DspModel>(); }

    // Runs the programme with zero-terminated copies of its lists.
    int32_t load(Programme p) {
        // The programme is taken by value, so the terminators go into this copy and the caller can
        // load the same programme again or change it in between.
        p.tones.push_back({0, 0.0f});
        p.points.push_back(point(0));
        return WAudioMeasurement(h, p.duration, p.selector, p.tones.data(), p.points.data(), p.tail,
                                 p.mode, p.nf1, p.nf2, p.scale1, p.scale2);
    }
    // The 13-word blocks the DSP received since the last mark, in order.
    std::vector<Words> blocks(size_t from = 0) {
        std::vector<Words> out;
        // The parameter is an index into the model's list of commands, and 0 takes them from the
        // beginning. The length picks out the tone and measurement blocks, as the fixed commands
        // of a programme have 7 words or fewer.
        for (size_t i = from; i < dsp().commands.size(); ++i)
            if (dsp().commands[i].size() == 13) out.push_back(dsp().commands[i]);
        return out;
    }
    std::vector<Words> load_blocks(const Programme &p) {
        // Remembers the length of the list before loading, so that blocks of earlier programmes in
        // the same test are left out. Tone blocks come first in the result, then measurement
        // blocks.
        const size_t from = dsp().commands.size();
        EXPECT_EQ(load(p), 1);
        return blocks(from);
    }
    // Fails the n-th (1-based) DSP command from now on; the others are answered.
    void fail_dsp_command(int n) {
        // The handler is stored as a copyable function, so the count lives in shared memory that
        // its copies have in common and that outlasts this method. Commands after the n-th are
        // answered again: if the library sent more after the failure, the frame count would show
        // it. The handler stays until clear_overrides().
        auto count = std::make_shared<int>(0);
        phone->override_answer(0x05, 0x30, [count, n](sim::Phone &p, const sim::Frame &r) {
            if (++*count != n) p.serve_normally(r);
        });
    }
};

std::string words_hex(const Words &w) {
    std::string out;
    char text[6];
    for (uint16_t v : w) {
        // Four digits, a space and the closing zero fill the six characters exactly; the space
        // after the last word is removed at the end.
        std::snprintf(text, sizeof text, "%04X ", v);
        out += text;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// The example programme, byte for byte after the fixed steps: one tone block, one
// measurement block.
TEST_F(AudioTest, ExampleProgrammeOnTheWire) {
    Programme p;
    p.tones = {{1000, 0.5f}, {2000, 0.25f}};
    // The point's first word comes out as 0x7B10: 0x0010 for 1000 Hz, 0x0300 for selector 3,
    // 0x3800 for a duration below 4 and 0x4000 for mode 1.
    p.points = {point(1000, 0x11, 0x22)};
    ASSERT_EQ(load(p), 1);
    const std::vector<Bytes> expected{
        frame(0x02, {0x01, 0x80, 0xEB, 0x00, 0x00, 0x02, 0x00, 0x2B, 0x00}),
        dsp_frame({0x0000, 0x001B, 0xE50A, 0x0001}),
        dsp_frame({0x0000, 0x0013, 0x0080}),
        frame(0x05, {0x19, 0x05, 0x06, 0x00}),
        dsp_frame(filter1),
        dsp_frame(filter2),
        dsp_frame(filter3),
        dsp_frame({0x0000, 0x0010, 0x0000, 0x0000, 0x0000, 0x001B}),
        dsp_frame({0x0000, 0x0010, 0x1017, 0x0002, 0x2D41, 0x5A82, 0x1FFF, 0x0000, 0, 0, 0, 0, 0}),
        dsp_frame({0x0000, 0x0010, 0x0016, 0x7B10, 0x0011, 0x0022, 0x0004, 0x7FFF, 0x0000, 0x0004,
                   0x7FFF, 0x0000, 0x1234}),
    };
    EXPECT_EQ(sent_hex(), frames_hex(expected));

    // Scaling goes first when either value is set.
    p.scale1 = 0;
    // One value other than 0 is enough to send both, low byte first. The scaling frame follows the
    // poke and two DSP commands, hence index 3, and pushes the reconfigure frame to index 4.
    p.scale2 = 0x0102;
    mark();
    ASSERT_EQ(load(p), 1);
    EXPECT_EQ(hex(sent_frames().at(3)), "05 05 00 38 00 00 02 01");
    EXPECT_EQ(hex(sent_frames().at(4)), "05 04 01 19 05 06 00");
}

// IEEE doubles, the constants as written, truncation toward zero and a 16-bit reduction
// that never converts an out-of-range double.
TEST_F(AudioTest, ToneAndFrequencyWords) {
    // The sine word is sine times amplitude times 32768, and the cosine word leaves the amplitude
    // out. 1000 Hz is an eighth of a turn per sample, so amplitude 0.5 gives 0.70711 x 0.5 x 32768
    // = 11585 = 0x2D41 and the cosine 23170 = 0x5A82. With amplitude 0 the cosine word is
    // therefore still there.
    struct Case {
        uint32_t frequency;
        float amplitude;
        uint16_t sine, cosine;
    } cases[] = {
        {300, 1.0f, 0x1DE1, 0x7C76},
        {1000, 0.5f, 0x2D41, 0x5A82},
        {2000, 0.25f, 0x1FFF, 0x0000}, // 0x2000 with pi / 4000 or a float sine
        {6000, 1.0f, 0x8001, 0x0000},  // sin is just above -1: -32767
        {3000, -1.0f, 0xA57E, 0xA57E}, // negative words wrap
        {1000, 0.0f, 0x0000, 0x5A82},
        {1000, 3.0f, 0x0F87, 0x5A82},  // 69511 = 0x10F87 wraps
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frequency);
        Programme p;
        p.tones = {{c.frequency, c.amplitude}};
        const auto b = load_blocks(p);
        // An empty list of points still produces one measurement block, so one tone makes two
        // blocks. Words 4 and 5 are the first tone's sine and cosine.
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(b[0][4], c.sine);
        EXPECT_EQ(b[0][5], c.cosine);
    }
    // The word is rounded to the nearest step of about 62 Hz: 31 Hz gives 0, 32 Hz gives 1 and 300
    // Hz gives 5. Above 0xFFFF just the low 16 bits remain, so 4080040 Hz comes back to 0.
    struct Point {
        uint32_t frequency;
        uint16_t word;
    } points[] = {{300, 5}, {1000, 16}, {32, 1}, {31, 0}, {4000, 64}, {4080000, 0xFFFF},
                  {4080040, 0}};
    for (const Point &c : points) {
        SCOPED_TRACE(c.frequency);
        Programme p;
        // Selector 0, duration 4 and mode 0 add no bits of their own, so the word holds the
        // frequency alone.
        p.selector = 0;
        p.duration = 4;
        p.mode = 0;
        p.points = {point(c.frequency)};
        EXPECT_EQ(load_blocks(p).at(1)[3], c.word);
    }
}

TEST_F(AudioTest, ToneBlocks) {
    const AudioToneEntry t[] = {{100, 1}, {200, 1}, {300, 1}, {400, 1}, {500, 1}, {600, 1},
                                {700, 1}, {800, 1}};
    // Loads one tone alone and returns its sine and cosine words as text. The expected blocks are
    // put together from these, so this test is about the place of the words and the block headers,
    // while the values are checked in the test before.
    auto sc = [&](size_t k) {
        Programme p;
        p.tones = {t[k]};
        const Words b = load_blocks(p).at(0);
        return words_hex({b[4], b[5]});
    };
    const std::string s[] = {sc(0), sc(1), sc(2), sc(3), sc(4), sc(5), sc(6), sc(7)};
    // Word 3 of the first block is its number of tones; in the second block it is that number
    // negated, so five tones give 0xFFFF and eight give 0xFFFC. Slots left over in the first block
    // are 0, but in the second they keep the first block's words: with five tones, the second,
    // third and fourth tone appear again. Bit 0x0040 of word 2 marks the second block, and modes 2
    // and 3 drop its bit 0x1000.
    struct Case {
        const char *name;
        size_t tones;
        int32_t mode;
        std::vector<std::string> blocks;
    } cases[] = {
        {"empty list", 0, 1, {"0000 0010 1017 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000"}},
        {"one tone", 1, 0,
         {"0000 0010 1017 0001 " + s[0] + " 0000 0000 0000 0000 0000 0000 0000"}},
        {"four tones, mode 3", 4, 3,
         {"0000 0010 0017 0004 " + s[0] + " " + s[1] + " " + s[2] + " " + s[3] + " 0000"}},
        {"five tones", 5, 1,
         {"0000 0010 1017 0004 " + s[0] + " " + s[1] + " " + s[2] + " " + s[3] + " 0000",
          "0000 0010 1057 FFFF " + s[4] + " " + s[1] + " " + s[2] + " " + s[3] + " 0000"}},
        {"six tones, mode 2", 6, 2,
         {"0000 0010 0017 0004 " + s[0] + " " + s[1] + " " + s[2] + " " + s[3] + " 0000",
          "0000 0010 0057 FFFE " + s[4] + " " + s[5] + " " + s[2] + " " + s[3] + " 0000"}},
        {"eight tones", 8, 0,
         {"0000 0010 1017 0004 " + s[0] + " " + s[1] + " " + s[2] + " " + s[3] + " 0000",
          "0000 0010 1057 FFFC " + s[4] + " " + s[5] + " " + s[6] + " " + s[7] + " 0000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Programme p;
        p.mode = c.mode;
        p.tones.assign(t, t + c.tones);
        const auto b = load_blocks(p);
        std::vector<std::string> tone_blocks;
        // Leaves out the last block, the single measurement block of the empty list of points.
        for (size_t i = 0; i + 1 < b.size(); ++i) tone_blocks.push_back(words_hex(b[i]));
        EXPECT_EQ(tone_blocks, c.blocks);
    }

    // Eight tones and no terminator: the ninth entry, past the end of the caller's memory,
    // is never read.
    Guarded<AudioToneEntry> eight(8);
    for (size_t i = 0; i < 8; ++i) eight[i] = t[i];
    // Six points without a terminator are the full list on the measuring side, so a seventh must
    // not be read either.
    Guarded<AudioMeasurePoint> six(6);
    for (size_t i = 0; i < 6; ++i) six[i] = point(static_cast<uint32_t>(300 + 100 * i));
    const size_t from = dsp().commands.size();
    ASSERT_EQ(WAudioMeasurement(h, 0, 0, eight.data(), six.data(), 0, 0, 0, 0, 0, 0), 1);
    const auto b = blocks(from);
    // Two tone blocks and two measurement blocks: the negated count of four tones and the
    // second-block bit in 0x0056 prove that both lists were taken to their end.
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[1][3], 0xFFFC);
    EXPECT_EQ(b[3][2], 0x0056);
}

TEST_F(AudioTest, MeasurementBlocks) {
    // A block has three slots of three words (frequency, param1, param2) and then the tail. An
    // unused slot holds 0004 7FFF 0000 in either block, except that an empty list leaves the first
    // slot at 0. The bits for duration, selector and mode go into the first slot alone. A second
    // block adds 0x0040 to word 2 and 0x8000 to word 3, so 600 Hz in mode 1 gives 0x000A + 0x4000
    // + 0x8000 = 0xC00A.
    struct Case {
        const char *name;
        std::vector<AudioMeasurePoint> points;
        uint32_t duration;
        uint8_t selector;
        int32_t mode;
        std::vector<std::string> blocks;
    } cases[] = {
        {"empty list", {}, 4, 0, 0,
         {"0000 0010 0016 0000 0000 0000 0004 7FFF 0000 0004 7FFF 0000 1234"}},
        {"duration 0 to 3 set bits 11 to 13", {point(300, 1, 2)}, 3, 0, 0,
         {"0000 0010 0016 3805 0001 0002 0004 7FFF 0000 0004 7FFF 0000 1234"}},
        {"duration 4 leaves them", {point(300, 1, 2)}, 4, 0, 0,
         {"0000 0010 0016 0005 0001 0002 0004 7FFF 0000 0004 7FFF 0000 1234"}},
        {"duration 8 sets them to 1", {point(300, 1, 2)}, 8, 0, 0,
         {"0000 0010 0016 0805 0001 0002 0004 7FFF 0000 0004 7FFF 0000 1234"}},
        {"mode 3: bit 14 and 0116", {point(300)}, 4, 0x01, 3,
         {"0000 0010 0116 4105 0000 0000 0004 7FFF 0000 0004 7FFF 0000 1234"}},
        {"three points fill one block", {point(300, 1, 2), point(1000, 3, 4), point(2000, 5, 6)}, 4, 0, 0,
         {"0000 0010 0016 0005 0001 0002 0010 0003 0004 0020 0005 0006 1234"}},
        {"four points, mode 2",
         {point(300, 1, 2), point(1000, 3, 4), point(2000, 5, 6), point(3000, 7, 8)}, 4, 0, 2,
         {"0000 0010 0116 0005 0001 0002 0010 0003 0004 0020 0005 0006 1234",
          "0000 0010 0156 8030 0007 0008 0004 7FFF 0000 0004 7FFF 0000 1234"}},
        {"six points",
         {point(300), point(400), point(500), point(600), point(700), point(800)}, 4, 0, 1,
         {"0000 0010 0016 4005 0000 0000 0006 0000 0000 0008 0000 0000 1234",
          "0000 0010 0056 C00A 0000 0000 000B 0000 0000 000D 0000 0000 1234"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Programme p;
        // One tone makes exactly one tone block, so the measurement blocks start at index 1 below.
        p.tones = {{1000, 0.5f}};
        p.points = c.points;
        p.duration = c.duration;
        p.selector = c.selector;
        p.mode = c.mode;
        const auto b = load_blocks(p);
        std::vector<std::string> measurement_blocks;
        for (size_t i = 1; i < b.size(); ++i) measurement_blocks.push_back(words_hex(b[i]));
        EXPECT_EQ(measurement_blocks, c.blocks);
    }
}

// A failed step ends the programme: nothing after it is sent.
TEST_F(AudioTest, AFailureAtEachStepStopsTheProgramme) {
    // Five tones and four points need two blocks each, and one scale value adds the scaling frame,
    // so that the programme contains each of its possible steps.
    Programme p;
    p.tones = {{100, 1}, {200, 1}, {300, 1}, {400, 1}, {500, 1}};
    p.points = {point(300), point(400), point(500), point(600)};
    p.scale1 = 1;
    // The frames of a whole programme: poke, 2 DSP, scaling, reconfigure, 3 filters, step 7,
    // 2 tone blocks, 2 measurement blocks.
    ASSERT_EQ(load(p), 1);
    // Makes sure that the table below starts from the right number. Of the 13 frames 10 are DSP
    // commands: the n-th of them is frame n + 1 for the first two and frame n + 3 after that,
    // since scaling and reconfigure lie in between.
    ASSERT_EQ(sent_frames().size(), 13u);
    struct Case {
        const char *name;
        std::function<void()> setup;
        size_t frames;
    } cases[] = {
        {"poke", [&] { phone->override_answer(0x02, 0x01, [](sim::Phone &, const sim::Frame &) {}); }, 1},
        {"first DSP command", [&] { fail_dsp_command(1); }, 2},
        {"second DSP command", [&] { fail_dsp_command(2); }, 3},
        {"scaling", [&] { phone->override_answer(0x05, 0x38, [](sim::Phone &, const sim::Frame &) {}); }, 4},
        {"reconfigure", [&] { phone->override_answer(0x05, 0x19, [](sim::Phone &, const sim::Frame &) {}); }, 5},
        {"first filter", [&] { fail_dsp_command(3); }, 6},
        {"second filter", [&] { fail_dsp_command(4); }, 7},
        {"third filter", [&] { fail_dsp_command(5); }, 8},
        {"step 7", [&] { fail_dsp_command(6); }, 9},
        {"first tone block", [&] { fail_dsp_command(7); }, 10},
        {"last tone block", [&] { fail_dsp_command(8); }, 11},
        {"first measurement block", [&] { fail_dsp_command(9); }, 12},
        {"last measurement block", [&] { fail_dsp_command(10); }, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        // Called after the setup and right before the load, so that the frames and the time belong
        // to this case alone.
        mark();
        EXPECT_EQ(load(p), 0);
        EXPECT_EQ(sent_frames().size(), c.frames);
        // The port's time-out for the missing answer and the line time of what went before.
        EXPECT_GE(elapsed_ms(), 250);
        EXPECT_LT(elapsed_ms(), 280);
        // The frame layer's word, never one of the audio functions' own.
        EXPECT_EQ(WComGetLastError() >> 16, fid::WComRead);
        // An override left in place would stop the following cases too early; the unanswered poke,
        // for one, would end them after one frame.
        phone->clear_overrides();
    }
}

TEST_F(AudioTest, RefusedBeforeSending) {
    const AudioToneEntry tones[] = {{1000, 0.5f}, {0, 0}};
    const AudioMeasurePoint points[] = {point(0)};
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    // NaN and both infinities are refused even when the tone before them is good, so the
    // amplitudes have to be checked before the first frame goes out and not while the blocks are
    // built.
    for (float amplitude : bad) {
        const AudioToneEntry with_bad[] = {{1000, 0.5f}, {2000, amplitude}, {0, 0}};
        EXPECT_EQ(WAudioMeasurement(h, 0, 0, with_bad, points, 0, 0, 0, 0, 0, 0), 0);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::parameter_invalid));
    }
    // A bad amplitude after the list's end is never looked at.
    const AudioToneEntry ended[] = {{1000, 0.5f}, {0, std::numeric_limits<float>::quiet_NaN()}};
    EXPECT_EQ(WAudioMeasurement(h, 0, 0, nullptr, points, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::null_pointer));
    EXPECT_EQ(WAudioMeasurement(h, 0, 0, tones, nullptr, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(WExecuteAudioMeasurementAndGetResults(h, 0, 0, tones, points, 0, 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(WGetAudioResults(h, nullptr), 0);
    EXPECT_EQ(WGetAudioGaimShadow(h, nullptr), 0);
    EXPECT_EQ(WGetAudioBrennerShadow(h, nullptr), 0);
    EXPECT_EQ(WGetAudioDACShadow(h, nullptr), 0);
    // Covers the refused calls above in one check, so the call that is accepted has to come after
    // it.
    EXPECT_EQ(sent_hex(), "");
    EXPECT_EQ(WAudioMeasurement(h, 0, 0, ended, points, 0, 0, 0, 0, 0, 0), 1);
}

TEST_F(AudioTest, ExecuteWaitsTwentyTimesDurationPlusFortyAndJudgesTheStatusWord) {
    Programme p;
    p.duration = 3;
    p.tones = {{1000, 0.5f}};
    p.points = {point(1000)};
    // The terminators are added here because the lambda below passes the lists straight to the
    // library and does not go through load().
    p.tones.push_back({0, 0});
    p.points.push_back(point(0));
    auto execute = [&](uint16_t *results) {
        return WExecuteAudioMeasurementAndGetResults(h, p.duration, p.selector, p.tones.data(),
                                                     p.points.data(), p.tail, p.mode, p.nf1,
                                                     p.nf2, p.scale1, p.scale2, results);
    };
    uint16_t results[11];
    // A pattern that neither the phone nor the library delivers here, so a word left untouched can
    // be told from a result of 0.
    std::fill(std::begin(results), std::end(results), 0xAAAA);
    ASSERT_EQ(execute(results), 1);
    EXPECT_EQ(results[0], 0x0001);
    EXPECT_EQ(results[1], 16382); // the tone's 0.5 at 1000 Hz, read back from its words
    EXPECT_EQ(results[2], 0);     // nothing at the default slot's 249 Hz
    EXPECT_EQ(results[10], 0);
    // The sleep sits between the last block's acknowledgement and the results read.
    const auto &log = phone->wire().log();
    // Walks back from the end of the log, first over the phone's answer and then over the request,
    // so that read_start is the first byte of the results read. The byte before it is the last one
    // of the acknowledgement.
    size_t read_start = log.size();
    while (read_start > 0 && log[read_start - 1].direction == sim::Direction::to_pc) --read_start;
    while (read_start > 0 && log[read_start - 1].direction == sim::Direction::to_phone) --read_start;
    size_t ack_end = read_start;
    while (ack_end > 0 && log[ack_end - 1].direction == sim::Direction::to_phone) --ack_end;
    ASSERT_GT(ack_end, 0u);
    // Duration 3 gives 20 x 3 + 40 = 100 ms.
    EXPECT_EQ((log[read_start].time - log[ack_end - 1].time) / sim::ns_per_ms, 100);
    // Asks for 0x16 = 22 bytes from address 0xE8F2, which are the 11 words of the results array.
    EXPECT_EQ(hex(sent_frames().back()), "02 07 05 02 F2 E8 00 00 16 00");

    // Status 0x1111 and 0 count as failure, and another status such as 0x2222 as success. When no
    // results arrive, the library itself fills in the first word: 0x3333 if the programme could
    // not be loaded, 0x1111 if the results could not be read. The model still holds 0x2222 in
    // those last two cases, so neither value can come from the phone.
    struct Case {
        const char *name;
        std::function<void()> setup;
        int32_t result;
        uint16_t status;
    } cases[] = {
        {"the DSP never finishes", [&] { audio().never_done = true; }, 0, 0x1111},
        {"status 0", [&] { audio().done_status = 0; }, 0, 0x0000},
        {"a result", [&] { audio().done_status = 0x2222; }, 1, 0x2222},
        {"the programme fails", [&] { fail_dsp_command(1); }, 0, 0x3333},
        {"the results read fails",
         [&] { phone->override_answer(0x02, 0x02, [](sim::Phone &, const sim::Frame &) {}); }, 0,
         0x1111},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        std::fill(std::begin(results), std::end(results), 0xAAAA);
        EXPECT_EQ(execute(results), c.result);
        EXPECT_EQ(results[0], c.status);
        phone->clear_overrides();
        // Otherwise the next case would get the unfinished status in place of the one it sets.
        audio().never_done = false;
    }
}

TEST_F(AudioTest, SetAudioLoop) {
    const std::string start = hex(dsp_frame({0x0016, 0x0001})) + " | 05 01 04 18";
    // The frames of an input side mode. The mode is the second byte of the 0x19 command, and the
    // three filters and a closing DSP command follow.
    auto input_side = [](uint8_t mode) {
        return hex(frame(0x05, {0x19, mode, 0x04, 0x00})) + " | " + hex(dsp_frame(filter1)) + " | " +
               hex(dsp_frame(filter2)) + " | " + hex(dsp_frame(filter3)) + " | " +
               hex(dsp_frame({0x0000, 0x0013, 0x0080}));
    };
    // Modes 3 and 11 are refused with nothing sent. Mode 10 sends its one frame and reports
    // success although the phone is silent, so the missing answer does not count there. The
    // printed text is compared to the letter, spelling included.
    struct Case {
        uint32_t mode;
        bool silent;
        int32_t result;
        std::string wire;
        const char *printed;
    } cases[] = {
        {0, false, 1, start, ""},
        {0, true, 0, hex(dsp_frame({0x0016, 0x0001})), "start NF control fail\n"},
        {1, false, 1, input_side(1), ""},
        {6, false, 1, input_side(6), ""},
        {7, true, 0, hex(frame(0x05, {0x19, 7, 4, 0})), "could'nt set audio loop mode\n"},
        {3, false, 0, "", ""},
        {11, false, 0, "", ""},
        {10, true, 1, "05 01 04 1A", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Set again for each case, because the table mixes silent and answering phones.
        phone->silent = c.silent;
        mark();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(WSetAudioLoop(h, 0, 0, c.mode), c.result);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(sent_hex(), c.wire);
    }
    phone->silent = false;
    // Scaling takes the low 16 bits of each value.
    mark();
    // Both values have 0 in their low 16 bits, so they count as no scaling and the reconfigure
    // frame comes first. With 0x10001 the low part is 1, and the scaling frame goes out with 1 and
    // 0.
    ASSERT_EQ(WSetAudioLoop(h, 0x10000, 0x20000, 2), 1);
    EXPECT_EQ(hex(sent_frames().at(0)), "05 04 01 19 02 04 00");
    mark();
    ASSERT_EQ(WSetAudioLoop(h, 0x10001, 0x20000, 2), 1);
    EXPECT_EQ(hex(sent_frames().at(0)), "05 05 00 38 01 00 00 00");
    EXPECT_EQ(audio().routing, (std::array<uint8_t, 3>{2, 4, 0}));
}

TEST_F(AudioTest, OutputSideAndStop) {
    // The filter number changes just two words of the last command, those at index 6 and 9; the
    // frames before it are the same for both.
    struct Case {
        uint32_t filter;
        Words last;
    } cases[] = {
        {0, {0x0000, 0x000F, 0x0048, 0xFFFF, 0x4000, 0x0000, 0x7C77, 0x0000, 0x0000, 0x1528, 0, 0}},
        {9, {0x0000, 0x000F, 0x0048, 0xFFFF, 0x4000, 0x0000, 0x5A82, 0x0000, 0x0000, 0x4015, 0, 0}},
    };
    for (const Case &c : cases) {
        mark();
        // The third and fourth argument change places on the wire: 2 and 3 are sent as 19 03 02
        // 00.
        ASSERT_EQ(WAudoMeasurement(h, c.filter, 2, 3, 0x0A0B, 0), 1);
        EXPECT_EQ(sent_hex(), frames_hex({frame(0x05, {0x38, 0x0B, 0x0A, 0, 0}),
                                          frame(0x05, {0x19, 3, 2, 0}), dsp_frame(filter1),
                                          dsp_frame(filter2), dsp_frame(filter3),
                                          dsp_frame(c.last)}));
    }

    // Switches on both flags in the model, so that the checks after the stop show a real change.
    ASSERT_EQ(WStartNFControl(h), 1);
    EXPECT_TRUE(audio().nf_control);
    EXPECT_TRUE(audio().nf_dsp);
    mark();
    ASSERT_EQ(WStopNFControl(h), 1);
    EXPECT_EQ(sent_hex(),
              frames_hex({frame(0x05, {0x1A}),
                          dsp_frame({0x0000, 0x000F, 0x0048, 0xFFFF, 0x4000, 0, 0, 0, 0, 0, 0, 0}),
                          dsp_frame({0x0000, 0x0013, 0x0000}), dsp_frame({0x0016, 0x0000}),
                          frame(0x05, {0x3E})}));
    EXPECT_FALSE(audio().nf_control);
    EXPECT_FALSE(audio().nf_dsp);
    EXPECT_FALSE(audio().speech);
    // The last answer, then 100 ms.
    EXPECT_EQ((phone->clock().now() - phone->wire().log().back().time) / sim::ns_per_ms, 100);

    // Without the 0x1A answer nothing more is sent; without 0x3E no settling.
    phone->override_answer(0x05, 0x1A, [](sim::Phone &, const sim::Frame &) {});
    // The first answer is needed to go on, so one frame is all that is sent. In the next case the
    // missing answer is that of the last command: the five frames are out by then, and the call
    // still fails.
    mark();
    EXPECT_EQ(WStopNFControl(h), 0);
    EXPECT_EQ(sent_hex(), "05 01 04 1A");
    phone->clear_overrides();
    phone->override_answer(0x05, 0x3E, [](sim::Phone &, const sim::Frame &) {});
    mark();
    EXPECT_EQ(WStopNFControl(h), 0);
    EXPECT_EQ(sent_frames().size(), 5u);
    // 250 ms of time-out and 8 ms for the exchanges before it. The 100 ms pause of a successful
    // stop would make it 358.
    EXPECT_EQ(elapsed_ms(), 258);
}

TEST_F(AudioTest, ShadowsTakeOnlyTheBytesThatCame) {
    audio().gaim_shadow = 0xBEEF;
    uint16_t value = 0;
    ASSERT_EQ(WGetAudioGaimShadow(h, &value), 1);
    EXPECT_EQ(sent_hex(), "05 01 04 3A");
    EXPECT_EQ(value, 0xBEEF);
    // The first byte of an answer repeats the command, so the data begins with the second. The
    // single value needs at least two data bytes and ignores further ones; a pair needs exactly
    // four, and a fifth makes it fail.
    struct Case {
        Bytes answer;
        bool gaim, pair;
    } cases[] = {
        {{0x00}, false, false},
        {{0x00, 0x01}, false, false},
        {{0x00, 0x01, 0x02}, true, false},
        {{0x00, 0x01, 0x02, 0x03}, true, false},
        {{0x00, 0x01, 0x02, 0x03, 0x04}, true, true},
        {{0x00, 0x01, 0x02, 0x03, 0x04, 0x05}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.size());
        // Scripts one answer of the case's length, with the command asked for in place of its
        // first byte.
        auto answer = [&](uint8_t command) {
            Bytes a = c.answer;
            a[0] = command;
            phone->script(0x05, command, {{0x05, a}});
        };
        answer(0x3A);
        answer(0x48);
        answer(0x49);
        // On failure the variables must keep 0x7777. On success the bytes 01 02 03 04, low byte
        // first, give 0x0201 and 0x0403.
        value = 0x7777;
        AudioShadowPair brenner{0x7777, 0x7777}, dac{0x7777, 0x7777};
        EXPECT_EQ(WGetAudioGaimShadow(h, &value), c.gaim ? 1 : 0);
        EXPECT_EQ(value, c.gaim ? 0x0201 : 0x7777);
        EXPECT_EQ(WGetAudioBrennerShadow(h, &brenner), c.pair ? 1 : 0);
        EXPECT_EQ(WGetAudioDACShadow(h, &dac), c.pair ? 1 : 0);
        EXPECT_EQ(brenner.first, c.pair ? 0x0201 : 0x7777);
        EXPECT_EQ(brenner.second, c.pair ? 0x0403 : 0x7777);
        EXPECT_EQ(dac.second, c.pair ? 0x0403 : 0x7777);
    }
    // The scripted answers are used up by now, so these values come from the phone model itself.
    mark();
    AudioShadowPair pair{};
    ASSERT_EQ(WGetAudioBrennerShadow(h, &pair), 1);
    EXPECT_EQ(pair.first, 0x0B17);
    ASSERT_EQ(WGetAudioDACShadow(h, &pair), 1);
    EXPECT_EQ(pair.first, 0x7F00);
    EXPECT_EQ(pair.second, 0x0011);
    EXPECT_EQ(sent_hex(), "05 01 04 48 | 05 01 04 49");
}

TEST_F(AudioTest, TonesAndClicks) {
    ASSERT_EQ(WPlayTone(h, 0x1234, 0xABCD, 0x07), 1);
    EXPECT_EQ(audio().tone->b, 0xABCD);
    ASSERT_EQ(WPlayTone_OV(h, 0x0102, 0x09), 1);
    EXPECT_TRUE(audio().tone->ov);
    ASSERT_EQ(WStopTone(h), 1);
    EXPECT_FALSE(audio().tone.has_value());
    // The first two numbers share one byte: 7 in the upper half and the low digit of 0x11 in the
    // lower half make 0x71. The third follows unchanged.
    ASSERT_EQ(WClickABrennerKey(h, 7, 0x11, 0x22), 1);
    EXPECT_EQ(sent_hex(), "05 06 03 11 34 12 CD AB 07 | 05 04 01 41 02 01 09 | 05 01 04 12 | "
                          "05 03 06 52 71 22");
    mark();
    ASSERT_EQ(WActivateNFDebugger(h), 1);
    ASSERT_EQ(WToneOff(h), 1);
    // These two calls return without waiting for an answer, so the clock has to move on before the
    // phone has taken in the frames and set its flag.
    phone->clock().advance(sim::from_ms(5));
    EXPECT_EQ(sent_hex(), "05 01 04 1B | 05 01 04 12");
    EXPECT_TRUE(audio().nf_debugger);
    uint8_t type = 0, n = 0, data[32];
    for (int i = 0; i < 2; ++i) WComReceive(h, 0, 0, &type, &n, data); // the answers nobody awaited

    // The leftover answers had to be fetched before this point, or the next call could take one of
    // them for its own. A silent phone costs the full time-out, while a port that is not open
    // fails at once.
    phone->silent = true;
    mark();
    EXPECT_EQ(WPlayTone(h, 1, 2, 3), 0);
    EXPECT_EQ(elapsed_ms(), 250);
    mark();
    EXPECT_EQ(WClickABrennerKey(h + 2, 1, 2, 3), 0);
    EXPECT_EQ(elapsed_ms(), 0);
}

// A line's audio test from start to end: the levels the loop back gives, and every byte
// each way against the recorded log.
TEST_F(AudioTest, LineAudioTestThroughTheLoopBack) {
    // Five tones and four points fill more than one block of each kind, and both scale values are
    // set, so the log also contains the scaling frame and the second blocks.
    const AudioToneEntry tones[] = {{300, 0.25f}, {1000, 0.5f}, {1500, 0.125f}, {2000, 0.0625f},
                                    {3000, 0.25f}, {0, 0}};
    const AudioMeasurePoint points[] = {point(300, 0x10, 0x20), point(1000, 0x10, 0x20),
                                        point(2000, 0x10, 0x20), point(3400, 0x10, 0x20),
                                        point(0)};
    uint16_t results[11] = {};
    ASSERT_EQ(WStartNFControl(h), 1);
    ASSERT_EQ(WExecuteAudioMeasurementAndGetResults(h, 5, 0x02, tones, points, 0x0100, 1, 1, 4,
                                                    0x4000, 0x4000, results),
              1);
    ASSERT_EQ(WStopNFControl(h), 1);
    // Slots: 300, 1000, 2000 Hz, then 3400 Hz and the two default slots (249 Hz).
    // The tones' 0.25, 0.5 and 0.0625 of full scale as the DSP reads them back from their
    // 16-bit words; nothing at 3400 Hz or at the default slots' 249 Hz.
    EXPECT_EQ(std::vector<uint16_t>(results, results + 11),
              (std::vector<uint16_t>{0x0001, 8187, 16382, 2046, 0, 0, 0, 0, 0, 0, 0}));
    // Includes the wait of 20 x 5 + 40 = 140 ms before the results are read and the 100 ms pause
    // at the end of the stop; the rest is the exchanges.
    EXPECT_EQ(now_ms(), 389);

    std::ostringstream log;
    const auto &wire = phone->wire().log();
    // Gathers neighbouring bytes of one direction and splits them into frames, one line per frame.
    // The inner loop moves the index on and takes at least one byte, so the outer loop needs no
    // step of its own.
    for (size_t i = 0; i < wire.size();) {
        const sim::Direction d = wire[i].direction;
        Bytes run;
        for (; i < wire.size() && wire[i].direction == d; ++i) run.push_back(wire[i].byte);
        for (const Bytes &f : split_frames(run))
            log << (d == sim::Direction::to_phone ? "> " : "< ") << hex(f) << "\n";
    }
    std::ifstream golden(QVX_TEST_DATA_DIR "/ui_tests/line_audio_test.log");
    // A file that cannot be opened is reported as such here, not as a difference from an empty
    // log.
    ASSERT_TRUE(golden.good());
    std::ostringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(log.str(), expected.str());
}

} // namespace
} // namespace qvx::testing
