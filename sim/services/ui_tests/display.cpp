// The display services of the phone's service software (type 0x05).
#include "sim/services/ui_tests/display_model.h"

#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/memory/phone_memory.h"

#include <algorithm>

namespace qvx::sim {
namespace {

constexpr uint8_t service_type = 0x05;
constexpr uint8_t redirect = 0x0D, restore = 0x0E, buffer_address = 0x07, update = 0x08;
constexpr uint8_t event_report = 0x0F, set_contrast = 0x10, display_type = 0x14;
constexpr uint8_t switch_off = 0x40, active_display = 0xA2, state_or_trace = 0x09;
constexpr uint8_t own_pattern = 0x78, display_test = 0x8E;
// These are second bytes of a display_test request, not commands of their own.
constexpr uint8_t read_contrast = 0x05, ram_test = 0x04;

// Pixel 10 is bit 5 of the second byte after `at`. There is no range check here, so callers must
// keep x inside the line.
bool bit(const std::vector<uint8_t> &bytes, size_t at, uint16_t x) {
    return (bytes[at + x / 8] >> (7 - x % 8)) & 1;
}

// The panel takes the buffer's pixels inside the rectangle, and nothing outside it.
void show(Phone &phone, DisplayModel &display, const DisplayModel::Update &u) {
    const auto &memory = phone.state<PhoneMemory>();
    const size_t stride = display.bytes_per_line;
    // Geometry fields can be changed without set_geometry; this makes the panel large enough for
    // the indexing below. Added bytes start at zero.
    display.panel.resize(size_t{display.lines} * stride);
    for (uint32_t y = u.y; y < uint32_t{u.y} + u.height && y < display.lines; ++y) {
        const auto line = memory.read(display.buffer_address + static_cast<uint32_t>(y * stride), stride);
        for (uint32_t x = u.x; x < uint32_t{u.x} + u.width && x < display.width; ++x) {
            auto &byte = display.panel[y * stride + x / 8];
            // Only this pixel's bit may change, because its byte can also hold pixels outside the
            // rectangle. For x = 10 the mask is 0x20.
            const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
            byte = bit(line, 0, static_cast<uint16_t>(x)) ? static_cast<uint8_t>(byte | mask)
                                                          : static_cast<uint8_t>(byte & ~mask);
        }
    }
}

} // namespace

bool DisplayModel::pixel(uint16_t x, uint16_t y) const {
    // The width test matters even inside a line's bytes: 101 pixels take 13 bytes, or 104 bits,
    // and the last three are padding.
    if (x >= width || y >= lines) return false;
    return bit(panel, size_t{y} * bytes_per_line, x);
}

// Only sends the frame; no display state is read or changed, so a caller that wants both must set
// the state itself.
void DisplayModel::event(Phone &phone, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    phone.reply(service_type, {event_report, a, b, c, d});
}

QVX_SIM_SERVICE(display_service) {
    phone.serve(service_type, redirect, [](Phone &p, const Frame &) {
        // Only a flag: the update handler does not look at it and draws either way.
        p.state<DisplayModel>().redirected = true;
        p.reply(service_type, {redirect});
    });
    phone.serve(service_type, restore, [](Phone &p, const Frame &) {
        p.state<DisplayModel>().redirected = false;
        p.reply(service_type, {restore});
    });
    // The first step of drawing: this address tells where pixels go in phone memory, and an update
    // request then copies them to the panel.
    phone.serve(service_type, buffer_address, [](Phone &p, const Frame &) {
        std::vector<uint8_t> answer{buffer_address, 0, 0, 0, 0};
        put_u32(&answer[1], p.state<DisplayModel>().buffer_address);
        p.reply(service_type, answer);
    });
    phone.serve(service_type, update, [](Phone &p, const Frame &request) {
        // The command byte and four 16-bit words make nine bytes. A shorter request is neither
        // recorded nor answered.
        if (request.data.size() < 9) return;
        const DisplayModel::Update u{get_u16(&request.data[1]), get_u16(&request.data[3]),
                                     get_u16(&request.data[5]), get_u16(&request.data[7]),
                                     p.clock().now()};
        auto &display = p.state<DisplayModel>();
        // The rectangle is recorded as it was asked for, before show clips it, so an entry may
        // reach beyond the panel.
        display.updates.push_back(u);
        // Drawing comes before the reply, so the panel is already up to date when the answer is
        // made.
        show(p, display, u);
        p.reply(service_type, {update});
    });
    phone.serve(service_type, set_contrast, [](Phone &p, const Frame &request) {
        if (request.data.size() < 2) return;
        p.state<DisplayModel>().contrast = request.data[1];
        p.reply(service_type, {set_contrast});
    });
    // The second byte picks the test. An unknown one, or a RAM test without its four value bytes,
    // gets no answer.
    phone.serve(service_type, display_test, [](Phone &p, const Frame &request) {
        if (request.data.size() < 2) return;
        const auto &display = p.state<DisplayModel>();
        if (request.data[1] == read_contrast) {
            p.reply(service_type, {display_test, read_contrast, display.contrast});
        } else if (request.data[1] == ram_test && request.data.size() >= 6) {
            std::vector<uint8_t> answer{display_test, ram_test, 0, 0, 0, 0};
            // With rw_fault at 0 the value comes back unchanged; with 1, a sent 0x55 returns as
            // 0x54.
            put_u32(&answer[2], get_u32(&request.data[2]) ^ display.rw_fault);
            p.reply(service_type, answer);
        }
    });
    phone.serve(service_type, display_type, [](Phone &p, const Frame &) {
        p.reply(service_type, {display_type, p.state<DisplayModel>().type});
    });
    phone.serve(service_type, switch_off, [](Phone &p, const Frame &) {
        // Later updates still reach the panel, as show does not check this flag.
        p.state<DisplayModel>().switched_off = true;
        p.reply(service_type, {switch_off});
    });
    phone.serve(service_type, active_display, [](Phone &p, const Frame &request) {
        if (request.data.size() < 2) return;
        p.state<DisplayModel>().active_display = request.data[1];
        p.reply(service_type, {active_display});
    });
    // 0x09 alone asks for the layer-1 trace; with a byte behind it, it sets the display
    // state and is not answered.
    phone.serve(service_type, state_or_trace, [](Phone &p, const Frame &request) {
        auto &display = p.state<DisplayModel>();
        if (request.data.size() == 1) {
            // The answer grows with the trace: the default two zero bytes give three bytes in all,
            // and an empty trace leaves the command byte alone.
            std::vector<uint8_t> answer(1 + display.l1_trace.size());
            answer[0] = state_or_trace;
            std::copy(display.l1_trace.begin(), display.l1_trace.end(), answer.begin() + 1);
            p.reply(service_type, answer);
        } else {
            display.states.push_back(request.data[1]);
        }
    });
    // The phone draws one of its own patterns; the model only records which.
    phone.serve(service_type, own_pattern, [](Phone &p, const Frame &request) {
        if (request.data.size() < 2) return;
        p.state<DisplayModel>().generated_patterns.push_back(request.data[1]);
        // The pattern number goes back too, while set_contrast and active_display answer with the
        // command byte alone.
        p.reply(service_type, {own_pattern, request.data[1]});
    });
}

} // namespace qvx::sim
