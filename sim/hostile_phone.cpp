/*
 * Answers requests from a byte script: a handler installed for all 256 frame types takes the next
 * script bytes and turns them into raw bursts, normal answers or built frames. The handlers share
 * one read position, so what a request gets depends on how much the earlier ones used up.
 */
#include "sim/hostile_phone.h"

#include <memory>

namespace qvx::sim {
namespace {

struct Script {
    std::vector<uint8_t> bytes;
    size_t position = 0;

    bool empty() const { return position >= bytes.size(); }
    // Past the end this yields zeros, so an answer begun with too few bytes left is padded out
    // rather than cut short.
    uint8_t next() { return position < bytes.size() ? bytes[position++] : 0; }
};

void answer(Phone &phone, Script &script, const Frame &request) {
    if (script.empty()) return;
    const uint8_t control = script.next();
    if (control & 0x04) {
        const size_t n = script.next();
        std::vector<uint8_t> raw;
        for (size_t i = 0; i < n && !script.empty(); ++i) raw.push_back(script.next());
        phone.send_raw_after(phone.turnaround, std::move(raw));
    }
    if (control & 0x08) phone.serve_normally(request);
    for (int frame = 0; frame < (control & 0x03); ++frame) {
        const uint8_t shape = script.next();
        const uint8_t type = (shape & 0x01) ? request.type : script.next();
        uint8_t length = script.next();
        // Modulo 33 gives 0 to 32: a script byte of 40 becomes 7.
        if (shape & 0x02) length = static_cast<uint8_t>(length % 33);
        std::vector<uint8_t> data;
        if ((shape & 0x04) && !request.data.empty()) data.push_back(request.command());
        if (shape & 0x08)
            for (size_t i = 1; i < request.data.size() && data.size() < length; ++i)
                data.push_back(request.data[i]);
        while (data.size() < length) data.push_back(script.next());
        // The echoed command byte goes in even when length is 0; the resize cuts it off again, so
        // length and data agree.
        data.resize(length);
        if (shape & 0x10) {
            // The frame as it would go, with its check byte turned.
            std::vector<uint8_t> bytes = {type, length, static_cast<uint8_t>(~(type ^ length))};
            bytes.insert(bytes.end(), data.begin(), data.end());
            phone.send_raw_after(phone.turnaround, std::move(bytes));
        } else {
            phone.reply(type, data);
        }
    }
}

} // namespace

void turn_hostile(Phone &phone, std::vector<uint8_t> bytes) {
    auto script = std::make_shared<Script>(Script{std::move(bytes)});
    for (int type = 0; type < 256; ++type)
        phone.override_answer(static_cast<uint8_t>(type), std::nullopt,
                              [script](Phone &p, const Frame &request) { answer(p, *script, request); });
}

} // namespace qvx::sim
