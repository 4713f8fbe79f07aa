// The phone's answers about its versions and hardware: service commands of type 0x05, the
// information service (type 0x0E) and the flash file system's information (type 0x23).
// Hardware version 12 (0x82 12) is answered beside the data field, which shares its command.
// Every answer echoes the command byte; a request too short for its fields is not
// understood and gets no answer.
#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/info/info_model.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qvx::sim::Frame;
using qvx::sim::Phone;
using qvx::sim::info::Identity;

constexpr uint8_t service = 0x05;
constexpr uint8_t information = 0x0E;
constexpr uint8_t flash_file_system = 0x23;
// Counts every data byte of an answer, the echoed command included. One header byte leaves room
// for 31 more, two leave room for 30.
constexpr size_t frame_data = 32;
// Two header bytes and 15 identifiers of two bytes make 32, exactly frame_data. A larger number
// would overrun the frame, because the list answer has no other length check.
constexpr size_t entries_per_answer = 15;

// Hands out the phone's own record by reference, so what one command changes, such as the list
// cursor or a property written by 0x29, is there for the next request.
Identity &identity(Phone &p) { return p.state<Identity>(); }

// Low byte first: 0x0024 goes out as 24 00.
void append_u16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void append_u32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Text bytes behind the header, as many as one frame holds.
void append_text(std::vector<uint8_t> &out, const std::string &text) {
    for (char c : text) {
        // The limit counts what is already in the buffer, so the header must be in place before
        // the text. The test is for equality, so a buffer must not come in with more than 32
        // bytes.
        if (out.size() == frame_data) break;
        out.push_back(static_cast<uint8_t>(c));
    }
}
// A field of fixed width: the text, zero-filled.
void append_field(std::vector<uint8_t> &out, const std::string &text, size_t width) {
    // A text longer than the width is cut without notice. The frame limit is not checked here, so
    // the caller must choose widths that fit.
    for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// A software version text: one frame, or a full frame of 30 text bytes and the rest in the
// next frame.
void answer_software_version(Phone &p, uint8_t index) {
    const auto it = identity(p).software_versions.find(index);
    // An index without a text is still answered, with the command and index alone.
    const std::string text = it == identity(p).software_versions.end() ? std::string() : it->second;
    std::vector<uint8_t> first{0x83, index};
    append_text(first, text);
    p.reply(service, first);
    // A text of exactly 30 characters fits behind the two header bytes and gets no second frame.
    if (text.size() > frame_data - 2) {
        std::vector<uint8_t> rest;
        // The continuation carries no command or index, so the receiver has to take it as
        // belonging to the frame before. A 45-character text goes out as 30 and 15 characters;
        // anything past 62 characters is dropped.
        append_text(rest, text.substr(frame_data - 2));
        p.reply(service, rest);
    }
}

// The information element list from the cursor: count, then the identifiers.
void answer_element_list(Phone &p, uint16_t start) {
    Identity &m = identity(p);
    const auto &elements = m.information_elements;
    // Starts over on a new start identifier, and also once the list is used up. With 20 elements
    // and start 0, the answers hold 15, then 5, then the first 15 again. Before the first request
    // list_start is empty, which differs from any start, 0 included.
    if (m.list_start != start || m.list_cursor >= elements.size()) {
        m.list_start = start;
        m.list_cursor = 0;
        // Start 0 means the top of the list and is not looked up as an identifier.
        if (start != 0) {
            auto at = std::find_if(elements.begin(), elements.end(),
                                   [start](const auto &e) { return e.identifier == start; });
            // The named element itself is left out, since the cursor goes one behind it. An
            // unknown identifier puts the cursor at the end, which gives an answer with count 0.
            m.list_cursor = at == elements.end() ? elements.size()
                                                 : static_cast<size_t>(at - elements.begin()) + 1;
        }
    }
    // The sizes are unsigned, so the cursor is capped at the list size before subtracting;
    // otherwise the difference could wrap to a huge count.
    const size_t k = std::min(entries_per_answer, elements.size() - std::min(m.list_cursor, elements.size()));
    std::vector<uint8_t> answer{0x0B, static_cast<uint8_t>(k)};
    for (size_t i = 0; i < k; ++i) append_u16(answer, elements[m.list_cursor + i].identifier);
    // Moves on by what was really sent, so the next request with the same start goes on from
    // there.
    m.list_cursor += k;
    p.reply(information, answer);
}

// Looks up one element's value. If an identifier occurs twice, the first in the phone's order
// counts.
void answer_single_element(Phone &p, uint16_t identifier) {
    const auto &elements = identity(p).information_elements;
    auto at = std::find_if(elements.begin(), elements.end(),
                           [identifier](const auto &e) { return e.identifier == identifier; });
    // The count tells the two cases apart: 1 and the value, or 0 and nothing more. The identifier
    // is not repeated in the answer.
    std::vector<uint8_t> answer{0x0B, static_cast<uint8_t>(at == elements.end() ? 0 : 1)};
    if (at != elements.end()) append_u16(answer, at->value);
    p.reply(information, answer);
}

} // namespace

QVX_SIM_SERVICE(hardware_info_service) {
    phone.serve(service, 0x21, [](Phone &p, const Frame &) {
        std::vector<uint8_t> answer{0x21};
        append_u16(answer, identity(p).hardware_identification);
        p.reply(service, answer);
    });
    phone.serve(service, 0x24, [](Phone &p, const Frame &r) {
        // Byte 0 is the command itself, so a selector needs at least two bytes.
        if (r.data.size() < 2) return;
        const auto &info = identity(p).hardware_info;
        const auto it = info.find(r.data[1]);
        // An unknown selector reads as 0, the same as one stored with value 0.
        p.reply(service, {0x24, r.data[1], it == info.end() ? uint8_t{0} : it->second});
    });
    phone.serve(service, 0x25, [](Phone &p, const Frame &r) {
        if (r.data.size() < 2) return;
        std::vector<uint8_t> answer{0x25, r.data[1]};
        const auto &data = identity(p).hardware_data;
        // An unknown selector is answered with the two echoed bytes only. Stored data is cut to 30
        // bytes so that the answer stays within one frame.
        if (auto it = data.find(r.data[1]); it != data.end())
            answer.insert(answer.end(), it->second.begin(),
                          it->second.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(it->second.size(), frame_data - 2)));
        p.reply(service, answer);
    });
    phone.serve(service, 0x8D, [](Phone &p, const Frame &r) {
        if (r.data.size() < 2 || r.data[1] != 0x02) return;
        std::vector<uint8_t> answer{0x8D, 0x02};
        append_u32(answer, identity(p).hardware_version_9);
        p.reply(service, answer);
    });
    phone.serve(service, 0x83, [](Phone &p, const Frame &r) {
        if (r.data.size() < 2) return;
        answer_software_version(p, r.data[1]);
    });
    phone.serve(service, 0x95, [](Phone &p, const Frame &) {
        std::vector<uint8_t> answer{0x95};
        append_text(answer, identity(p).version_label);
        p.reply(service, answer);
    });
    phone.serve(service, 0x28, [](Phone &p, const Frame &r) {
        if (r.data.size() < 2) return;
        std::vector<uint8_t> answer{0x28, r.data[1]};
        const auto &props = identity(p).hw_properties;
        // A known property makes the answer seven bytes long, an unknown one leaves it at two.
        if (auto it = props.find(r.data[1]); it != props.end())
            answer.insert(answer.end(), it->second.begin(), it->second.end());
        p.reply(service, answer);
    });
    phone.serve(service, 0x29, [](Phone &p, const Frame &r) {
        // Command, selector and five value bytes. The check must come before the lookup below,
        // which creates a missing entry; a short request would otherwise leave a zeroed property
        // behind.
        if (r.data.size() < 7) return;
        auto &value = identity(p).hw_properties[r.data[1]];
        std::copy(r.data.begin() + 2, r.data.begin() + 7, value.begin());
        p.reply(service, {0x29, r.data[1]});
    });
    phone.serve(service, 0x88, [](Phone &p, const Frame &r) {
        if (r.data.size() < 2) return;
        const Identity &m = identity(p);
        // Sub-commands other than 0x02 and 0x03 get no answer.
        if (r.data[1] == 0x02) {
            std::vector<uint8_t> answer{0x88, 0x02};
            answer.insert(answer.end(), m.battery_id.begin(), m.battery_id.end());
            p.reply(service, answer);
        } else if (r.data[1] == 0x03) {
            std::vector<uint8_t> answer{0x88, 0x03};
            append_u16(answer, m.battery_pin_status);
            p.reply(service, answer);
        }
    });
    phone.serve(service, 0x70, [](Phone &p, const Frame &) {
        Identity &m = identity(p);
        // Both counters go back to zero together, so a 0x71 that follows reads four zero bytes.
        // The number of resets is kept apart and only grows here.
        m.bler_first = m.bler_second = 0;
        ++m.bler_resets;
        p.reply(service, {0x70});
    });
    phone.serve(service, 0x71, [](Phone &p, const Frame &) {
        std::vector<uint8_t> answer{0x71};
        append_u16(answer, identity(p).bler_first);
        append_u16(answer, identity(p).bler_second);
        p.reply(service, answer);
    });
}

QVX_SIM_SERVICE(information_service) {
    phone.serve(information, 0x03, [](Phone &p, const Frame &) {
        p.reply(information, {0x03, identity(p).software_version_1});
    });
    phone.serve(information, 0x08, [](Phone &p, const Frame &) {
        std::vector<uint8_t> answer{0x08};
        // Both fields have a fixed width, so the time starts at byte 9 however short the date is.
        append_field(answer, identity(p).build_date, 8);
        append_field(answer, identity(p).build_time, 8);
        p.reply(information, answer);
    });
    phone.serve(information, 0x09, [](Phone &p, const Frame &) {
        std::vector<uint8_t> answer{0x09};
        append_text(answer, identity(p).info_text_9);
        p.reply(information, answer);
    });
    phone.serve(information, 0x07, [](Phone &p, const Frame &) {
        std::vector<uint8_t> answer{0x07};
        append_text(answer, identity(p).info_text_7);
        p.reply(information, answer);
    });
    // The IMEI: a status byte, the 15 characters and a zero.
    phone.serve(information, 0x0A, [](Phone &p, const Frame &) {
        std::vector<uint8_t> answer{0x0A, identity(p).imei_status};
        // The closing zero comes from the padding: the width is 16 and a 15-character IMEI leaves
        // one byte over. The answer is 18 bytes long.
        append_field(answer, identity(p).imei, 16);
        p.reply(information, answer);
    });
    phone.serve(information, 0x0B, [](Phone &p, const Frame &r) {
        // Byte 1 picks the kind of request and bytes 2 and 3 hold the identifier, so reading it
        // needs four bytes.
        if (r.data.size() < 4) return;
        const uint16_t identifier = qvx::get_u16(&r.data[2]);
        // For 0x0F the identifier is where the list starts, for 0x00 it is the element whose value
        // is wanted. Other kinds get no answer.
        if (r.data[1] == 0x0F) answer_element_list(p, identifier);
        else if (r.data[1] == 0x00) answer_single_element(p, identifier);
    });
    phone.serve(information, 0x0C, [](Phone &p, const Frame &r) {
        // Keeps the request whole, command byte included and whatever its length, before
        // answering.
        identity(p).boot_pin_requests.push_back(r.data);
        p.reply(information, {0x0C, identity(p).boot_pin_status});
    });
    phone.serve(information, 0x10, [](Phone &p, const Frame &r) {
        if (r.data.size() < 2) return;
        std::vector<uint8_t> answer{0x10, r.data[1]};
        const auto &texts = identity(p).pci_versions;
        if (auto it = texts.find(r.data[1]); it != texts.end()) append_text(answer, it->second);
        p.reply(information, answer);
    });
}

QVX_SIM_SERVICE(flash_file_system_service) {
    phone.serve(flash_file_system, 0x05, [](Phone &p, const Frame &) {
        std::vector<uint8_t> answer{0x05};
        const auto &info = identity(p).ffs_info;
        // Only one byte is echoed here, so up to 31 information bytes fit; the rest is cut.
        answer.insert(answer.end(), info.begin(),
                      info.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(info.size(), frame_data - 1)));
        p.reply(flash_file_system, answer);
    });
}
