// The phone's memory card as the PC reaches it: an OBEX file service behind a small link
// layer in type-0x16 frames, and the card test and status requests (type 0x05, 0x84).
// Tests reach it as phone.state<qvx::sim::MemoryCardModel>().
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvx::sim {

struct MemoryCardModel {
    static constexpr uint8_t carrier_type = 0x16;

    std::string file_name = "version.txt";
    std::vector<uint8_t> file;
    // The phone puts the whole file in the first Body; set this to send only that many
    // bytes there and the rest in the End of Body of the second answer.
    std::optional<size_t> first_body;

    uint16_t read_write_result = 0x0000; // 0x84 0x01
    uint16_t status = 0x0001;            // 0x84 0x02

    // Answers a request packet in place of the file service when it returns a packet (a
    // malformed answer on cue); the phone still frames and sequences it.
    std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t> &)> answer_instead;
    // Bytes every answer carries after its check bytes, in its last carrier frame.
    std::vector<uint8_t> trailing_bytes;

    // ---- The link layer ----
    // The phone acknowledges none of the PC's next this many link frames.
    int withhold_acknowledgments = 0;
    // Link frames from the PC: every one received whole, the ones whose check bytes were
    // wrong, the ones acknowledged, and the PC's acknowledgments of the phone's own.
    std::vector<std::vector<uint8_t>> link_frames;
    int bad_check_bytes = 0;
    int acknowledged = 0;
    int pc_acknowledgments = 0;
    // OBEX requests served, by opcode, in order.
    std::vector<uint8_t> requests;
    bool connected = false;

    // The frame being collected, and the sequence byte of the last one taken.
    std::vector<uint8_t> collecting;
    size_t collect_total = 0;
    std::optional<uint8_t> last_sequence;
    uint32_t phone_counter = 0; // the phone's own sequencing
    bool phone_first = true;
    bool get_pending = false;   // the first GET answered with Continue
    // The phone's last answer, sent again with the acknowledgment of a repeated request
    // until the PC acknowledges it.
    std::vector<uint8_t> last_answer;
    bool answer_acknowledged = true;
};

} // namespace qvx::sim
