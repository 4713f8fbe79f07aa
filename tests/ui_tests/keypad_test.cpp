/*
 * Drives the keypad calls of the library against a simulated phone and checks three things: the
 * bytes on the wire, what the phone model recorded, and the values handed back. A press turns a
 * character into a model's key code and sends it in a type 0x05 frame; a get turns a code back
 * into a character and a state. The tests share the handle h and the phone of the fixture. mark()
 * starts a new stretch of traffic and time, so sent_hex() and elapsed_ms() then cover what follows
 * it. Closing the handle comes last, because calls on it fail afterwards.
 */
#include "sim/services/ui_tests/keypad_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <cstring>
#include <map>
#include <optional>

namespace qvx::testing {
namespace {

using Press = int32_t(QVX_CALL *)(QvxHandle, char, int32_t);
using Get = int32_t(QVX_CALL *)(QvxHandle, char *, uint32_t *);

// Scans and single key calls share this fixture; KeyScanTest builds on it to add a record buffer.
class KeypadTest : public PhoneTest {
  protected:
    sim::KeypadModel &keys() { return phone->state<sim::KeypadModel>(); }
    // Gives traffic still under way 10 ms of simulated time to arrive, so that a check for an
    // exact or an empty exchange also catches late frames.
    void settle() { phone->clock().advance(sim::from_ms(10)); }

    // What a press function makes of every character: the key byte it sent, or nothing.
    std::map<int, std::optional<uint8_t>> presses(Press press) {
        // Refused characters get no entry, so two of these maps are equal only if both models
        // accept the same characters and send the same codes.
        std::map<int, std::optional<uint8_t>> out;
        // Character 0 is left out. Codes from 128 up go through a cast to char and may be negative
        // there, but the map keeps them as 128 to 255.
        for (int c = 1; c < 256; ++c) {
            const size_t before = keys().pressed.size();
            const int32_t result = press(h, static_cast<char>(c), 0);
            // Growth of the model's log is the proof of a press. Looking at back() alone would
            // take the code of an earlier key for that of a refused one.
            if (keys().pressed.size() > before) out[c] = keys().pressed.back();
            EXPECT_EQ(result, out.count(c) ? 1 : 0) << c;
        }
        return out;
    }
};

// State 1 sets the top bit of the code, as in 0x01 becoming 0x81. State 2 leaves it clear, so the
// flag stands for exactly 1 and not for any nonzero state. The Z9 code 0xC4 has that bit already
// and is the same in both states. A character the model lacks gives 0 and no frame.
TEST_F(KeypadTest, PressSendsTheModelsCodeWithTheStateFlag) {
    struct Case {
        const char *name;
        Press press;
        char key;
        int32_t state;
        std::optional<uint8_t> sent;
    } cases[] = {
        {"R62 upper-case X", WPressR62Keypad, 'X', 0, 0x01},
        {"R62 x", WPressR62Keypad, 'x', 0, 0x01},
        {"R62 x state 1", WPressR62Keypad, 'x', 1, 0x81},
        {"R62 X state 1", WPressR62Keypad, 'X', 1, 0x81},
        {"R62 x state 2", WPressR62Keypad, 'x', 2, 0x01},
        {"R62 has no c", WPressR62Keypad, 'c', 0, std::nullopt},
        {"D27X x", WPressD27XKeypad, 'x', 0, 0x21},
        {"D27X (", WPressD27XKeypad, '(', 1, 0x8B},
        {"G74 has no p", WPressG74Keypad, 'p', 0, std::nullopt},
        {"V28 p", WPressV28Keypad, 'p', 0, 0x3F},
        {"G74 hinge b", WPressG74HingeKeypad, 'B', 0, 0x05},
        {"J68 z", WPressJ68Keypad, 'z', 1, 0x83},
        {"N83 slider p", WPressN83SliderKeypad, 'P', 0, 0x19},
        {"HT09 lower-case a", WPressHT09Keypad, 'a', 0, 0x41},
        {"HT09 L state 1", WPressHT09Keypad, 'L', 1, 0xCC},
        {"HT09 has no G", WPressHT09Keypad, 'G', 0, std::nullopt},
        {"HT09 has no (", WPressHT09Keypad, '(', 0, std::nullopt},
        {"Z9 #", WPressKeypadZ9, '#', 0, 0x7F},
        {"Z9 ( state 0", WPressKeypadZ9, '(', 0, 0xC4},
        {"Z9 ( state 1", WPressKeypadZ9, '(', 1, 0xC4},
        {"Z9 c state 1", WPressKeypadZ9, 'C', 1, 0x81},
        {"Z9 has no b", WPressKeypadZ9, 'b', 0, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mark();
        EXPECT_EQ(c.press(h, c.key, c.state), c.sent ? 1 : 0);
        settle();
        if (c.sent) {
            // The answer repeats the command byte 0x06 without the key code.
            EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x06, *c.sent})));
            EXPECT_EQ(received_hex(), hex(frame(0x05, {0x06})));
        } else {
            EXPECT_EQ(sent_hex(), "");
        }
    }
    // Refused characters are among the cases, so a refusal must leave no error word behind.
    EXPECT_EQ(WComGetLastError(), 0u);
}

// Compares whole maps by taking away the keys one model has in addition and expecting the rest to
// be equal. A changed code in one table therefore fails here even if no single case names it.
TEST_F(KeypadTest, MapsRelateAsTheFamiliesDo) {
    const auto g74 = presses(WPressG74Keypad), n83 = presses(WPressN83Keypad);
    EXPECT_EQ(g74, n83);
    auto slider = presses(WPressN83SliderKeypad);
    // erase() returns how many entries it removed, so this also proves that the slider model had
    // the key in both letter cases.
    for (int c : {'p', 'q', 'r', 's', 'P', 'Q', 'R', 'S'}) EXPECT_TRUE(slider.erase(c)) << char(c);
    EXPECT_EQ(slider, n83);
    auto v28 = presses(WPressV28Keypad);
    for (int c : {'p', 'P'}) EXPECT_TRUE(v28.erase(c));
    EXPECT_EQ(v28, g74);
    // Every model but the Z9 and the HT09 has the same digits and signs.
    for (Press press : {WPressR62Keypad, WPressD27XKeypad, WPressG74HingeKeypad, WPressJ68Keypad}) {
        const auto other = presses(press);
        // at() throws on a missing key, so a model that lost one of these signs fails the test
        // instead of comparing an empty value.
        for (int c : {'0', '5', '9', '*', '#', '(', ')'}) EXPECT_EQ(other.at(c), g74.at(c)) << char(c);
    }
}

// The press waits 250 ms for its answer. The error word carries the id of WComRead, not of the
// press function, because the failure is stored by the read below it.
TEST_F(KeypadTest, PressWithoutAnswerFailsWithTheTransportsWord) {
    phone->go_silent();
    EXPECT_EQ(WPressR62Keypad(h, '1', 0), 0);
    EXPECT_EQ(elapsed_ms(), 250);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
}

// A get sends nothing and takes a report the phone has already sent, which is why report() comes
// before the call. The top bit becomes the state and the low seven bits select the key: 0x99 is
// state 1 and code 0x19, which is p on the slider model and unknown on the plain N83.
TEST_F(KeypadTest, GetDecodesThePhonesReport) {
    struct Case {
        const char *name;
        Get get;
        uint8_t key_byte;
        int32_t result;
        char key; // '~': left as it was
        uint32_t state;
    } cases[] = {
        {"D27X 0x21", WGetD27XKeypad, 0x21, 1, 'x', 0},
        {"D27X reads 0x01 as x too", WGetD27XKeypad, 0x01, 1, 'x', 0},
        {"D27X 0x83", WGetD27XKeypad, 0x83, 1, 'z', 1},
        {"N83 slider 0x99", WGetN83SliderKeypad, 0x99, 1, 'p', 1},
        {"N83 0x99: unknown, state still written", WGetN83Keypad, 0x99, 0, '~', 1},
        {"R62 0x85", WGetR62Keypad, 0x85, 1, 'b', 1},
        {"V28 0x3F", WGetV28Keypad, 0x3F, 1, 'p', 0},
        {"G74 0x3F", WGetG74Keypad, 0x3F, 0, '~', 0},
        {"G74 hinge 0x0B", WGetG74HingeKeypad, 0x0B, 1, '(', 0},
        {"J68 0x02", WGetJ68Keypad, 0x02, 1, 'y', 0},
        {"R62 0x00", WGetR62Keypad, 0x00, 0, '~', 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::KeypadModel::report(*phone, c.key_byte);
        mark();
        // Start values that no case expects as a decoded result show whether the call wrote to
        // them. An unknown code leaves the key but still writes the state.
        char key = '~';
        uint32_t state = 7;
        EXPECT_EQ(c.get(h, &key, &state), c.result);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(state, c.state);
        settle();
        EXPECT_EQ(sent_hex(), "");
    }
    EXPECT_EQ(WComGetLastError(), 0u);
}

// Unlike an unknown code, a report without a key byte leaves the state alone too. With no report
// at all the call gives up after 250 ms.
TEST_F(KeypadTest, GetWithoutAKeyByteOrWithoutReportChangesNothing) {
    phone->reply(0x05, {0x0C});
    char key = '~';
    uint32_t state = 7;
    EXPECT_EQ(WGetR62Keypad(h, &key, &state), 0);
    EXPECT_EQ(key, '~');
    EXPECT_EQ(state, 7u);

    mark();
    EXPECT_EQ(WGetR62Keypad(h, &key, &state), 0);
    EXPECT_EQ(elapsed_ms(), 250);
    EXPECT_EQ(key, '~');
    EXPECT_EQ(state, 7u);
}

// This model is asked with 0x0C and its answer decoded, where the other gets just listen. 0xC1
// splits into state 1 and code 0x41, the letter A, and the extra byte 0x55 is ignored. An unknown
// code fails without an error word, but an answer that ends before the key byte stores one.
TEST_F(KeypadTest, HT09AsksForItsKey) {
    struct Case {
        const char *name;
        Bytes answer;
        int32_t result;
        char key;
        uint32_t state;
        uint32_t error;
    } cases[] = {
        {"code 0 is a space", {0x0C, 0x00}, 1, ' ', 0, 0},
        {"A released", {0x0C, 0xC1, 0x55}, 1, 'A', 1, 0},
        {"unknown code", {0x0C, 0x47}, 0, '~', 0, 0},
        {"no key byte", {0x0C}, 0, '~', 7, error_word(fid::WGetHT09Keypad, err::incomplete)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The model hands out one queued answer per request, so each case must queue its own.
        keys().asked_reports.push_back(c.answer);
        mark();
        char key = '~';
        uint32_t state = 7;
        EXPECT_EQ(WGetHT09Keypad(h, &key, &state), c.result);
        EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x0C})));
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(WComGetLastError(), c.error);
    }

    // The queue is empty now, so the request goes unanswered for 250 ms.
    mark();
    char key = '~';
    uint32_t state = 7;
    EXPECT_EQ(WGetHT09Keypad(h, &key, &state), 0);
    EXPECT_EQ(elapsed_ms(), 250);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WGetHT09Keypad, err::level1_bad_response));
    // A closed handle fails while sending, which has its own error code, apart from that of a
    // missing answer.
    ASSERT_EQ(WComClose(h), 1);
    EXPECT_EQ(WGetHT09Keypad(h, &key, &state), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WGetHT09Keypad, err::level1_send_failed));
    EXPECT_EQ(key, '~');
}

TEST_F(KeypadTest, RedirectAndRestoreBracketTheTest) {
    ASSERT_EQ(WRedirectKeypad(h), 1);
    EXPECT_TRUE(keys().redirected);
    ASSERT_EQ(WRestoreKeypad(h), 1);
    EXPECT_FALSE(keys().redirected);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x0A})) + " | " + hex(frame(0x05, {0x0B})));

    // With the phone silent, these two fail for want of an answer.
    phone->go_silent();
    EXPECT_EQ(WRedirectKeypad(h), 0);
    EXPECT_EQ(WRestoreKeypad(h), 0);

    // The phone is still silent, yet these three calls return 1: they report that the bytes were
    // sent, not that they were answered. WPressKey sends its byte as given, with no character map.
    mark();
    ASSERT_EQ(WRedirectKey(h), 1);
    ASSERT_EQ(WRestoreKey(h), 1);
    ASSERT_EQ(WPressKey(h, 0xB4), 1);
    settle();
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x0A})) + " | " + hex(frame(0x05, {0x0B})) + " | " +
                              hex(frame(0x05, {0x06, 0xB4})));
}

// The answer holds the command, the reported key and a status. Only status 2 leads to a
// comparison: a match returns 1 with result 0, a mismatch 0 with result 2. Status 1 returns 1 with
// result 1 whatever the key, and status 3 fails even when the key matches. The key argument goes
// in as the expected key and comes out as the reported one.
TEST_F(KeypadTest, Z9KeyTestComparesTheReportedKey) {
    struct Case {
        const char *name;
        char expected;
        Bytes answer;
        int32_t returned;
        char key;
        uint32_t result;
    } cases[] = {
        {"the expected key", '5', {0x89, 0x35, 0x02}, 1, '5', 0},
        {"another key", '5', {0x89, 0x36, 0x02}, 0, '6', 2},
        {"status 1", '5', {0x89, 0x36, 0x01}, 1, '6', 1},
        {"status 3", '5', {0x89, 0x35, 0x03}, 0, '5', 2},
        {"expected key the Z9 lacks, 0xFF reported", 'b', {0x89, 0xFF, 0x02}, 0, '?', 2},
        {"upper-case expected key", 'A', {0x89, 0xB4, 0x02}, 1, 'a', 0},
        {"short answer", '5', {0x89}, 0, '?', 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        phone->script(0x05, 0x89, {sim::Frame{0x05, c.answer}});
        mark();
        char key = c.expected;
        uint32_t result = 9;
        EXPECT_EQ(WTestKeyZ9(h, &key, &result), c.returned);
        EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x89})));
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(result, c.result);
    }

    // Without any answer both arguments keep their values, whereas a short answer overwrites them.
    phone->go_silent();
    char key = '5';
    uint32_t result = 9;
    EXPECT_EQ(WTestKeyZ9(h, &key, &result), 0);
    EXPECT_EQ(key, '5');
    EXPECT_EQ(result, 9u);
}

// After the answer the call goes on reading until the line has been quiet for 250 ms. The last
// queued frame starts with 0x89 like the answer itself, and it must be drained as well.
TEST_F(KeypadTest, ScanStartDrainsWhatFollowsTheAnswer) {
    keys().z9_request = sim::KeypadModel::Z9Request::scan_start;
    keys().frames_after_start = {{0x0C, 0x31}, {0x0C, 0xB1}, {0x89, 0x01, 0x02}};
    ASSERT_EQ(WStartScanKeypadZ9(h), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x89})));
    // One answer and the three frames queued behind it.
    EXPECT_EQ(split_frames(received()).size(), 4u);
    EXPECT_TRUE(keys().scanning);
    // Nothing is left on the line: a later wait sees only what comes after.
    const int64_t drained_at = elapsed_ms();
    EXPECT_GE(drained_at, 250);
    EXPECT_LT(drained_at, 260);
    // Had 0x31 been left on the line, the next get would return 1 instead of 2.
    sim::KeypadModel::report(*phone, 0x32);
    char key = 0;
    uint32_t state = 0;
    EXPECT_EQ(WGetR62Keypad(h, &key, &state), 1);
    EXPECT_EQ(key, '2');

    phone->go_silent();
    EXPECT_EQ(WStartScanKeypadZ9(h), 0);
}

// Prepares the phone to answer 0x89 with a scan report, a run of key and event byte pairs that may
// continue over several frames.
class KeyScanTest : public KeypadTest {
  protected:
    void SetUp() override {
        // The base must run first, since keys() needs the phone it sets up.
        KeypadTest::SetUp();
        keys().z9_request = sim::KeypadModel::Z9Request::scan_stop;
        // The fill pattern makes any byte the library did not write recognisable.
        std::memset(records, 0xCC, sizeof records);
    }
    // A report of n pairs: code i-th Z9 key, event i.
    void report_pairs(size_t n) {
        // The last code, 0x99, is no Z9 key and must come back as a question mark.
        static const uint8_t codes[] = {0x30, 0x7F, 0xC4, 0xB4, 0x01, 0x99};
        for (size_t i = 0; i < n; ++i) keys().scan_event(codes[i % 6], static_cast<uint8_t>(i));
    }
    KeyScanRecord records[40];
};

// A full first frame has 31 report bytes after the command. Pairs are formed over the joined
// bytes, not per frame, and the type of a continuation frame does not matter.
TEST_F(KeyScanTest, ReportSpansFramesOfAnyType) {
    keys().continuation_type = 0x0E;
    report_pairs(17); // 34 bytes: a full first frame and 3 bytes more
    keys().scan_report.push_back(0x30); // and half a pair, which gives no record
    // Goes in as the capacity of the array in records and comes out as the number stored.
    uint32_t count = 40;
    ASSERT_EQ(WStopScanKeypadZ9(h, &count, records), 1);
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x89})));
    ASSERT_EQ(count, 17u);
    const char keys_of[] = {'0', '#', '(', 'a', 'c', '?'};
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].key, keys_of[i % 6]);
        EXPECT_EQ(records[i].event, i);
        // Bytes 1 to 3 are never written.
        EXPECT_EQ(records[i].unused[0], 0xCC);
        EXPECT_EQ(records[i].unused[2], 0xCC);
    }
    // Record 15 pairs the first frame's last byte with the second frame's first.
    EXPECT_EQ(split_frames(received())[1][0], 0x0E);
    // The lone byte at the end must not have started an eighteenth record.
    EXPECT_EQ(records[17].key, char(0xCC));
}

// A short first frame ends the report at once, so no time is spent waiting for more. An empty
// report is a success with count 0.
TEST_F(KeyScanTest, FirstFrameThatIsNotFullIsTheWholeReport) {
    uint32_t count = 40;
    ASSERT_EQ(WStopScanKeypadZ9(h, &count, records), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(records[0].key, char(0xCC));

    report_pairs(3);
    phone->script(0x05, 0x89, {sim::Frame{0x05, {0x89, 0x30, 0x01, 0x31, 0x02, 0x32}}});
    // Sent 20 ms later, this frame must not be waited for; otherwise the time check below would
    // fail.
    phone->send_raw_after(sim::from_ms(20), frame(0x05, {0x33, 0x03}));
    count = 40;
    mark();
    ASSERT_EQ(WStopScanKeypadZ9(h, &count, records), 1);
    EXPECT_EQ(count, 2u); // the last byte of the first frame has no partner
    EXPECT_LT(elapsed_ms(), 20);
}

// Once the first frame is full, the length of the later ones does not end the report; only silence
// does.
TEST_F(KeyScanTest, ShortContinuationFramesKeepOneStreamUntilTheLineIsQuiet) {
    Bytes first{0x89};
    // Even places hold the code 0x30 and odd places their own index. Record 14 is therefore bytes
    // 28 and 29, with event 29, while byte 30 waits for 0x20 from the next frame.
    for (uint8_t i = 0; i < 31; ++i) first.push_back(i % 2 ? i : 0x30);
    phone->script(0x05, 0x89, {sim::Frame{0x05, first}});
    // 31 + 4 + 3 + 2 bytes: 20 pairs; the carried byte crosses each frame boundary.
    phone->send_raw_after(sim::from_ms(5), concat({frame(0x05, {0x20, 0x31, 0x21, 0x32}), frame(0x09, {0x22, 0x33, 0x23}),
                                                  frame(0x05, {0x34, 0x24})}));
    uint32_t count = 40;
    ASSERT_EQ(WStopScanKeypadZ9(h, &count, records), 1);
    ASSERT_EQ(count, 20u);
    const struct {
        size_t index;
        char key;
        uint32_t event;
    } expected[] = {{14, '0', 29}, {15, '0', 0x20}, {16, '1', 0x21}, {17, '2', 0x22}, {18, '3', 0x23}, {19, '4', 0x24}};
    // Record 17 joins 0x32 from the second frame with 0x22 from the third.
    for (const auto &e : expected) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(records[e.index].key, e.key);
        EXPECT_EQ(records[e.index].event, e.event);
    }
}

// Thirty pairs are 60 bytes, 31 in the first frame and 29 in the second. Ten records are filled,
// the call returns 0, and reading still goes on to the end so that the rest cannot be taken for a
// later answer.
TEST_F(KeyScanTest, ReportPastTheCapacityIsReadButNotStored) {
    report_pairs(30);
    uint32_t count = 10;
    EXPECT_EQ(WStopScanKeypadZ9(h, &count, records), 0);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(records[9].event, 9u);
    for (size_t i = 10; i < 40; ++i) EXPECT_EQ(records[i].key, char(0xCC)) << i;
    EXPECT_EQ(records[10].event, 0xCCCCCCCCu);
    // The rest of the report was read off the line.
    EXPECT_EQ(split_frames(received()).size(), 2u);
    // The error word is the one a read leaves when it meets a quiet line; it does not tell of the
    // full array.
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));

    count = 0;
    // With a capacity of 0 and nothing to store, a null array is accepted.
    EXPECT_EQ(WStopScanKeypadZ9(h, &count, nullptr), 1); // the report was read: none left

    phone->go_silent();
    count = 5;
    EXPECT_EQ(WStopScanKeypadZ9(h, &count, records), 0);
    EXPECT_EQ(count, 5u);
}

// The interrupt call sends 0x73, the code of s, for p, but q goes out as itself. In the state
// answer any nonzero byte counts as 1, so 0x05 and 0x07 both do, and a missing second byte counts
// as 0.
TEST_F(KeypadTest, SliderKeys) {
    ASSERT_EQ(WSetSliderKeyInterruptState(h, 'p', 1), 1);
    ASSERT_EQ(WSetSliderKeyInterruptState(h, 'q', 0), 1);
    settle();
    EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x79, 0x73, 0x01})) + " | " + hex(frame(0x05, {0x79, 0x71, 0x00})));
    EXPECT_EQ(keys().slider_interrupts, (std::vector<std::pair<uint8_t, uint8_t>>{{'s', 1}, {'q', 0}}));

    struct Case {
        const char *name;
        Bytes state;
        uint32_t first, second;
    } cases[] = {{"first on", {0x01, 0x00}, 1, 0}, {"second on", {0x00, 0x05}, 0, 1},
                 {"only the first sent", {0x07}, 1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        keys().slider_state = c.state;
        mark();
        uint32_t first = 9, second = 9;
        EXPECT_EQ(WTestSliderKeyState(h, &first, &second), 1);
        EXPECT_EQ(sent_hex(), hex(frame(0x05, {0x80})));
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }

    // An answer without even the first state byte is an error and leaves both results unwritten.
    keys().slider_state = {};
    uint32_t first = 9, second = 9;
    EXPECT_EQ(WTestSliderKeyState(h, &first, &second), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WTestSliderKeyState, err::incomplete));
    EXPECT_EQ(first, 9u);
    phone->go_silent();
    EXPECT_EQ(WTestSliderKeyState(h, &first, &second), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WTestSliderKeyState, err::level1_bad_response));
    ASSERT_EQ(WComClose(h), 1);
    EXPECT_EQ(WTestSliderKeyState(h, &first, &second), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WTestSliderKeyState, err::level1_send_failed));
    EXPECT_EQ(WSetSliderKeyInterruptState(h, 'p', 1), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WSetSliderKeyInterruptState, err::level1_send_failed));
    // No failed call since its start value was set has touched it.
    EXPECT_EQ(second, 9u);
}

} // namespace
} // namespace qvx::testing
