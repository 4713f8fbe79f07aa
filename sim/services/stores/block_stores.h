// The phone's two block stores, EELITE and EEFULL, and the store service on frame type 0x14
// that reaches them. Every request ends in a check byte (XOR of the bytes before it); the
// phone answers with the command code repeated and its results, or a status character, and
// its answer ends in a check byte of its own.
//
// Tests reach the model as phone.state<qvx::sim::stores::StoreModel>() to preload blocks,
// inspect what was written, and set the phone's moods (busy, slow collection, no space).
#pragma once

#include "sim/phone.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qvx::sim::stores {

constexpr uint8_t store_frame_type = 0x14;

// Status characters the phone answers with instead of the repeated code.
namespace status {
constexpr uint8_t done = '0';
constexpr uint8_t not_initialised = '1';
constexpr uint8_t no_such_block = '2';
constexpr uint8_t not_locked = '3';   // a piece or end without a begin
constexpr uint8_t other_block = '4';  // a piece or end for another block than the begun one
constexpr uint8_t no_space = '5';
constexpr uint8_t beyond_block = '6'; // outside the block's size
constexpr uint8_t in_use = '7';
constexpr uint8_t bad_check = ' ';    // the request's check byte was wrong
constexpr uint8_t busy = 'P';
} // namespace status

struct Block {
    uint8_t version = 0;
    std::vector<uint8_t> bytes; // its size is the block's size
    uint16_t size() const { return static_cast<uint16_t>(bytes.size()); }
};

struct BlockStore {
    std::map<uint16_t, Block> blocks;
    uint32_t capacity = 256 * 1024; // content bytes the data area holds
    bool initialised = true;
    // Blocks the phone's own software holds open: deleting or rewriting them answers "7".
    std::set<uint16_t> in_use;
    // The block between its begin and end request, if any.
    std::optional<uint16_t> locked;

    uint32_t used() const;
    uint32_t free_bytes() const { return capacity - used(); }
    uint16_t highest_id() const { return blocks.empty() ? 0 : blocks.rbegin()->first; }
    // Test convenience: a block with these bytes.
    void put(uint16_t id, uint8_t version, std::vector<uint8_t> bytes) {
        blocks[id] = Block{version, std::move(bytes)};
    }
};

struct StoreModel {
    BlockStore eelite;
    BlockStore eefull;

    // Requests that may be answered busy (begin block write, EEFULL part write) get this many
    // "P" answers, one every `busy_interval`, before their real answer.
    int busy_answers = 0;
    Time busy_interval = from_ms(1000);
    // How long a complete erase and a forced EEFULL garbage collection take.
    Time erase_time = from_ms(1500);
    Time collection_time = from_ms(2500);
    int collections = 0; // collections finished
    // Answers to instance invalidation carry the instance (newer software) or only the code.
    bool invalidation_supported = true;
    std::vector<uint8_t> invalidated; // instances, in order

    // On cue: requests with this code naming this block (their first parameter word) are
    // answered with this status character instead of being carried out.
    struct Refusal {
        uint8_t code = 0;
        uint16_t block = 0;
        uint8_t status = status::no_space;
    };
    std::optional<Refusal> refusal;

    // Counts of requests by command code, check byte right or wrong.
    std::map<uint8_t, int> requests;
};

// What a command handler returns: the results after the repeated code, or a status.
struct Outcome {
    std::optional<uint8_t> status;  // set: answer this status character alone
    std::vector<uint8_t> results;
    Time delay = 0;  // extra time the phone takes before answering
    static Outcome ok(std::vector<uint8_t> results = {}) { return {std::nullopt, std::move(results), 0}; }
    static Outcome fail(uint8_t status_character) { return {status_character, {}, 0}; }
};

// A command of the store service: gets the request's parameters (code and check byte
// stripped, the check byte already verified) and the model.
using Command = std::function<Outcome(Phone &, StoreModel &, const std::vector<uint8_t> &)>;

enum class MayBeBusy { no, yes };

// Registers a command on the store service's frame type. The customer-IMEI commands hook in
// here as well: they share the framing, the check bytes and the status answers.
void serve_command(Phone &phone, uint8_t code, MayBeBusy busy, Command command);

// An answer as the phone puts it in a frame: the bytes and their check byte.
std::vector<uint8_t> with_check_byte(std::vector<uint8_t> bytes);

} // namespace qvx::sim::stores
