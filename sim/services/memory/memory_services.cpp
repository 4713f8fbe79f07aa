// The phone's memory services: peeks (type 0x02, 0x02), pokes of blocks, bytes and words
// (0x01, 0x30, 0x31), flash-block writes (0x71), the address of the software information
// record (type 0x05, 0x3B) and the allocation service (type 0x07).
// Each answers with the command byte echoed; a request too short to carry its fields is
// not understood and gets no answer.
#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/memory/phone_memory.h"

#include <algorithm>

namespace {

using qvx::get_u16;
using qvx::get_u32;
using qvx::sim::Frame;
using qvx::sim::Phone;
using qvx::sim::PhoneMemory;

// The largest read that fits an answer frame: 32 data bytes minus the echoed command.
constexpr size_t max_read = 31;

// The data bytes of a block request (command, address (4), count (2), data), cut to what
// actually arrived.
size_t block_count(const Frame &request) {
    return std::min<size_t>(get_u16(&request.data[5]), request.data.size() - 7);
}

} // namespace

QVX_SIM_SERVICE(memory_service) {
    phone.serve(0x02, 0x02, [](Phone &p, const Frame &request) {
        if (request.data.size() < 7) return;
        const uint32_t address = get_u32(&request.data[1]);
        const size_t count = std::min<size_t>(get_u16(&request.data[5]), max_read);
        std::vector<uint8_t> answer{0x02};
        const auto bytes = p.state<PhoneMemory>().read(address, count);
        answer.insert(answer.end(), bytes.begin(), bytes.end());
        p.reply(0x02, answer);
    });
    phone.serve(0x02, 0x01, [](Phone &p, const Frame &request) {
        if (request.data.size() < 7) return;
        p.state<PhoneMemory>().store(get_u32(&request.data[1]), &request.data[7], block_count(request));
        p.reply(0x02, {0x01});
    });
    phone.serve(0x02, 0x30, [](Phone &p, const Frame &request) {
        if (request.data.size() < 6) return;
        p.state<PhoneMemory>().store(get_u32(&request.data[1]), &request.data[5], 1);
        p.reply(0x02, {0x30});
    });
    phone.serve(0x02, 0x31, [](Phone &p, const Frame &request) {
        if (request.data.size() < 7) return;
        p.state<PhoneMemory>().store(get_u32(&request.data[1]), &request.data[5], 2);
        p.reply(0x02, {0x31});
    });
    phone.serve(0x02, 0x71, [](Phone &p, const Frame &request) {
        if (request.data.size() < 7) return;
        auto &memory = p.state<PhoneMemory>();
        const uint32_t address = get_u32(&request.data[1]);
        const uint8_t *bytes = &request.data[7];
        const size_t count = block_count(request);
        if (memory.power_fails_during &&
            memory.flash_status_of(address, bytes, count) == qvx::sim::flash_status::written) {
            if (const auto torn = memory.power_fails_during(p, address, count)) {
                memory.program_flash_torn(address, bytes, count, *torn);
                return;
            }
        }
        const auto write = memory.program_flash(address, bytes, count);
        p.reply(0x02, {0x71, write.status});
        if (memory.after_flash_write) memory.after_flash_write(p, write);
    });

    phone.serve(0x05, 0x3B, [](Phone &p, const Frame &) {
        std::vector<uint8_t> answer{0x3B, 0, 0, 0, 0};
        qvx::put_u32(&answer[1], p.state<PhoneMemory>().software_record);
        p.reply(0x05, answer);
    });

    phone.serve(0x07, 0x01, [](Phone &p, const Frame &request) {
        if (request.data.size() < 3) return;
        const uint32_t address = p.state<PhoneMemory>().allocate(get_u16(&request.data[1]));
        std::vector<uint8_t> answer{0x01, 0, 0, 0, 0};
        qvx::put_u32(&answer[1], address);
        p.reply(0x07, answer);
    });
    phone.serve(0x07, 0x02, [](Phone &p, const Frame &request) {
        if (request.data.size() < 5) return;
        p.state<PhoneMemory>().release(get_u32(&request.data[1]));
        p.reply(0x07, {0x02});
    });
    phone.serve(0x07, 0x28, [](Phone &p, const Frame &request) {
        if (request.data.size() < 3) return;
        p.state<PhoneMemory>().redirects.push_back({request.data[1], request.data[2]});
        p.reply(0x07, {0x28});
    });
}
