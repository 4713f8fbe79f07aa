/*
 * Reads a version file from the phone's memory card and compares the library's side of the
 * exchange byte by byte. Object packets are wrapped in link frames with a sequence number and a
 * check, and these are cut into carrier frames of type 0x16. The helpers get_packet, link and
 * carried rebuild those layers independently, and read() runs the library call into a guarded
 * buffer. The model can drop acknowledgments, split the file or give a prepared answer, which
 * covers the retries and the checks on what comes back.
 */
#include "core/crc16.h"
#include "sim/services/links/frame_check.h"
#include "sim/services/links/memory_card_model.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <string>

namespace qvx::testing {
namespace {

using sim::MemoryCardModel;

// The length field 00 1A is 26 and counts the whole packet, the opcode and the field itself
// included.
const Bytes connect_packet = {0x80, 0x00, 0x1A, 0x10, 0x00, 0x03, 0xF9, 0x46, 0x00,
                              0x13, 0x6B, 0x01, 0xCB, 0x31, 0x41, 0x06, 0x11, 0xD4,
                              0x9A, 0x77, 0x00, 0x50, 0xDA, 0x3F, 0x47, 0x1F};

Bytes get_packet() {
    // The packet length 0x27 is 39. The name header's 0x1B is 27: three bytes of header, 22 for
    // eleven characters and a closing pair of zeros.
    Bytes p{0x83, 0x00, 0x27, 0x01, 0x00, 0x1B};
    // Each character takes two bytes, high byte first.
    for (char c : std::string("version.txt")) p.insert(p.end(), {0x00, static_cast<uint8_t>(c)});
    p.insert(p.end(), {0x00, 0x00, 0x4C, 0x00, 0x09, 0x37, 0x04, 0x00, 0x00, 0x00, 0x00});
    return p;
}

// A link frame: kind, complement, sequence, length high first, packet, check low first.
Bytes link(uint8_t sequence, const Bytes &packet) {
    // Sequence 0 gets the kind 0x02 and every other number 0x03, each followed by its complement,
    // 0xFD or 0xFC.
    Bytes f = concat({{static_cast<uint8_t>(sequence ? 0x03 : 0x02), static_cast<uint8_t>(sequence ? 0xFC : 0xFD),
                       sequence, static_cast<uint8_t>(packet.size() >> 8), static_cast<uint8_t>(packet.size())},
                      packet});
    // The check begins at the sequence byte, so the kind and its complement are not covered.
    const uint16_t fcs = fcs16(f.data() + 2, f.size() - 2);
    f.push_back(static_cast<uint8_t>(fcs));
    f.push_back(static_cast<uint8_t>(fcs >> 8));
    return f;
}

// The carrier frames of a link frame, as the wire shows them.
std::vector<Bytes> carried(const Bytes &link_frame) {
    std::vector<Bytes> frames;
    // The last frame takes what is left. The 46-byte link frame of the GET packet is cut into 32
    // and 14, and an exact multiple of 32 leaves no empty frame behind.
    for (size_t at = 0; at < link_frame.size(); at += 32)
        frames.push_back(frame(0x16, Bytes(link_frame.begin() + static_cast<std::ptrdiff_t>(at),
                                           link_frame.begin() + static_cast<std::ptrdiff_t>(
                                                                    std::min(at + 32, link_frame.size())))));
    return frames;
}

// A type 0x16 frame with two data bytes, 0x01 and its complement 0xFE.
const Bytes pc_ack = {0x16, 0x02, 0x14, 0x01, 0xFE};

class MemoryCardTest : public PhoneTest {
  protected:
    void SetUp() override {
        PhoneTest::SetUp();
        card().file = Bytes(file_text.begin(), file_text.end());
    }
    MemoryCardModel &card() { return phone->state<MemoryCardModel>(); }

    // The PC's side of one whole read: each request's carrier frames, then its
    // acknowledgment of the answer.
    std::string read_on_wire(std::vector<Bytes> requests, uint8_t first_sequence = 0) {
        std::vector<Bytes> frames;
        uint8_t sequence = first_sequence;
        for (const Bytes &packet : requests) {
            // The sequence number moves on once for each request, not for each carrier frame,
            // because the range is evaluated a single time.
            for (Bytes &f : carried(link(sequence++, packet))) frames.push_back(f);
            frames.push_back(pc_ack);
        }
        return frames_hex(frames);
    }

    int32_t read(uint32_t capacity = 64) {
        // Four bytes past the capacity given to the library act as guards, and the odd starting
        // length shows whether the call wrote one.
        buffer.assign(capacity + 4, 0xEE);
        length = 0xDEAD;
        return WGetMMCVersionFileViaObex(h, buffer.data(), &length, capacity);
    }

    const std::string file_text = "SW 41.72\r\nMMC 2.1\r\n";
    Bytes buffer;
    uint32_t length = 0;
};

// The library's check sequence and the phone's own agree with the known answers.
TEST(Fcs16, KnownAnswers) {
    // The same 95 bytes that the infrared tests send as their pattern, and the same check value
    // 0x262B that ends their echo frame.
    Bytes pattern(10, 0xC0);
    for (int i = 0; i < 40; ++i) pattern.insert(pattern.end(), {0x48, 0xFF});
    pattern.insert(pattern.end(), 5, 0xC1);
    EXPECT_EQ(fcs16(pattern.data(), pattern.size()), 0x262B);
    EXPECT_EQ(sim::frame_check(pattern.data(), pattern.size()), 0x262B);
    const Bytes frame = link(0, connect_packet);
    EXPECT_EQ(hex(Bytes(frame.end() - 2, frame.end())), "B2 CA");
    // Skips the two leading bytes and leaves off the two check bytes: 33 bytes less 4. The wire's
    // B2 CA is 0xCAB2 with the low byte first.
    EXPECT_EQ(sim::frame_check(frame.data() + 2, frame.size() - 4), 0xCAB2);
}

TEST_F(MemoryCardTest, VersionFileReadsWholeThroughFourPackets) {
    // Four exchanges make up a read: connect, ask for the file, ask once more with a bare
    // three-byte packet for the final answer, and disconnect.
    ASSERT_EQ(read(), 1);
    EXPECT_EQ(length, file_text.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length)), file_text);
    EXPECT_EQ(buffer[length], 0xEE);
    // CONNECT travels in frames of 32 and 1 data bytes.
    EXPECT_EQ(hex(carried(link(0, connect_packet))[0]).substr(0, 38), "16 20 36 02 FD 00 00 1A 80 00 1A 10 00");
    EXPECT_EQ(hex(carried(link(0, connect_packet))[1]), "16 01 17 CA");
    EXPECT_EQ(get_packet().size(), 39u);
    // The requests carry the sequence numbers 0 to 3, and each answer is acknowledged before the
    // next request leaves.
    EXPECT_EQ(sent_hex(), read_on_wire({connect_packet, get_packet(), {0x83, 0x00, 0x03}, {0x81, 0x00, 0x03}}));
    EXPECT_EQ(card().requests, (Bytes{0x80, 0x83, 0x83, 0x81}));
    EXPECT_EQ(card().bad_check_bytes, 0);

    // The next read starts counting afresh.
    phone->clock().advance(sim::from_ms(10));
    mark();
    ASSERT_EQ(read(), 1);
    // 02 FD is the form used for sequence 0 only, so the second read did not carry on from 4.
    EXPECT_EQ(hex(sent()).substr(0, 14), "16 20 36 02 FD");
}

TEST_F(MemoryCardTest, LostAcknowledgmentBringsTheSameLinkFrameAgain) {
    phone->drop_next_answers(1); // the phone's acknowledgment of CONNECT
    ASSERT_EQ(read(), 1);
    const auto frames = sent_frames();
    const auto connect = carried(link(0, connect_packet));
    // Sent twice, unchanged; the phone served it once.
    ASSERT_GE(frames.size(), 4u);
    // The repeat has to keep its sequence number. A new number would make it a new request, and
    // the model would list 0x80 twice.
    EXPECT_EQ(frames_hex({frames[0], frames[1], frames[2], frames[3]}),
              frames_hex({connect[0], connect[1], connect[0], connect[1]}));
    EXPECT_EQ(card().requests, (Bytes{0x80, 0x83, 0x83, 0x81}));
}

TEST_F(MemoryCardTest, NoAcknowledgmentAtAllGivesUpAfterFiveSendings) {
    card().withhold_acknowledgments = 5;
    ASSERT_EQ(read(), 0);
    // With no file length received, length ends up as the capacity.
    EXPECT_EQ(length, 64u);
    std::vector<Bytes> expected;
    // Five sendings of two carrier frames each; waiting for all of them takes 50 seconds of
    // simulated time.
    for (int i = 0; i < 5; ++i)
        for (const Bytes &f : carried(link(0, connect_packet))) expected.push_back(f);
    EXPECT_EQ(sent_hex(), frames_hex(expected)); // and no DISCONNECT
    // Each wait is 40 reads of the port's 250 ms.
    EXPECT_EQ(elapsed_ms(), 5 * 40 * 250);
}

TEST_F(MemoryCardTest, CarrierFrameCountsOnTheFortiethReadNotTheFortyFirst) {
    Bytes junk;
    for (int i = 0; i < 40; ++i) junk = concat({junk, frame(0x05, {0x99})});
    // Each junk frame is four bytes, three of header and one of data, so dropping four bytes
    // removes exactly one frame.
    Bytes thirty_nine(junk.begin() + 4, junk.end());
    for (const Bytes *before : {&thirty_nine, &junk}) {
        SCOPED_TRACE(before->size() / 4);
        // The acknowledgment of CONNECT comes, then the answer behind the other frames.
        phone->fault_next_answer({});
        phone->inject_before_next_answer(*before);
        // Behind 39 other frames the answer is the fortieth read and still counts. Behind 40 it
        // would be the forty-first, and the call has given up by then.
        EXPECT_EQ(read(), before == &thirty_nine ? 1 : 0);
        phone->clock().advance(sim::from_ms(100));
        uint8_t t, n, d[32];
        // Empties the port, so frames left over from this run are not counted in the next.
        while (WComRead(h, &t, &n, d)) {}
    }
}

TEST_F(MemoryCardTest, FirstAnswerMustHoldTheWholeFileInItsBody) {
    // Builds the phone's first answer: the file's length in a 0xC3 header of four bytes, high byte
    // first, then whatever body the case supplies.
    auto continue_answer = [](uint32_t file_length, Bytes body_header) {
        Bytes p = concat({{0x90, 0x00, 0x00, 0xC3, static_cast<uint8_t>(file_length >> 24),
                           static_cast<uint8_t>(file_length >> 16), static_cast<uint8_t>(file_length >> 8),
                           static_cast<uint8_t>(file_length)},
                          body_header});
        // The packet length can only be filled in once the body is attached. With a six-byte body
        // it is 8 + 6 = 14.
        p[1] = static_cast<uint8_t>(p.size() >> 8);
        p[2] = static_cast<uint8_t>(p.size());
        return p;
    };
    // A body header's length counts its own three bytes, so 00 06 means three bytes of file.
    // Refused answers leave length at the capacity, 16.
    struct Case {
        const char *name;
        Bytes answer;
        int32_t result;
        uint32_t length;
    } cases[] = {
        {"whole", continue_answer(3, {0x48, 0x00, 0x06, 'a', 'b', 'c'}), 1, 3},
        {"empty file, no Body", continue_answer(0, {}), 1, 0},
        {"file, no Body", continue_answer(3, {}), 0, 16},
        {"Body shorter than the file", continue_answer(3, {0x48, 0x00, 0x05, 'a', 'b'}), 0, 16},
        {"Body past the packet", continue_answer(3, {0x48, 0x00, 0x07, 'a', 'b', 'c'}), 0, 16},
        {"Body header length below 3", continue_answer(0, {0x48, 0x00, 0x02, 'a'}), 0, 16},
        {"Body beyond the capacity", continue_answer(3, {0x48, 0x00, 20, 'a', 'b', 'c', 'd', 'e', 'f',
                                                         'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q'}), 0, 16},
        {"file beyond the capacity", continue_answer(17, {0x48, 0x00, 0x06, 'a', 'b', 'c'}), 0, 16},
        {"Body cut short", continue_answer(3, {0x48, 0x00}), 0, 16},
        {"Continue cut short", {0x90, 0x00, 0x07, 0xC3, 0x00, 0x00, 0x00}, 0, 16},
        {"length field wrong", {0x90, 0x00, 0x09, 0xC3, 0x00, 0x00, 0x00, 0x00}, 0, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        card().answer_instead = [&c](const Bytes &request) -> std::optional<Bytes> {
            if (request[0] != 0x83) return std::nullopt;
            // A GET longer than three bytes is the first one and gets the case's answer. The bare
            // one gets a proper final answer, so a failure can only come from the first. Other
            // requests are left to the model.
            return request.size() > 3 ? c.answer : Bytes{0xA0, 0x00, 0x06, 0x49, 0x00, 0x03};
        };
        mark();
        EXPECT_EQ(read(16), c.result);
        EXPECT_EQ(length, c.length);
        if (c.result) {
            // The file is the tail of the answer, so the expected bytes are taken from its end.
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.length), Bytes(c.answer.end() - c.length, c.answer.end()));
        } else {
            EXPECT_EQ(buffer[0], 0xEE);
            EXPECT_EQ(card().requests.back(), 0x83); // no DISCONNECT after a failure
        }
        // The byte just past the capacity must be untouched in every case, including those whose
        // body claims more.
        EXPECT_EQ(buffer[16], 0xEE);
    }
}

TEST_F(MemoryCardTest, FileInTwoBodiesFailsAfterTheSecondAnswer) {
    card().first_body = 5;
    EXPECT_EQ(read(), 0);
    EXPECT_EQ(length, 64u);
    // The first body holds 5 of the 19 bytes, and the call stops there: neither the second GET nor
    // a disconnect follows.
    EXPECT_EQ(card().requests, (Bytes{0x80, 0x83}));
}

TEST_F(MemoryCardTest, AnswersWithFieldsMissingFail) {
    struct Case {
        const char *name;
        uint8_t opcode;
        Bytes answer;
        // Length tells how far the read came. A failure at CONNECT leaves the capacity, 64, while
        // one at the final answer leaves the file's 19, already known by then.
        uint32_t length;
    } cases[] = {
        {"empty CONNECT answer", 0x80, {}, 64},
        {"CONNECT refused", 0x80, {0xC0, 0x00, 0x03}, 64},
        {"final answer cut short", 0x83, {0xA0, 0x00, 0x03}, 19},
        {"final answer without End of Body", 0x83, {0xA0, 0x00, 0x06, 0x48, 0x00, 0x03}, 19},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        card().answer_instead = [&c](const Bytes &request) -> std::optional<Bytes> {
            // For opcode 0x83 only the bare three-byte request is replaced, so the first GET is
            // served as usual and the final step is the one that fails.
            if (request[0] == c.opcode && (c.opcode == 0x80 || request.size() == 3)) return c.answer;
            return std::nullopt;
        };
        EXPECT_EQ(read(), 0);
        EXPECT_EQ(length, c.length);
    }
}

TEST_F(MemoryCardTest, AnswerLinkFrameEndingInsideACarrierFrameKeepsOnlyItsOwnBytes) {
    // The answer to GET: 19 bytes of link frame and 10 more in one carrier frame; its packet
    // is only as long as its length field says.
    card().file = {'7'};
    // The link frame is 5 bytes in front, a packet of 12 and 2 check bytes, 19 in all. With ten
    // more it still fits one carrier frame of 32.
    card().trailing_bytes = Bytes(10, 0x5A);
    ASSERT_EQ(read(), 1);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(buffer[0], '7');
}

TEST_F(MemoryCardTest, CardTestAndStatusReadTheirWord) {
    card().status = 0x1234;
    card().read_write_result = 0x0002;
    uint32_t result = 0;
    ASSERT_EQ(WGetMMCStatus(h, &result), 1);
    EXPECT_EQ(result, 0x1234u);
    EXPECT_EQ(sent_hex(), "05 02 07 84 02");
    ASSERT_EQ(WReadWriteMMCTest(h, &result), 1);
    EXPECT_EQ(result, 2u);

    struct Case {
        // The first answer has the wrong second byte, 01 where 02 was asked for. The second stops
        // after one byte of the result word. Neither may change result.
        Bytes answer;
    } wrong[] = {{{0x84, 0x01, 0x34, 0x12}}, {{0x84, 0x02, 0x34}}};
    for (const Case &c : wrong) {
        SCOPED_TRACE(hex(c.answer));
        phone->script(0x05, 0x84, {sim::Frame{0x05, c.answer}});
        result = 7;
        EXPECT_EQ(WGetMMCStatus(h, &result), 0);
        EXPECT_EQ(result, 7u);
    }
    phone->silent = true;
    EXPECT_EQ(WReadWriteMMCTest(h, &result), 0);
    // With a silent phone the error comes from the read underneath, not from the card call itself.
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComRead, err::no_header));
}

} // namespace
} // namespace qvx::testing
