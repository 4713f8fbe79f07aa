// The keypad services of the phone's service software (type 0x05).
#include "sim/services/ui_tests/keypad_model.h"

#include "sim/phone.h"

#include <algorithm>

namespace qvx::sim {
namespace {

constexpr uint8_t service_type = 0x05;
constexpr uint8_t redirect = 0x0A, restore = 0x0B, press = 0x06, key_report = 0x0C;
constexpr uint8_t z9_keys = 0x89, slider_interrupt = 0x79, slider_state = 0x80;
constexpr size_t frame_capacity = 32;

// Frames that follow an answer just sent with reply(), in order.
void send_after_answer(Phone &phone, uint8_t type, std::vector<std::vector<uint8_t>> frames) {
    if (frames.empty()) return;
    phone.later(phone.turnaround, [&phone, type, frames = std::move(frames)] {
        for (const auto &data : frames) phone.send_frame(type, data);
    });
}

// The scan report: its first part in the answer behind 0x89, the rest in full frames of
// the continuation type, the last one as long as what is left.
void send_scan_report(Phone &phone, const KeypadModel &keys) {
    const auto &report = keys.scan_report;
    const size_t first = std::min(report.size(), frame_capacity - 1);
    std::vector<uint8_t> answer{z9_keys};
    answer.insert(answer.end(), report.begin(), report.begin() + static_cast<std::ptrdiff_t>(first));
    phone.reply(service_type, answer);
    // A first frame that is not full ends the report; the others follow the answer.
    std::vector<std::vector<uint8_t>> rest;
    for (size_t at = first; first == frame_capacity - 1 && at < report.size(); at += frame_capacity) {
        const size_t n = std::min(frame_capacity, report.size() - at);
        rest.emplace_back(report.begin() + static_cast<std::ptrdiff_t>(at),
                          report.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    send_after_answer(phone, keys.continuation_type, std::move(rest));
}

} // namespace

void KeypadModel::report(Phone &phone, uint8_t key_byte) {
    phone.reply(service_type, {key_report, key_byte});
}

QVX_SIM_SERVICE(keypad_service) {
    phone.serve(service_type, redirect, [](Phone &p, const Frame &) {
        p.state<KeypadModel>().redirected = true;
        p.reply(service_type, {redirect});
    });
    phone.serve(service_type, restore, [](Phone &p, const Frame &) {
        p.state<KeypadModel>().redirected = false;
        p.reply(service_type, {restore});
    });
    phone.serve(service_type, press, [](Phone &p, const Frame &request) {
        if (request.data.size() < 2) return;
        p.state<KeypadModel>().pressed.push_back(request.data[1]);
        p.reply(service_type, {press});
    });
    // Only the phones that report when asked answer a request; the others send 0x0C frames
    // by themselves (KeypadModel::report).
    phone.serve(service_type, key_report, [](Phone &p, const Frame &) {
        auto &asked = p.state<KeypadModel>().asked_reports;
        if (asked.empty()) return;
        p.reply(service_type, asked.front());
        asked.pop_front();
    });
    phone.serve(service_type, z9_keys, [](Phone &p, const Frame &) {
        auto &keys = p.state<KeypadModel>();
        switch (keys.z9_request) {
        case KeypadModel::Z9Request::key_test:
            p.reply(service_type, {z9_keys, keys.tested_code, keys.test_status});
            break;
        case KeypadModel::Z9Request::scan_start:
            keys.scanning = true;
            keys.scan_report.clear();
            p.reply(service_type, {z9_keys});
            send_after_answer(p, service_type, keys.frames_after_start);
            break;
        case KeypadModel::Z9Request::scan_stop:
            keys.scanning = false;
            send_scan_report(p, keys);
            keys.scan_report.clear();
            break;
        }
    });
    // The interrupt state of a slider key: written, not answered.
    phone.serve(service_type, slider_interrupt, [](Phone &p, const Frame &request) {
        if (request.data.size() < 3) return;
        p.state<KeypadModel>().slider_interrupts.emplace_back(request.data[1], request.data[2]);
    });
    phone.serve(service_type, slider_state, [](Phone &p, const Frame &) {
        std::vector<uint8_t> answer{slider_state};
        const auto &state = p.state<KeypadModel>().slider_state;
        answer.insert(answer.end(), state.begin(), state.end());
        p.reply(service_type, answer);
    });
}

} // namespace qvx::sim
