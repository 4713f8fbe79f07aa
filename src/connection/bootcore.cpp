// The boot-core check: the dialogue with the phone's first-stage software after the boot
// ROM woke up, and the phone-software signature file it is checked against.
#include "core/bytes.h"
#include "platform/platform.h"
#include "qvx/qvx.h"
#include "transport/boundary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace qvx::connection {
namespace {

// ---- Packets on the wire -------------------------------------------------------------------

constexpr uint8_t preamble[35] = {0xA5, 0x5A, 0xA5, 0xA5, 0xE6, 0x58, 0xA5, 0x00, 0x7E,
                                  0xB6, 0x0D, 0xFF, 'N',  'O',  'R',  'V',  'A',  'N',
                                  'E',  ' ',  'B',  'O',  'O',  'T',  ' ',  'P',  'A',
                                  'R',  'A',  'M',  'E',  'T',  'E',  'R',  ':'};
constexpr uint8_t ack = 0x06, nak = 0x15, boot_answer = 0xA5;
constexpr uint32_t packet_answer_ms = 100;
constexpr uint32_t reply_byte_ms = 1000;
constexpr size_t max_parameters = 256;
constexpr size_t parameter_piece = 63;
constexpr size_t max_signatures = 16;

bool send(QvxHandle h, const uint8_t *bytes, size_t n) {
    return n == 0 || WComSendString(h, static_cast<uint8_t>(n), bytes) != 0;
}

// Length, preamble, command, payload, XOR check; answered by 0xA5 and a status byte.
bool send_boot_parameter(QvxHandle h, uint8_t command, const uint8_t *payload, size_t n,
                         uint8_t &status) {
    const auto check =
        static_cast<uint8_t>(xor_of(preamble, sizeof preamble) ^ command ^ xor_of(payload, n));
    uint8_t answer = 0;
    if (!WComPut(h, static_cast<uint8_t>(36 + n)) || !send(h, preamble, sizeof preamble) ||
        !WComPut(h, command) || !send(h, payload, n) || !WComPut(h, check))
        return false;
    if (!WComGetWithTimeOut(h, &answer, packet_answer_ms) || answer != boot_answer) return false;
    return WComGetWithTimeOut(h, &status, packet_answer_ms) != 0;
}

// FF FF FF, length, command, payload, check; answered by 0x06 within the time-out.
bool send_command(QvxHandle h, uint8_t command, const uint8_t *payload, size_t n, uint32_t ms) {
    static constexpr uint8_t sync[3] = {0xFF, 0xFF, 0xFF};
    const auto length = static_cast<uint8_t>(n + 1);
    const auto check = static_cast<uint8_t>(0xFF ^ length ^ command ^ xor_of(payload, n));
    uint8_t answer = 0;
    if (!send(h, sync, 3) || !WComPut(h, length) || !WComPut(h, command) ||
        !send(h, payload, n) || !WComPut(h, check))
        return false;
    return WComGetWithTimeOut(h, &answer, ms) && answer == ack;
}

// FF FF FF, length (at most `max`), the reply's bytes, check; the PC answers 0x06 or 0x15.
// Gives the reply's length, or nullopt when it is missing, bad or not the expected one.
std::optional<size_t> receive_reply(QvxHandle h, uint8_t expected, uint8_t *buffer, size_t max,
                                    uint32_t ms) {
    uint8_t b = 0;
    for (int i = 0; i < 3; ++i)
        if (!WComGetWithTimeOut(h, &b, ms) || b != 0xFF) return std::nullopt;
    uint8_t length = 0;
    if (!WComGetWithTimeOut(h, &length, ms) || length > max) return std::nullopt;
    for (size_t i = 0; i < length; ++i)
        if (!WComGetWithTimeOut(h, &buffer[i], ms)) return std::nullopt;
    uint8_t received = 0;
    if (!WComGetWithTimeOut(h, &received, ms)) return std::nullopt;
    const bool good = received == (0xFF ^ length ^ xor_of(buffer, length));
    WComPut(h, good ? ack : nak);
    if (!good || length == 0 || buffer[0] != expected) return std::nullopt;
    return length;
}

// ---- The signature file ------------------------------------------------------------------

constexpr char signature_marker[] = "Norvane Mobile Phones Signature File"; // + 0 in the file
constexpr char software_marker[] = "Norvane Mobile Phones Software\x1A";
constexpr char hash_marker[] = "EXT_SIGNATURE_HASH_AREA"; // + 0 in the file
constexpr uint8_t record_marker[3] = {0xFF, 0xFF, 0xFE};
constexpr uint8_t tag_header = 0x50, tag_data = 0x51, tag_end = 0x52, tag_records_end = 0x04;

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// The file is outside input: every read is bounded, every search ends at the end of file.
class SignatureFile {
  public:
    explicit SignatureFile(std::FILE *file) : file_(file) {}

    // Finds the first occurrence of the pattern at or after `start`; the position is then
    // right after the match.
    std::optional<long> find(long start, const uint8_t *pattern, size_t n) {
        if (n == 0 || std::fseek(file_, 0, SEEK_END) != 0) return std::nullopt;
        const long size = std::ftell(file_);
        if (start < 0 || start >= size || std::fseek(file_, start, SEEK_SET) != 0)
            return std::nullopt;
        // Knuth-Morris-Pratt, so that "FF FF FF FE" holds a match of "FF FF FE".
        std::vector<size_t> fallback(n, 0);
        for (size_t i = 1, k = 0; i < n; ++i) {
            while (k && pattern[i] != pattern[k]) k = fallback[k - 1];
            if (pattern[i] == pattern[k]) ++k;
            fallback[i] = k;
        }
        size_t matched = 0;
        for (int c; (c = std::getc(file_)) != EOF;) {
            const auto byte = static_cast<uint8_t>(c);
            while (matched && byte != pattern[matched]) matched = fallback[matched - 1];
            if (byte == pattern[matched]) ++matched;
            if (matched == n) return std::ftell(file_);
        }
        return std::nullopt;
    }
    std::optional<long> find(long start, const char *text, size_t n) {
        return find(start, reinterpret_cast<const uint8_t *>(text), n);
    }

    bool read(uint8_t *buffer, size_t n) { return std::fread(buffer, 1, n, file_) == n; }
    bool seek(long position) { return std::fseek(file_, position, SEEK_SET) == 0; }
    long position() { return std::ftell(file_); }

    // Reads the next record with the wanted tag: the first search starts right after the
    // software marker, later ones where the previous record ended.
    bool read_record(uint8_t wanted, std::vector<uint8_t> &data) {
        long start = 0;
        if (!software_start_) {
            auto after = find(0, software_marker, sizeof software_marker - 1);
            if (!after) return false;
            software_start_ = *after;
            start = *after;
        } else {
            start = position();
        }
        for (;;) {
            auto after_marker = find(start, record_marker, sizeof record_marker);
            if (!after_marker) return false;
            uint8_t head[2];
            if (!read(head, 2)) return false;
            const uint8_t length = head[0], tag = head[1];
            if (tag == wanted) {
                if (length == 0) return false;
                data.resize(length - 1u);
                uint8_t check = 0;
                if (!read(data.data(), data.size()) || !read(&check, 1)) return false;
                return check == (0xFE ^ length ^ tag ^ xor_of(data.data(), data.size()));
            }
            if (tag == tag_records_end) return false;
            start = *after_marker + 2 + length;
        }
    }

  private:
    std::FILE *file_;
    std::optional<long> software_start_;
};

bool read_parameters(SignatureFile &file, std::vector<uint8_t> &parameters) {
    std::vector<uint8_t> data;
    if (!file.read_record(tag_header, data) || data.size() < 2) return false;
    const size_t count = static_cast<size_t>(data[0]) << 8 | data[1];
    if (count > max_parameters) return false;
    parameters.clear();
    while (parameters.size() < count) {
        if (!file.read_record(tag_data, data)) return false;
        // A record with more bytes than the header promised disagrees with it: refuse the
        // file rather than guess which bytes are meant.
        if (data.size() > count - parameters.size()) return false;
        parameters.insert(parameters.end(), data.begin(), data.end());
    }
    return file.read_record(tag_end, data);
}

struct Signature {
    uint8_t identifier;
    uint32_t value;
};

// The list after the signature marker: 6-byte entries (identifier, value MSB first, skip
// count LE), ended by an entry whose first four bytes are zero; at most 16 groups are read.
bool read_signatures(SignatureFile &file, std::vector<Signature> &list) {
    auto start = file.find(0, reinterpret_cast<const uint8_t *>(signature_marker),
                           sizeof signature_marker);
    if (!start) return false;
    list.clear();
    for (size_t group = 0; group < max_signatures; ++group) {
        uint8_t entry[6];
        if (!file.read(entry, sizeof entry)) return false;
        if (entry[0] == 0 && entry[1] == 0 && entry[2] == 0 && entry[3] == 0)
            return !list.empty();
        list.push_back({entry[0], static_cast<uint32_t>(entry[1]) << 16 |
                                      static_cast<uint32_t>(entry[2]) << 8 | entry[3]});
        const long skip = entry[4] | entry[5] << 8;
        if (skip && !file.seek(file.position() + skip)) return false;
    }
    return false; // not ended within the 16 entries the table holds
}

} // namespace
} // namespace qvx::connection

using namespace qvx::connection;

extern "C" QVX_API void QVX_CALL CheckBootcoreStatus(QvxHandle handle, const char *file_name,
                                                     uint32_t *status) QVX_GUARD {
    uint32_t words[4] = {0, 0, 0, 0};
    auto finish = [&](uint32_t failure) {
        words[1] = failure;
        if (status) std::memcpy(status, words, sizeof words);
    };
    if (!WSendTriggerAndWaitForAck(handle)) return finish(1);

    uint8_t answer = 0;
    if (!send_boot_parameter(handle, 0x88, nullptr, 0, answer)) return finish(3);
    if (answer == boot_answer) {
        words[0] = 1;
        return finish(0);
    }
    if (answer == ack)
        words[0] = 2;
    else if (answer == nak)
        words[0] = 3;
    else
        return finish(2);

    uint32_t baud = 0;
    if (!WGetComConfiguration(handle, &baud)) return finish(4);
    const uint8_t speed[4] = {static_cast<uint8_t>(baud), static_cast<uint8_t>(baud >> 8),
                              static_cast<uint8_t>(baud >> 16), static_cast<uint8_t>(baud >> 24)};
    if (!send_boot_parameter(handle, 0x02, speed, 4, answer)) return finish(3);
    if (answer == nak) return finish(5);
    if (answer != ack) return finish(6);

    uint8_t reply[10] = {};
    if (!receive_reply(handle, 0x31, reply, 1, reply_byte_ms)) return finish(7);
    words[2] = 1;

    std::unique_ptr<std::FILE, FileCloser> opened(
        file_name ? qvx::platform::open_regular_file(file_name) : nullptr);
    if (!opened) return finish(9);
    SignatureFile file(opened.get());
    if (!file.find(0, signature_marker, sizeof signature_marker - 1)) return finish(10);

    std::vector<uint8_t> parameters;
    if (!read_parameters(file, parameters)) return finish(11);

    const uint8_t count[2] = {static_cast<uint8_t>(parameters.size()),
                              static_cast<uint8_t>(parameters.size() >> 8)};
    if (!send_command(handle, 0x94, count, 2, reply_byte_ms)) return finish(12);
    for (size_t offset = 0; offset < parameters.size(); offset += parameter_piece) {
        const size_t n = std::min(parameter_piece, parameters.size() - offset);
        if (!send_command(handle, 0x95, parameters.data() + offset, n, reply_byte_ms))
            return finish(12);
    }
    if (!send_command(handle, 0x96, nullptr, 0, reply_byte_ms)) return finish(12);

    uint8_t hash[6];
    if (!file.find(0, reinterpret_cast<const uint8_t *>(hash_marker), sizeof hash_marker) ||
        !file.read(hash, sizeof hash))
        return finish(13);
    const uint8_t hash_area[6] = {0x01, hash[0], hash[4], hash[5], hash[2], hash[3]};
    if (!send_command(handle, 0x60, hash_area, sizeof hash_area, reply_byte_ms)) return finish(14);

    // The identifier and its value are bytes 3 to 6: a shorter reply cannot carry them.
    auto length = receive_reply(handle, 0x61, reply, 10, reply_byte_ms);
    if (!length || *length < 7 || reply[1] != 2) return finish(15);
    const uint8_t identifier = reply[3];
    const uint32_t value = static_cast<uint32_t>(reply[4]) << 16 |
                           static_cast<uint32_t>(reply[5]) << 8 | reply[6];

    std::vector<Signature> list;
    if (read_signatures(file, list)) {
        for (const Signature &s : list) {
            if (s.identifier == identifier && s.value == value) {
                words[3] = 1;
                send_command(handle, 0xF0, nullptr, 0, reply_byte_ms);
                return finish(0);
            }
        }
    }
    return finish(16);
} QVX_GUARD_END_VOID
