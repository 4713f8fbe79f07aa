// The phone's side of the block stores: one command handler per request, registered for
// both stores where the two share a command (EEFULL's code is EELITE's plus 0x10).
#include "sim/services/stores/block_stores.h"

#include <numeric>

namespace qvx::sim::stores {
namespace {

// Answers the block store requests of a simulated phone by changing or reading in-memory maps of
// blocks. serve_command wraps a handler: it checks the request's check byte, strips the framing,
// runs the handler and schedules the answer; the handlers see only parameters and report through
// an Outcome. A block is written by a begin, pieces and an end, tied together by the store's lock,
// while EEFULL can also patch an existing block without that sequence. Handlers change the model
// as the request arrives, so busy answers and delays postpone only what the PC hears.
constexpr size_t max_answer = 32;

// Low byte first: 34 12 gives 0x1234. There is no bounds check, so handlers test the parameter
// length before calling it.
uint16_t word_at(const std::vector<uint8_t> &p, size_t i) {
    return static_cast<uint16_t>(p[i] | (p[i + 1] << 8));
}
void append_word(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void append_long(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A request the phone cannot make sense of is treated as one garbled on the way.
Outcome malformed() { return Outcome::fail(status::bad_check); }

using StoreOf = BlockStore &(*)(StoreModel &);
// These two let serve_both pick a store by function pointer; the store itself is looked up in the
// model passed with each request.
BlockStore &eelite_of(StoreModel &m) { return m.eelite; }
BlockStore &eefull_of(StoreModel &m) { return m.eefull; }

// ---- Commands both stores have --------------------------------------------------------

Outcome begin_write(BlockStore &store, const std::vector<uint8_t> &p) {
    // Two bytes of id, two of size and one of version.
    if (p.size() != 5) return malformed();
    if (!store.initialised) return Outcome::fail(status::not_initialised);
    const uint16_t id = word_at(p, 0), size = word_at(p, 2);
    if (store.in_use.count(id)) return Outcome::fail(status::in_use);
    auto old = store.blocks.find(id);
    // Rewriting a block frees its old bytes, so they are taken off before the capacity test. With
    // 262144 bytes of capacity, 262000 used and an old block of 200, a new size of 300 gives
    // 262100 and fits. The old block is part of used(), so the subtraction cannot go below zero.
    const uint32_t reclaimed = old == store.blocks.end() ? 0u : old->second.size();
    if (store.used() - reclaimed + size > store.capacity) return Outcome::fail(status::no_space);
    // Until its pieces arrive the block reads as the erased flash it lies in.
    store.blocks[id] = Block{p[4], std::vector<uint8_t>(size, 0xFF)};
    // Set only after the checks have passed, so a refused begin leaves both the old contents and
    // the earlier lock alone. A successful begin moves the lock here even if another block held
    // it.
    store.locked = id;
    return Outcome::ok();
}

// A piece or the end must belong to the block that was begun.
std::optional<uint8_t> lock_problem(const BlockStore &store, uint16_t id) {
    // Must come before the comparison, which dereferences the optional.
    if (!store.locked) return status::not_locked;
    if (*store.locked != id) return status::other_block;
    return std::nullopt;
}

Outcome write_piece(BlockStore &store, const std::vector<uint8_t> &p) {
    // Id and offset take four bytes, leaving up to 20 for data. A piece with no data is accepted
    // and changes nothing.
    if (p.size() < 4 || p.size() > 4 + 20) return malformed();
    if (!store.initialised) return Outcome::fail(status::not_initialised);
    const uint16_t id = word_at(p, 0), offset = word_at(p, 2);
    if (auto problem = lock_problem(store, id)) return Outcome::fail(*problem);
    auto it = store.blocks.find(id);
    // Deleting the locked block or erasing the store also drops the lock, so this guards against a
    // block map changed outside these handlers.
    if (it == store.blocks.end()) return Outcome::fail(status::no_such_block);
    const size_t count = p.size() - 4;
    // The sum is computed as size_t, so a high offset cannot wrap round; the copy below relies on
    // this test to stay inside the block, whose size never grows here.
    if (offset + count > it->second.size()) return Outcome::fail(status::beyond_block);
    std::copy(p.begin() + 4, p.end(), it->second.bytes.begin() + offset);
    return Outcome::ok();
}

Outcome end_write(BlockStore &store, const std::vector<uint8_t> &p) {
    if (p.size() != 2) return malformed();
    if (!store.initialised) return Outcome::fail(status::not_initialised);
    if (auto problem = lock_problem(store, word_at(p, 0))) return Outcome::fail(*problem);
    // Only the lock is released. Bytes that no piece covered keep the 0xFF that begin_write put
    // there.
    store.locked.reset();
    return Outcome::ok();
}

Outcome read_piece(BlockStore &store, const std::vector<uint8_t> &p) {
    if (p.size() != 6) return malformed();
    if (!store.initialised) return Outcome::fail(status::not_initialised);
    auto it = store.blocks.find(word_at(p, 0));
    if (it == store.blocks.end()) return Outcome::fail(status::no_such_block);
    // With two bytes kept for code and check byte, max_answer allows at most 30 content bytes. The
    // lock is not consulted, so a block can be read while it is still being written.
    const size_t offset = word_at(p, 2), count = word_at(p, 4);
    // The piece, its code and check byte must fit one frame.
    if (offset + count > it->second.size() || count + 2 > max_answer)
        return Outcome::fail(status::beyond_block);
    const auto from = it->second.bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    return Outcome::ok(std::vector<uint8_t>(from, from + static_cast<std::ptrdiff_t>(count)));
}

Outcome size_and_version(BlockStore &store, const std::vector<uint8_t> &p) {
    if (p.size() != 2) return malformed();
    if (!store.initialised) return Outcome::fail(status::not_initialised);
    auto it = store.blocks.find(word_at(p, 0));
    if (it == store.blocks.end()) return Outcome::fail(status::no_such_block);
    std::vector<uint8_t> results;
    // A block of 0x0123 bytes with version 5 answers 23 01 05 after the code.
    append_word(results, it->second.size());
    results.push_back(it->second.version);
    return Outcome::ok(results);
}

Outcome highest_id(BlockStore &store, const std::vector<uint8_t> &p) {
    if (!p.empty()) return malformed();
    if (!store.initialised) return Outcome::fail(status::not_initialised);
    std::vector<uint8_t> results;
    // An empty store answers 0, the same as a store whose only block has id 0.
    append_word(results, store.highest_id());
    return Outcome::ok(results);
}

Outcome delete_block(BlockStore &store, const std::vector<uint8_t> &p) {
    if (p.size() != 2) return malformed();
    if (!store.initialised) return Outcome::fail(status::not_initialised);
    const uint16_t id = word_at(p, 0);
    auto it = store.blocks.find(id);
    if (it == store.blocks.end()) return Outcome::fail(status::no_such_block);
    if (store.in_use.count(id)) return Outcome::fail(status::in_use);
    // Without this the lock would outlive the block, and later pieces would be answered with
    // no_such_block instead of not_locked.
    if (store.locked == id) store.locked.reset();
    store.blocks.erase(it);
    return Outcome::ok();
}

// Capacity, bytes used and bytes free of the data area.
Outcome space_info(BlockStore &store, const std::vector<uint8_t> &p) {
    if (!p.empty()) return malformed();
    if (!store.initialised) return Outcome::fail(status::not_initialised);
    std::vector<uint8_t> results;
    // Three longs, low byte first: the default capacity of 262144 goes out as 00 00 04 00.
    append_long(results, store.capacity);
    append_long(results, store.used());
    append_long(results, store.free_bytes());
    return Outcome::ok(results);
}

// Erasing also (re)initialises the store.
Outcome erase_store(BlockStore &store, const std::vector<uint8_t> &p, Time takes) {
    if (!p.empty()) return malformed();
    // There is no test of initialised, since erasing is how an uninitialised store becomes usable.
    // The in_use ids are neither checked nor cleared.
    store.blocks.clear();
    store.locked.reset();
    store.initialised = true;
    Outcome done = Outcome::ok();
    done.delay = takes;
    return done;
}

// ---- EEFULL only ---------------------------------------------------------------------

Outcome write_part(BlockStore &store, const std::vector<uint8_t> &p) {
    // Up to 26 data bytes after id and offset. The block must already exist, and no lock is needed
    // or changed.
    if (p.size() < 4 || p.size() > 4 + 26) return malformed();
    if (!store.initialised) return Outcome::fail(status::not_initialised);
    const uint16_t id = word_at(p, 0), offset = word_at(p, 2);
    auto it = store.blocks.find(id);
    if (it == store.blocks.end()) return Outcome::fail(status::no_such_block);
    if (store.in_use.count(id)) return Outcome::fail(status::in_use);
    if (offset + (p.size() - 4) > it->second.size()) return Outcome::fail(status::beyond_block);
    std::copy(p.begin() + 4, p.end(), it->second.bytes.begin() + offset);
    return Outcome::ok();
}

Outcome collect_garbage(StoreModel &model, const std::vector<uint8_t> &p) {
    if (!p.empty()) return malformed();
    if (!model.eefull.initialised) return Outcome::fail(status::not_initialised);
    // Counted when the request is handled, while the answer follows after collection_time. Blocks
    // are left as they are.
    ++model.collections;
    Outcome done = Outcome::ok();
    done.delay = model.collection_time;
    return done;
}

// Older software answers the code alone; newer software names the instance it dropped.
Outcome invalidate_instance(StoreModel &model, const std::vector<uint8_t> &p) {
    if (p.size() != 1) return malformed();
    // Recorded whichever form of answer the model is set to give.
    model.invalidated.push_back(p[0]);
    return model.invalidation_supported ? Outcome::ok({p[0]}) : Outcome::ok();
}

// Op is a template argument, so one lambda body serves any handler of this signature. The loop
// registers it for EELITE under the given code and for EEFULL 0x10 higher: 0x04 and 0x14 for
// read_piece.
template <Outcome (*Op)(BlockStore &, const std::vector<uint8_t> &)>
void serve_both(Phone &phone, uint8_t eelite_code, MayBeBusy busy) {
    const StoreOf stores[] = {eelite_of, eefull_of};
    for (int i = 0; i < 2; ++i) {
        const StoreOf of = stores[i];
        serve_command(phone, static_cast<uint8_t>(eelite_code + 0x10 * i), busy,
                      [of](Phone &, StoreModel &m, const std::vector<uint8_t> &p) {
                          return Op(of(m), p);
                      });
    }
}

} // namespace

uint32_t BlockStore::used() const {
    // Sums block contents only, with no overhead per block. The 0u start makes the running total
    // unsigned.
    return std::accumulate(blocks.begin(), blocks.end(), 0u,
                           [](uint32_t sum, const auto &b) { return sum + b.second.size(); });
}

std::vector<uint8_t> with_check_byte(std::vector<uint8_t> bytes) {
    // For 06 34 12 the check byte is 0x20. A lone status character is followed by itself, and an
    // empty input yields a single 0.
    uint8_t x = 0;
    for (uint8_t b : bytes) x ^= b;
    bytes.push_back(x);
    return bytes;
}

void serve_command(Phone &phone, uint8_t code, MayBeBusy busy, Command command) {
    phone.serve(store_frame_type, code,
                [code, busy, command](Phone &p, const Frame &request) {
                    StoreModel &model = p.state<StoreModel>();
                    // Counted before the check byte is tested, so garbled requests show up too.
                    ++model.requests[code];
                    const auto &d = request.data;
                    uint8_t x = 0;
                    // Writing the bound as i + 1 keeps an empty request from wrapping size() - 1
                    // round to a huge number.
                    for (size_t i = 0; i + 1 < d.size(); ++i) x ^= d[i];
                    // The shortest valid request is code plus check byte, such as 06 06. The
                    // length test comes first because back() needs a non-empty vector.
                    if (d.size() < 2 || x != d.back()) {
                        p.reply(store_frame_type, with_check_byte({status::bad_check}));
                        return;
                    }
                    const std::vector<uint8_t> parameters(d.begin() + 1, d.end() - 1);
                    const auto &refusal = model.refusal;
                    // The length test protects the two reads after it, so a request with fewer
                    // than two parameter bytes is never refused this way. The refusal stays set
                    // after use and keeps applying to matching requests.
                    const bool refused = refusal && refusal->code == code && parameters.size() >= 2 &&
                                         (parameters[0] | parameters[1] << 8) == refusal->block;
                    // A refused request never reaches its handler, so the store stays unchanged.
                    Outcome outcome = refused ? Outcome::fail(refusal->status)
                                              : command(p, model, parameters);
                    std::vector<uint8_t> answer;
                    if (outcome.status) {
                        answer = {*outcome.status};
                    } else {
                        answer = {code};
                        answer.insert(answer.end(), outcome.results.begin(), outcome.results.end());
                    }
                    Time at = p.turnaround;
                    // With two busy answers 1000 ms apart, they leave at turnaround and turnaround
                    // + 1000 ms, and the real answer at turnaround + 2000 ms plus the handler's
                    // delay. Failures and refusals wait behind them as well.
                    if (busy == MayBeBusy::yes) {
                        for (int i = 0; i < model.busy_answers; ++i) {
                            p.later(at, [&p] {
                                p.send_frame(store_frame_type, with_check_byte({status::busy}));
                            });
                            at += model.busy_interval;
                        }
                    }
                    // The finished frame is moved into the lambda's own capture because answer is
                    // gone by the time the lambda runs.
                    p.later(at + outcome.delay, [&p, frame = with_check_byte(answer)] {
                        p.send_frame(store_frame_type, frame);
                    });
                });
}

} // namespace qvx::sim::stores

using namespace qvx::sim::stores;

QVX_SIM_SERVICE(block_store_service) {
    serve_both<begin_write>(phone, 0x01, MayBeBusy::yes);
    serve_both<write_piece>(phone, 0x02, MayBeBusy::no);
    serve_both<end_write>(phone, 0x03, MayBeBusy::no);
    serve_both<read_piece>(phone, 0x04, MayBeBusy::no);
    serve_both<size_and_version>(phone, 0x05, MayBeBusy::no);
    serve_both<highest_id>(phone, 0x06, MayBeBusy::no);
    serve_both<delete_block>(phone, 0x07, MayBeBusy::no);
    serve_both<space_info>(phone, 0x08, MayBeBusy::no);
    // Erase keeps the 0x10 distance between stores but is registered by hand, as erase_store takes
    // a duration that serve_both's handler signature has no room for.
    serve_command(phone, 0x09, MayBeBusy::no,
                  [](qvx::sim::Phone &, StoreModel &m, const std::vector<uint8_t> &p) {
                      return erase_store(m.eelite, p, m.erase_time);
                  });
    serve_command(phone, 0x19, MayBeBusy::no,
                  [](qvx::sim::Phone &, StoreModel &m, const std::vector<uint8_t> &p) {
                      return erase_store(m.eefull, p, m.erase_time);
                  });
    serve_command(phone, 0x1A, MayBeBusy::yes,
                  [](qvx::sim::Phone &, StoreModel &m, const std::vector<uint8_t> &p) {
                      return write_part(m.eefull, p);
                  });
    // This handler and the next get the whole model, because their counter and list belong to it
    // and not to a store.
    serve_command(phone, 0x1B, MayBeBusy::no,
                  [](qvx::sim::Phone &, StoreModel &m, const std::vector<uint8_t> &p) {
                      return collect_garbage(m, p);
                  });
    serve_command(phone, 0x51, MayBeBusy::no,
                  [](qvx::sim::Phone &, StoreModel &m, const std::vector<uint8_t> &p) {
                      return invalidate_instance(m, p);
                  });
}
