// The phone's keypad as the service software exposes it (type 0x05): redirection to the PC
// (0x0A, 0x0B), remote presses (0x06), key reports (0x0C) and, on the Z9, the key test and
// key scan behind 0x89. The phone speaks in key bytes only; which character a byte means is
// the application's business, so nothing here knows a key map.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace qvx::sim {

class Phone;

struct KeypadModel {
    // ---- State ----
    bool redirected = false;          // between 0x0A and 0x0B
    std::vector<uint8_t> pressed;     // every key byte a 0x06 request carried, in order

    // A key report (0x0C, key byte) the phone sends by itself, as on a real key press.
    static void report(Phone &phone, uint8_t key_byte);

    // Phones that report only when asked (the HT09) answer a 0x0C request with the next of
    // these answers, each the whole data of one frame (0x0C first); none queued, no answer.
    std::deque<std::vector<uint8_t>> asked_reports;

    // ---- The Z9's 0x89 ----
    // What the next 0x89 request is to the phone: the operator's key test, or the start or
    // the stop of a key scan.
    enum class Z9Request { key_test, scan_start, scan_stop };
    Z9Request z9_request = Z9Request::key_test;

    // Key test: the code of the key the operator pressed and the phone's status (1 or 2).
    uint8_t tested_code = 0x35;
    uint8_t test_status = 2;

    // Scan start: frames still in flight from before the scan that follow the answer (the
    // library drains them). Each entry is one frame's data on type 0x05.
    std::vector<std::vector<uint8_t>> frames_after_start;
    bool scanning = false;

    // Scan stop: the report, a stream of (key code, event) byte pairs recorded while the scan
    // ran. The answer carries its first 31 bytes after 0x89; the rest follows in frames of
    // up to 32 bytes of `continuation_type`.
    std::vector<uint8_t> scan_report;
    uint8_t continuation_type = 0x05;
    // A key change during a scan: appended to the report.
    void scan_event(uint8_t code, uint8_t event) {
        scan_report.push_back(code);
        scan_report.push_back(event);
    }

    // ---- Slider keys (0x79, 0x80) ----
    // The interrupt state the last 0x79 set for a key character.
    std::vector<std::pair<uint8_t, uint8_t>> slider_interrupts;
    // The 0x80 answer's data after the command byte (two flags on the phones that have them).
    std::vector<uint8_t> slider_state{0x01, 0x00};
};

} // namespace qvx::sim
