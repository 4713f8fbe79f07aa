// The phone's side of the application data area (type 0x02: 0x81, 0x82), the OTP and data
// fields, the board-to-board test and the direct EEPROM requests (type 0x05), and the console.
#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/info/info_model.h"
#include "sim/services/memory/app_data.h"

#include <algorithm>

namespace qvx::sim {

// The text starts behind the command and its 0x02, so the request handed over must hold at least
// those two bytes. With nothing after them the console stays as it is and the answer still goes
// out.
void console_request(Phone &phone, const Frame &request) {
    phone.state<ApplicationData>().console.append(request.data.begin() + 2, request.data.end());
    phone.reply(0x02, {0x80, 0x02});
}

} // namespace qvx::sim

namespace {

using qvx::get_u16;
using qvx::get_u32;
using qvx::sim::ApplicationData;
using qvx::sim::Frame;
using qvx::sim::Phone;
using qvx::sim::PhoneEeprom;

constexpr size_t max_read = 31; // the answer frame's 32 bytes minus the echoed command

std::vector<uint8_t> with_header(std::vector<uint8_t> header, const uint8_t *bytes, size_t n) {
    header.insert(header.end(), bytes, bytes + n);
    return header;
}

} // namespace

QVX_SIM_SERVICE(application_data_service) {
    phone.serve(0x02, 0x81, [](Phone &p, const Frame &request) {
        if (request.data.size() < 7) return;
        auto &area = p.state<ApplicationData>().area;
        const uint32_t address = get_u32(&request.data[1]);
        // A longer request is cut, not refused: asked for 40 bytes, the phone sends the first 31,
        // and the rest takes another request.
        const size_t count = std::min<size_t>(get_u16(&request.data[5]), max_read);
        std::vector<uint8_t> answer{0x81};
        for (size_t i = 0; i < count; ++i) answer.push_back(area.get(address + static_cast<uint32_t>(i)));
        p.reply(0x02, answer);
    });
    phone.serve(0x02, 0x82, [](Phone &p, const Frame &request) {
        if (request.data.size() < 7) return;
        auto &area = p.state<ApplicationData>().area;
        const uint32_t address = get_u32(&request.data[1]);
        // The size check above keeps the subtraction from wrapping below zero. A count beyond the
        // data that arrived is cut: 20 announced with 12 in the frame stores 12, and the answer is
        // the same as for a full write.
        const size_t count = std::min<size_t>(get_u16(&request.data[5]), request.data.size() - 7);
        for (size_t i = 0; i < count; ++i) area.set(address + static_cast<uint32_t>(i), request.data[7 + i]);
        p.reply(0x02, {0x82});
    });

    phone.serve(0x05, 0x75, [](Phone &p, const Frame &) {
        const auto &otp = p.state<ApplicationData>().t61_otp;
        p.reply(0x05, with_header({0x75}, otp.data(), std::min<size_t>(otp.size(), 31)));
    });
    phone.serve(0x05, 0x76, [](Phone &p, const Frame &) {
        // The request's bytes are not stored: only the count moves, and 0x75 goes on answering the
        // same record.
        ++p.state<ApplicationData>().t61_otp_writes;
        p.reply(0x05, {0x76});
    });
    phone.serve(0x05, 0x8B, [](Phone &p, const Frame &request) {
        if (request.data.size() < 2) return;
        auto &otp = p.state<ApplicationData>().app_otp;
        if (request.data[1] == 0x01) {
            p.reply(0x05, with_header({0x8B, 0x01}, otp.data(), otp.size()));
        } else if (request.data[1] == 0x02) {
            // The AND keeps a cleared bit cleared: 0xF0 programmed with 0x3C becomes 0x30. Data
            // past the field's 16 bytes is dropped, and bytes the request does not reach keep
            // their value.
            for (size_t i = 0; i + 2 < request.data.size() && i < otp.size(); ++i)
                otp[i] = static_cast<uint8_t>(otp[i] & request.data[2 + i]);
            p.reply(0x05, {0x8B, 0x02});
        }
    });
    phone.serve(0x05, 0x82, [](Phone &p, const Frame &request) {
        if (request.data.size() < 2) return;
        auto &field = p.state<ApplicationData>().data_field;
        if (request.data[1] == 0x03) {
            p.reply(0x05, with_header({0x82, 0x03}, field.data(), field.size()));
        } else if (request.data[1] == 0x04) {
            // Clearing first removes the tail of a longer earlier text: 5 new bytes leave 15 zeros
            // behind them. Of more than 20 bytes only the first 20 are kept.
            field.fill(0x00);
            std::copy_n(request.data.begin() + 2, std::min(request.data.size() - 2, field.size()),
                        field.begin());
            p.reply(0x05, {0x82, 0x04});
        } else if (request.data[1] == 12) {
            // The same command tells a hardware version.
            const auto &version = p.state<qvx::sim::info::Identity>().hardware_version_12;
            // Two bytes are echoed here, so 30 remain of the frame's 32, one less than max_read.
            p.reply(0x05, with_header({0x82, 12}, version.data(), std::min<size_t>(version.size(), 30)));
        }
    });
    phone.serve(0x05, 0x8F, [](Phone &p, const Frame &request) {
        if (request.data.size() < 3) return;
        const auto &data = p.state<ApplicationData>();
        const uint8_t line = request.data[1], step = request.data[2];
        if (step == 0x01) {
            p.reply(0x05, {0x8F, line, step, data.board_to_board_ready});
        } else if (step == 0x02) {
            // find() adds no entry for an unlisted line, which operator[] would do; such a line
            // answers 0, connected. A step other than 0x01 and 0x02 gets no answer.
            auto it = data.board_to_board_results.find(line);
            p.reply(0x05, {0x8F, line, step, it == data.board_to_board_results.end() ? uint8_t{0} : it->second});
        }
    });

    phone.serve(0x05, 0x04, [](Phone &p, const Frame &request) {
        if (request.data.size() < 5) return;
        const auto &eeprom = p.state<PhoneEeprom>().bytes;
        const uint16_t address = get_u16(&request.data[1]);
        const size_t count = std::min<size_t>(get_u16(&request.data[3]), max_read);
        std::vector<uint8_t> answer{0x04};
        // The index wraps at the end of the 64 KiB: 4 bytes from 0xFFFE come from 0xFFFE, 0xFFFF,
        // 0x0000 and 0x0001. The sum is a size_t, so without the mask it would run past the
        // vector.
        for (size_t i = 0; i < count; ++i) answer.push_back(eeprom[(address + i) & 0xFFFF]);
        p.reply(0x05, answer);
    });
    phone.serve(0x05, 0x05, [](Phone &p, const Frame &request) {
        if (request.data.size() < 5) return;
        auto &eeprom = p.state<PhoneEeprom>().bytes;
        const uint16_t address = get_u16(&request.data[1]);
        // The data starts at byte 5, so a request of exactly five bytes writes nothing and is
        // still answered.
        const size_t count = std::min<size_t>(request.data[3], request.data.size() - 5);
        for (size_t i = 0; i < count; ++i) eeprom[(address + i) & 0xFFFF] = request.data[5 + i];
        p.reply(0x05, {0x05});
    });
}
