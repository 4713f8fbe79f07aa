// The radio services of the phone's service software (type 0x05): tuning, the transmitter's
// settings and downloads, and the receiver's measurements. Every answer goes through
// answer() so that a test can cut all of them short at once.
#include "sim/services/rf/radio_model.h"

#include "core/bytes.h"
#include "sim/phone.h"
#include "sim/services/memory/phone_memory.h"

#include <algorithm>

namespace qvx::sim {

// Simulates the radio commands by recording each accepted request in the phone's RadioModel and
// answering from that model's configured values. Three functions register the handlers for tuning,
// transmitter and receiver. Downloads arrive as an address, so the PC must have put the data in
// PhoneMemory before sending the command; the handler copies it while serving the request.
// Measurements do not follow from the recorded settings. A request with the wrong length or form
// is neither recorded nor answered.
std::vector<uint16_t> RadioModel::RampDownload::points() const {
    // The division drops an odd last byte, so five bytes give two points.
    std::vector<uint16_t> result(bytes.size() / 2);
    for (size_t i = 0; i < result.size(); ++i) result[i] = get_u16(&bytes[2 * i]);
    return result;
}

namespace {

constexpr uint8_t service = 0x05;

// The firmware's band plan: channel ranges each band code accepts.
struct BandRange {
    uint16_t first, last;
};
struct BandPlan {
    BandRange ranges[2];
};
// The band code is the index, and both ends of a range are inclusive. {1, 0} is an empty range,
// since no channel is at least 1 and at most 0; it fills the second slot of bands with a single
// range.
constexpr BandPlan band_plan[8] = {
    {{{1, 124}, {1, 0}}},  {{{0, 124}, {975, 1024}}}, {{{0, 124}, {955, 1024}}},
    {{{512, 885}, {1, 0}}}, {{{512, 810}, {1, 0}}},   {{{259, 293}, {1, 0}}},
    {{{306, 340}, {1, 0}}}, {{{128, 251}, {1, 0}}},
};

// The check on the band comes first because the code is taken straight from the request and would
// otherwise index past the table. Band 1 accepts channel 0, band 0 does not.
bool band_has(uint8_t band, uint16_t channel) {
    if (band >= 8) return false;
    for (const BandRange &r : band_plan[band].ranges)
        if (channel >= r.first && channel <= r.last) return true;
    return false;
}

// The receiver takes gains from -40 to 80 dB, sent as gain + 40.
constexpr uint8_t highest_gain_byte = 120;

namespace verdict {
// These go out as the second byte of the 0x73 and 0x74 answers.
constexpr uint8_t tuned = 0x00;
constexpr uint8_t bad_lna = 0xFD;
constexpr uint8_t bad_gain = 0xFE;
constexpr uint8_t bad_band = 0xFF;
} // namespace verdict

RadioModel &radio(Phone &p) { return p.state<RadioModel>(); }

void answer(Phone &p, std::vector<uint8_t> data, Time after = 0) {
    // A configured length cuts a longer answer and pads a shorter one with zeros. It is applied
    // when the request is served, so a delayed answer keeps the length that was set then.
    if (const auto length = radio(p).answer_length) data.resize(*length, 0);
    if (after == 0) {
        p.reply(service, data);
        return;
    }
    p.later(after, [&p, data] { p.reply(service, data); });
}

// Puts each word low byte first: command 0x35 with the value 0x035A becomes 35 5A 03.
std::vector<uint8_t> words(uint8_t command, std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> data{command};
    for (uint16_t v : values) {
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
    }
    return data;
}

// The bytes the PC staged at `address`: as many as were allocated there, else a ramp's 64.
std::vector<uint8_t> staged(Phone &p, uint32_t address) {
    const auto &memory = p.state<PhoneMemory>();
    // The lookup matches only the exact start of an outstanding block, and its value is the size
    // asked for, not the rounded one. An address inside a block, or one already released, falls
    // back to 64 bytes.
    const auto it = memory.allocations().find(address);
    return memory.read(address, it != memory.allocations().end() ? it->second : 64u);
}

std::vector<uint16_t> words_at(const PhoneMemory &memory, uint32_t address, size_t count) {
    std::vector<uint16_t> result(count);
    for (size_t i = 0; i < count; ++i) result[i] = memory.read_u16(address + static_cast<uint32_t>(2 * i));
    return result;
}

// The two words of a power answer, by the family's way of counting.
std::array<uint16_t, 2> power_words(const RadioModel &r) {
    // The cast wraps negative sums into 16 bits. With an input level of -70, a zero of 928 gives
    // 858, while a zero of 0 gives 0xFFBA.
    const auto level = [&](int32_t zero) { return static_cast<uint16_t>(zero + r.input_level); };
    switch (r.family) {
    case RadioModel::Family::standard: return {level(928), r.second_word};
    case RadioModel::Family::d27x: return {level(781), r.second_word};
    // Here the second word is itself the zero point, so the input level is the difference between
    // the two words.
    case RadioModel::Family::j68: return {level(r.second_word), r.second_word};
    case RadioModel::Family::g74: return {level(0), r.second_word};
    }
    return {0, 0};
}

void serve_tuning(Phone &phone) {
    for (uint8_t command : {uint8_t{0x31}, uint8_t{0x32}}) {
        // The command is captured by value because the loop variable no longer exists when a
        // request arrives.
        phone.serve(service, command, [command](Phone &p, const Frame &request) {
            if (request.data.size() != 5 || request.data[4] != 0x01) return;
            radio(p).channels.push_back({command, get_u16(&request.data[1]), request.data[3]});
            answer(p, {command});
        });
    }
    for (uint8_t command : {uint8_t{0x73}, uint8_t{0x74}}) {
        phone.serve(service, command, [command](Phone &p, const Frame &request) {
            if (request.data.size() != 7 || request.data[6] != 0x01) return;
            RadioModel::BandChannel tuning{command, request.data[1], get_u16(&request.data[2]),
                                           request.data[4], request.data[5], verdict::tuned};
            // The first failing check decides the verdict: a wrong channel together with a bad LNA
            // value reports only bad_band. Gain byte 120 still passes, 121 does not.
            if (!band_has(tuning.band, tuning.channel)) tuning.verdict = verdict::bad_band;
            else if (tuning.lna > 1) tuning.verdict = verdict::bad_lna;
            else if (tuning.gain_byte > highest_gain_byte) tuning.verdict = verdict::bad_gain;
            // Refused tunings are recorded too, with their verdict, so the last entry is not
            // necessarily a tuning that was accepted.
            radio(p).band_channels.push_back(tuning);
            answer(p, {command, tuning.verdict});
        });
    }
    // The broadcast channel: acknowledged, although the PC does not wait for it.
    phone.serve(service, 0x98, [](Phone &p, const Frame &request) {
        if (request.data.size() != 4) return;
        radio(p).bcch = RadioModel::Bcch{get_u16(&request.data[1]), request.data[3]};
        answer(p, {0x98});
    });
    phone.serve(service, 0x99, [](Phone &p, const Frame &request) {
        if (request.data.size() != 1) return;
        radio(p).bcch.reset();
        // Counts each valid reset request, even when no broadcast channel was set.
        ++radio(p).bcch_resets;
        answer(p, {0x99});
    });
}

void serve_transmitter(Phone &phone) {
    phone.serve(service, 0x33, [](Phone &p, const Frame &request) {
        auto &r = radio(p);
        const auto &d = request.data;
        // The six-byte request has two meanings that its length cannot tell apart, so the model's
        // v28 flag decides: with it set, the request carries a kind that must be 2 and a word;
        // without it, bytes 1 to 4 are the address of a staged ramp. This test must therefore stay
        // ahead of the plain six-byte one.
        if (d.size() == 6 && d[5] == 0x01 && r.v28) {
            if (d[1] != 2) return;
            r.v28_ramps.push_back({2, d[2], 0, get_u16(&d[3]), {}, {}});
        } else if (d.size() == 6 && d[5] == 0x01) {
            const uint32_t address = get_u32(&d[1]);
            r.ramps.push_back({address, staged(p, address)});
        } else if (d.size() == 11 && d[10] == 0x01 && r.v28 && d[1] <= 1) {
            const auto &memory = p.state<PhoneMemory>();
            const uint32_t address = get_u32(&d[6]);
            RadioModel::V28Ramp ramp{d[1], d[2], d[3], get_u16(&d[4]), {}, {}};
            ramp.values = words_at(memory, address, ramp.count);
            // The 16 shape words lie directly behind the ramp values. With a count of 100 the
            // values fill 200 bytes, so the shape starts at address + 200.
            ramp.shape = words_at(memory, address + 2u * ramp.count, 16);
            r.v28_ramps.push_back(std::move(ramp));
        } else {
            // Also reached by the eleven-byte form when v28 is off or its kind is above 1.
            return;
        }
        answer(p, {0x33});
    });
    phone.serve(service, 0x37, [](Phone &p, const Frame &request) {
        if (request.data.size() != 2) return;
        radio(p).pa_comps.push_back(request.data[1]);
        answer(p, {0x37});
    });
    // One command, three settings told apart by their length.
    phone.serve(service, 0x36, [](Phone &p, const Frame &request) {
        auto &r = radio(p);
        const auto &d = request.data;
        if (d.size() == 2) r.tx_pwms.push_back(d[1]);
        else if (d.size() == 3 && d[2] == 0x00) r.precharge_values.push_back(d[1]);
        else if (d.size() == 4) r.vela_pwms.push_back({get_u16(&d[1]), d[3]});
        else return;
        answer(p, {0x36});
    });
    phone.serve(service, 0x43, [](Phone &p, const Frame &request) {
        if (request.data.size() != 4 || request.data[3] != 0x01) return;
        radio(p).key_value_ramps.push_back(get_u16(&request.data[1]));
        answer(p, {0x43});
    });
    phone.serve(service, 0x44, [](Phone &p, const Frame &request) {
        if (request.data.size() != 4 || request.data[3] != 0x01) return;
        radio(p).tx_programming_words.push_back(get_u16(&request.data[1]));
        answer(p, {0x44});
    });
    phone.serve(service, 0x42, [](Phone &p, const Frame &request) {
        if (request.data.size() != 5) return;
        // Stores a copy of the staged bytes, so the PC may reuse or release the block afterwards
        // without changing the record.
        radio(p).timing_scenarios.push_back(staged(p, get_u32(&request.data[1])));
        answer(p, {0x42});
    });
    phone.serve(service, 0x9A, [](Phone &p, const Frame &request) {
        const auto &d = request.data;
        if (d.size() != 7 || d[6] != 0x01) return;
        const auto &numbers = radio(p).ramp_numbers;
        // The five request bytes together form the key. A combination that is not configured is
        // answered with the number 0 rather than with silence.
        const auto it = numbers.find({d[1], d[2], d[3], d[4], d[5]});
        answer(p, words(0x9A, {it == numbers.end() ? uint16_t{0} : it->second}));
    });
    phone.serve(service, 0x9B, [](Phone &p, const Frame &request) {
        if (request.data.size() != 3) return;
        auto &r = radio(p);
        r.condition_queries.push_back({request.data[1], request.data[2]});
        // Without a configured condition the answer is the bare command byte, so the PC sees an
        // acknowledgement that carries no value. The query is recorded in both cases.
        if (r.ramp_condition) answer(p, {0x9B, *r.ramp_condition});
        else answer(p, {0x9B});
    });
}

void serve_measurements(Phone &phone) {
    phone.serve(service, 0x35, [](Phone &p, const Frame &request) {
        if (request.data.size() != 3 || request.data[2] != 0x01) return;
        auto &r = radio(p);
        const uint8_t count = request.data[1];
        r.measurements.push_back({0x35, count});
        const auto w = power_words(r);
        // The words are computed when the request arrives, and only the sending waits. The delay
        // grows with the requested count; a count of 0 makes it zero, and answer() then replies
        // directly.
        answer(p, words(0x35, {w[0], w[1]}), r.time_per_count * count);
    });
    phone.serve(service, 0x94, [](Phone &p, const Frame &request) {
        if (request.data.size() != 3 || request.data[2] != 0x01) return;
        auto &r = radio(p);
        const uint8_t count = request.data[1];
        r.measurements.push_back({0x94, count});
        // Timed like the 0x35 measurement, but both words come straight from the model, with no
        // conversion by family.
        answer(p, words(0x94, {r.smiq[0], r.smiq[1]}), r.time_per_count * count);
    });
    phone.serve(service, 0x3C, [](Phone &p, const Frame &request) {
        if (request.data.size() != 1) return;
        answer(p, words(0x3C, {radio(p).rx_level}));
    });
    phone.serve(service, 0x4A, [](Phone &p, const Frame &request) {
        auto &r = radio(p);
        // The selector is only recorded; the same two mean words are answered whatever its value.
        if (request.data.size() == 3 && request.data[1] == 0x00) {
            r.iq_mean_selectors.push_back(request.data[2]);
            answer(p, words(0x4A, {r.iq_mean[0], r.iq_mean[1]}));
        } else if (request.data.size() == 2 && request.data[1] == 0x01) {
            // Starts with the command alone and appends the drift values in a loop, because
            // words() takes an initializer list and cannot be given a container. The byte order
            // matches that of words().
            std::vector<uint8_t> data = words(0x4A, {});
            for (uint16_t v : r.iq_drift) {
                data.push_back(static_cast<uint8_t>(v));
                data.push_back(static_cast<uint8_t>(v >> 8));
            }
            answer(p, data);
        }
    });
}

} // namespace
} // namespace qvx::sim

QVX_SIM_SERVICE(radio_service) {
    // The three functions register separate command bytes under the same type, so they do not
    // depend on the order of these calls.
    qvx::sim::serve_tuning(phone);
    qvx::sim::serve_transmitter(phone);
    qvx::sim::serve_measurements(phone);
}
