// The EELITE and EEFULL block service: type-0x14 exchanges ending in an XOR check byte, each
// answered by the repeated command code or a status character, and the block operations
// built from them. Failures are told through the store-error number, not the last-error word.
#include "stores/block_service.h"

#include "commands/protocol.h"
#include "core/bytes.h"
#include "core/reset.h"
#include "platform/platform.h"
#include "transport/boundary.h"
#include "transport/serial_port.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace qvx::stores {
namespace {

// Process-wide like the error word, and atomic for the same reason.
std::atomic<uint32_t> store_error_number{ee_err::ok};
// The value of this thread's calls, which the library decides by; with error words per
// thread it is also the one GiveLastEeError gives.
thread_local uint32_t this_thread_store_error = ee_err::ok;
thread_local int kept_depth = 0; // KeptStoreError scopes alive on this thread
// Clears both copies of the number: the shared one and that of the thread running the hook. Other
// threads' copies are thread_local and out of its reach, so they keep their value.
const ResetHook reset_store_error([] {
    store_error_number = ee_err::ok;
    this_thread_store_error = ee_err::ok;
});

// Failed reads tolerated before an exchange counts as unanswered; with nothing coming in, one wait
// can last six port time-outs.
constexpr int answer_reads = 6;
// Content bytes in one read or write piece. A write piece puts four bytes of identifier and offset
// before them, so a full one is 24 parameter bytes and, with code and check byte, 26 in the frame.
constexpr size_t piece_size = 20;
// Longest part WWriteEefull takes. With identifier and offset it makes 30 parameter bytes, 32 with
// code and check byte, and it all goes out in a single request.
constexpr size_t eefull_part_limit = 26;
constexpr uint32_t erase_timeout_ms = 5000;
constexpr uint64_t collection_wait_s = 6;

using namespace commands::block_code;

// Both stores share one set of operation codes; the EEFULL variant has the eefull_offset bits set
// on top. Requests that exist in one form only, such as eefull_write_part or invalidate_instance,
// are sent without passing through here.
uint8_t code_of(Store store, Operation operation) {
    return static_cast<uint8_t>(operation | (store == Store::eefull ? eefull_offset : 0x00));
}

// Indexed directly by the store-error number in GiveEeErrorStringToErrorNum, so the order must
// follow the ee_err values and a new number needs its text at the matching place. The texts reach
// callers of the library as they stand.
const char *const error_texts[] = {
    "Everything Ok ?",
    "Eelite/Eefull not initialised",
    "Data-Block doesnt exist",
    "Transmission-Error PC -> Mob",
    "Transmission-Error Mob -> PC",
    "Block is to small",
    "Block is in Use",
    "No Space in Data Area",
    "Unknown Error Occured",
    "Internal Write-Error: ID not locked",
    "Internal Write-Error: Not same ID ",
    "Function not supported by mobile",
    "Not same ID in mobiles answer",
};

// Turns the status character the phone sent in place of the repeated code into a store-error
// number. A blank gives pc_to_mobile, the same number as a failed send, so transmission_error() is
// true for it and a Repeat::once request goes out again.
uint32_t error_of_status(uint8_t status) {
    switch (status) {
    case '0': return ee_err::ok;
    case '1': return ee_err::not_initialised;
    case '2': return ee_err::no_such_block;
    case ' ': return ee_err::pc_to_mobile;
    case '3': return ee_err::id_not_locked;
    case '4': return ee_err::not_same_id;
    case '5': return ee_err::no_space;
    case '6': return ee_err::block_too_small;
    case '7': return ee_err::block_in_use;
    default: return ee_err::unknown;
    }
}

// Builds code, parameters, check byte. The check byte covers the code and the parameters, so six
// parameter bytes give an eight-byte frame with the XOR of the first seven at index 7. The count
// is not tested here: count + 2 must fit QVX_FRAME_DATA_SIZE, which exchange() ensures for outside
// callers and fixed-size arrays for the callers in this namespace.
bool send_request(QvxHandle handle, uint8_t code, const uint8_t *parameters, size_t count) {
    uint8_t request[QVX_FRAME_DATA_SIZE];
    request[0] = code;
    if (count) std::memcpy(request + 1, parameters, count);
    request[count + 1] = xor_of(request, count + 1);
    return WComWrite(handle, commands::frame::block_service, static_cast<uint8_t>(count + 2), request) != 0;
}

// The first frame with data among up to six reads, whatever its type.
bool read_answer(QvxHandle handle, Answer &answer) {
    for (int i = 0; i < answer_reads; ++i) {
        uint8_t type = 0, length = 0;
        if (WComRead(handle, &type, &length, answer.data.data())) {
            answer.length = length;
            return true;
        }
    }
    return false;
}

// The length test comes first because an empty answer would otherwise make length - 1 index far
// outside the data.
bool check_byte_ok(const Answer &answer) {
    return answer.length >= 1 &&
           xor_of(answer.data.data(), answer.length - 1u) == answer.data[answer.length - 1u];
}

// Reads and judges answers until one is final. `results` is how many bytes after the code
// the caller will decode: a shorter answer counts as garbled, never as stale buffer bytes.
bool await_verdict(QvxHandle handle, uint8_t code, Busy busy, size_t results, Answer &answer) {
    bool got = read_answer(handle, answer);
    for (;;) {
        // The check byte is judged before the first byte is looked at, so a damaged frame is never
        // taken for a status or a busy answer. Silence and damage give the same number, and both
        // can earn a repeat in exchange_expecting.
        if (!got || !check_byte_ok(answer)) {
            set_store_error(ee_err::mobile_to_pc);
            return false;
        }
        const uint8_t first = answer.data[0];
        if (first == code) {
            // The two extra bytes are the repeated code and the check byte: a size-and-version
            // answer with 3 result bytes needs a length of at least 5. Longer answers pass.
            if (answer.length < results + 2) {
                set_store_error(ee_err::mobile_to_pc);
                return false;
            }
            return true;
        }
        // Busy means the verdict is still to come, so the request is not sent again; only another
        // answer is read, under the longer time-out. The scope ends with this block, so the
        // time-out is set anew for each busy answer. With Busy::refused the same byte falls
        // through to error_of_status and ends the exchange.
        if (first == busy_answer && busy == Busy::accepted) {
            const transport::ScopedTimeout patient(handle, busy_timeout_ms);
            got = read_answer(handle, answer);
            continue;
        }
        set_store_error(error_of_status(first));
        return false;
    }
}

bool exchange_once(QvxHandle handle, uint8_t code, const uint8_t *parameters, size_t count,
                   Busy busy, size_t results, Answer &answer) {
    // Nothing went out, so nothing can come back: no point waiting for six time-outs.
    if (!send_request(handle, code, parameters, count)) {
        set_store_error(ee_err::pc_to_mobile);
        return false;
    }
    return await_verdict(handle, code, busy, results, answer);
}

// Judges by the thread's own number, which a failed exchange_once has just set. Anything that sets
// the number between the failure and this call would change the decision to repeat.
bool transmission_error() {
    const uint32_t number = store_error();
    return number == ee_err::pc_to_mobile || number == ee_err::mobile_to_pc;
}

// Repeats the whole request at most once, and only when the request or its answer was lost or
// garbled; another status from the phone is final. With Repeat::none a lost answer fails at once,
// although the phone may have carried out the request.
bool exchange_expecting(QvxHandle handle, uint8_t code, const uint8_t *parameters, size_t count,
                        Repeat repeat, Busy busy, size_t results, Answer &answer) {
    if (exchange_once(handle, code, parameters, count, busy, results, answer)) return true;
    if (repeat == Repeat::once && transmission_error())
        return exchange_once(handle, code, parameters, count, busy, results, answer);
    return false;
}

bool exchange_with_id(QvxHandle handle, uint8_t code, uint16_t id, Repeat repeat, Busy busy,
                      size_t results, Answer &answer) {
    uint8_t parameters[2];
    put_u16(parameters, id);
    return exchange_expecting(handle, code, parameters, sizeof parameters, repeat, busy, results,
                              answer);
}

// The only request that carries the block's size and version; the pieces that follow name just the
// identifier and an offset. It is not repeated after a transmission error, but it does wait
// through busy answers.
bool begin_block(QvxHandle handle, Store store, uint16_t id, uint16_t size, uint8_t version) {
    uint8_t parameters[5];
    put_u16(parameters, id);
    put_u16(parameters + 2, size);
    parameters[4] = version;
    Answer answer;
    return exchange_expecting(handle, code_of(store, begin_write), parameters, sizeof parameters,
                              Repeat::none, Busy::accepted, 0, answer);
}

// The three result bytes are the size in two and the version in the third, hence index 2. On
// failure size and version keep what the caller had in them.
bool give_size_and_version(QvxHandle handle, Store store, uint16_t id, uint16_t &size,
                           uint8_t &version) {
    Answer answer;
    if (!exchange_with_id(handle, code_of(store, size_and_version), id, Repeat::once,
                          Busy::refused, 3, answer))
        return false;
    size = get_u16(answer.results());
    version = answer.results()[2];
    return true;
}

// Begin, the content in pieces of 20 bytes while they succeed, then end in any case: the
// phone unlocks the block only on the end request. A piece that failed fails the write even
// when the end goes through, since the block's content is then not what the caller gave.
bool write_block(QvxHandle handle, Store store, uint16_t id, uint16_t size, uint8_t version,
                 const uint8_t *data) {
    // When the begin fails nothing further is sent, not even the end request.
    if (!begin_block(handle, store, id, size, version)) return false;
    Answer answer;
    size_t offset = 0;
    bool pieces_ok = true;
    // Runs at least once, so an empty block still sends one piece with offset 0 and no content. A
    // size of 45 goes out as 20, 20 and 5 bytes at offsets 0, 20 and 40; a size of 40 ends after
    // two pieces, with no empty one behind them.
    do {
        const size_t count = std::min(piece_size, size - offset);
        uint8_t parameters[4 + piece_size];
        put_u16(parameters, id);
        // The cast loses nothing: offset stays below a 16-bit size, or is 0 for an empty block.
        put_u16(parameters + 2, static_cast<uint16_t>(offset));
        if (count) std::memcpy(parameters + 4, data + offset, count);
        if (!exchange_expecting(handle, code_of(store, write_piece), parameters, 4 + count,
                                Repeat::once, Busy::refused, 0, answer)) {
            // Leaves the loop rather than the function, so that the end request below is still
            // sent.
            pieces_ok = false;
            break;
        }
        offset += count;
    } while (offset < size);
    if (!pieces_ok) {
        // The piece's reason is the one the caller needs, whatever the end brings.
        const uint32_t reason = store_error();
        exchange_with_id(handle, code_of(store, end_write), id, Repeat::once, Busy::refused, 0,
                         answer);
        // If the end request failed too, it has replaced the number with its own, so the saved one
        // is put back.
        set_store_error(reason);
        return false;
    }
    return exchange_with_id(handle, code_of(store, end_write), id, Repeat::once, Busy::refused, 0,
                            answer);
}

// The block is read into a working buffer and only the wanted bytes reach the caller, so a
// failed read leaves the caller's buffer as it was.
bool read_part(QvxHandle handle, Store store, uint16_t id, uint16_t offset, uint16_t length,
               std::vector<uint8_t> &work, uint16_t &size, uint8_t &version) {
    // Kept apart from size: this value sets the length of the working buffer, while size receives
    // what read_block is told in its own query.
    uint16_t announced = 0;
    if (!give_size_and_version(handle, store, id, announced, version)) return false;
    try {
        work.resize(announced);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The read asks for the size once more; a block that has grown since must not run past
    // the working buffer.
    if (!read_block(handle, store, id, work.data(), work.size(), &size, &version)) return false;
    // Tested against the size of the block actually read, not the announced one. The sum is made
    // in size_t, so offset 65000 with length 1000 is 66000 and is refused instead of wrapping to
    // 464. A part ending exactly at the block's end is accepted.
    return static_cast<size_t>(offset) + length <= size;
}

// The answer must hold three 32-bit values, 12 bytes, even when the caller wants fewer; a null
// pointer merely skips its value. Nothing is written on failure.
bool give_space(QvxHandle handle, Store store, uint32_t *first, uint32_t *second,
                uint32_t *third) {
    Answer answer;
    if (!exchange_expecting(handle, code_of(store, space_info), nullptr, 0, Repeat::none,
                            Busy::refused, 12, answer))
        return false;
    if (first) *first = get_u32(answer.results());
    if (second) *second = get_u32(answer.results() + 4);
    if (third) *third = get_u32(answer.results() + 8);
    return true;
}

// Unlike the size-and-version query, this one writes on failure as well: *id becomes 0, so the
// return value is what tells a failed query from a highest identifier of 0.
bool give_highest_id(QvxHandle handle, Store store, uint16_t *id) {
    Answer answer;
    const bool ok = exchange_expecting(handle, code_of(store, highest_id), nullptr, 0,
                                       Repeat::once, Busy::refused, 2, answer);
    if (id) *id = ok ? get_u16(answer.results()) : 0;
    return ok;
}

bool erase(QvxHandle handle, Store store) {
    // Lives until the function returns, so the longer time-out covers the send and the wait for
    // the answer.
    const transport::ScopedTimeout erase_time(handle, erase_timeout_ms);
    Answer answer;
    return exchange_expecting(handle, code_of(store, erase_store), nullptr, 0, Repeat::none,
                              Busy::refused, 0, answer);
}

// Answers are read until the phone reports the collection done or six whole seconds have
// passed on the line's clock; a transmission error at the end earns one more request.
bool collect_garbage(QvxHandle handle) {
    // Two requests at most. A send that fails uses one of them up, and its pc_to_mobile stays as
    // the reason if the second fails to go out as well.
    for (int request = 0; request < 2; ++request) {
        if (!send_request(handle, eefull_collect_garbage, nullptr, 0)) {
            set_store_error(ee_err::pc_to_mobile);
            continue;
        }
        // The clock starts after the send, so each request gets its full waiting time.
        const uint64_t started = platform::monotonic_ms(handle);
        for (;;) {
            const uint64_t round = platform::monotonic_ms(handle);
            Answer answer;
            if (await_verdict(handle, eefull_collect_garbage, Busy::refused, 0, answer))
                return true;
            const uint64_t now = platform::monotonic_ms(handle);
            // The division drops fractions: 5999 ms gives 5 and reading goes on, 6000 ms gives 6
            // and stops it. The test comes only after a verdict, so the wait can overrun by as
            // long as that last round of reads took. Status answers before then do not end the
            // wait, whatever their number.
            if ((now - started) / 1000 >= collection_wait_s) break;
            // A port time-out of 0 would otherwise spin without letting any time pass.
            if (now == round) platform::sleep_ms(handle, 1);
        }
        // Looks at the number of the last failed verdict only; a status that is not a transmission
        // error ends the matter without a second request.
        if (!transmission_error()) return false;
    }
    return false;
}

bool invalidate(QvxHandle handle, uint8_t instance) {
    Answer answer;
    // Asks for no result bytes on purpose of the test below: a bare two-byte answer must get
    // through await_verdict to be told apart as not_supported, where a results count of 1 would
    // turn it into mobile_to_pc.
    if (!exchange_expecting(handle, invalidate_instance, &instance, 1, Repeat::none,
                            Busy::refused, 0, answer))
        return false;
    // Three bytes are the code, the instance repeated by the phone, and the check byte.
    if (answer.length != 3) {
        set_store_error(ee_err::not_supported);
        return false;
    }
    if (answer.data[1] != instance) {
        set_store_error(ee_err::other_instance);
        return false;
    }
    return true;
}

} // namespace

uint32_t store_error() { return this_thread_store_error; }

// The thread's copy is always written, because transmission_error() and the saved reason in
// write_block read it. The shared number follows only outside KeptStoreError scopes and when error
// words are not kept per thread.
void set_store_error(uint32_t number) {
    this_thread_store_error = number;
    if (kept_depth == 0 && !error_words_per_thread()) store_error_number = number;
}

uint32_t published_store_error() {
    return error_words_per_thread() ? this_thread_store_error : store_error_number.load();
}

// While a scope is alive, calls on this thread still set and read their own number, but the shared
// one stays untouched. Scopes nest: each saves the value it found, and the depth returns to 0 only
// when the outermost ends.
KeptStoreError::KeptStoreError() : saved_(this_thread_store_error) { ++kept_depth; }

KeptStoreError::~KeptStoreError() {
    --kept_depth;
    this_thread_store_error = saved_;
}

// Requires no more than the code and the check byte, so a caller that decodes results has to test
// answer.length itself.
bool await_answer(QvxHandle handle, uint8_t code, Busy busy, Answer &answer) {
    return await_verdict(handle, code, busy, 0, answer);
}

bool exchange(QvxHandle handle, uint8_t code, const uint8_t *parameters, size_t count,
              Repeat repeat, Busy busy, Answer &answer) {
    // Keeps an oversized request out of the fixed frame buffer in send_request. It is reported
    // like a failed send, but nothing goes out and no repeat is tried.
    if (count > max_parameters) {
        set_store_error(ee_err::pc_to_mobile);
        return false;
    }
    return exchange_expecting(handle, code, parameters, count, repeat, busy, 0, answer);
}

bool read_block(QvxHandle handle, Store store, uint16_t id, uint8_t *buffer, size_t capacity,
                uint16_t *size_out, uint8_t *version_out) {
    uint16_t size = 0;
    uint8_t version = 0;
    if (!give_size_and_version(handle, store, id, size, version)) return false;
    // Handed out before the capacity test, so a caller refused with block_too_small still learns
    // the size it needs.
    if (size_out) *size_out = size;
    if (version_out) *version_out = version;
    if (size > capacity) {
        set_store_error(ee_err::block_too_small);
        return false;
    }
    Answer answer;
    size_t offset = 0;
    // As in write_block, an empty block still takes one exchange, here a read of 0 bytes. When a
    // later piece fails, those already copied remain in the buffer; read_part relies on its
    // working buffer to keep them from its caller.
    do {
        const size_t count = std::min(piece_size, size - offset);
        uint8_t parameters[6];
        put_u16(parameters, id);
        put_u16(parameters + 2, static_cast<uint16_t>(offset));
        put_u16(parameters + 4, static_cast<uint16_t>(count));
        // Passing count as the expected results makes a short answer a transmission error, so the
        // piece is asked for again. A full piece needs an answer of at least 22 bytes.
        if (!exchange_expecting(handle, code_of(store, read_piece), parameters, sizeof parameters,
                                Repeat::once, Busy::refused, count, answer))
            return false;
        if (count) std::memcpy(buffer + offset, answer.results(), count);
        offset += count;
    } while (offset < size);
    return true;
}

} // namespace qvx::stores

using namespace qvx;
using namespace qvx::stores;

namespace {

int32_t result(bool ok) { return ok ? 1 : 0; }

int32_t write_block_export(QvxHandle handle, Store store, uint16_t id, uint16_t size,
                           uint8_t version, const uint8_t *data) {
    // Refused before anything is sent, so the store-error number stays as it was. A null pointer
    // is accepted with size 0.
    if (!data && size) return 0;
    return result(stores::write_block(handle, store, id, size, version, data));
}

int32_t read_block_export(QvxHandle handle, Store store, uint16_t id, uint16_t *size,
                          uint8_t *version, uint8_t *buffer) {
    // The caller's buffer holds the stored size by contract; without one only an empty block
    // can be read.
    const size_t capacity = buffer ? 0xFFFFu : 0u;
    // A capacity of 0xFFFF lets through whatever a 16-bit size can hold, so the length of the
    // caller's buffer is not checked here. Without a buffer a non-empty block fails with
    // block_too_small, after its size and version have been handed out.
    return result(stores::read_block(handle, store, id, buffer, capacity, size, version));
}

} // namespace

// ---- Whole blocks -----------------------------------------------------------------------

extern "C" QVX_API int32_t QVX_CALL WWriteEeliteBlock(QvxHandle handle, uint16_t id,
                                                      uint16_t size, uint8_t version,
                                                      const uint8_t *data) QVX_GUARD {
    return write_block_export(handle, Store::eelite, id, size, version, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteEefullBlock(QvxHandle handle, uint16_t id,
                                                      uint16_t size, uint8_t version,
                                                      const uint8_t *data) QVX_GUARD {
    return write_block_export(handle, Store::eefull, id, size, version, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadEeliteBlock(QvxHandle handle, uint16_t id,
                                                     uint16_t *size, uint8_t *version,
                                                     uint8_t *buffer) QVX_GUARD {
    return read_block_export(handle, Store::eelite, id, size, version, buffer);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadEefullBlock(QvxHandle handle, uint16_t id,
                                                     uint16_t *size, uint8_t *version,
                                                     uint8_t *buffer) QVX_GUARD {
    return read_block_export(handle, Store::eefull, id, size, version, buffer);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGenerateEmptyEeliteBlock(QvxHandle handle, uint16_t id,
                                                              uint16_t size, uint8_t version) QVX_GUARD {
    return result(begin_block(handle, Store::eelite, id, size, version));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGenerateEmptyEefullBlock(QvxHandle handle, uint16_t id,
                                                              uint16_t size, uint8_t version) QVX_GUARD {
    return result(begin_block(handle, Store::eefull, id, size, version));
} QVX_GUARD_END

// ---- Block information --------------------------------------------------------------------

namespace {
int32_t size_and_version_export(QvxHandle handle, Store store, uint16_t id, uint16_t *size,
                                uint8_t *version) {
    // Locals take the answer so that either pointer may be null.
    uint16_t block_size = 0;
    uint8_t block_version = 0;
    if (!give_size_and_version(handle, store, id, block_size, block_version)) return 0;
    if (size) *size = block_size;
    if (version) *version = block_version;
    return 1;
}
} // namespace

extern "C" QVX_API int32_t QVX_CALL WGiveEeliteBlockVersionAndSize(QvxHandle handle, uint16_t id,
                                                                   uint16_t *size,
                                                                   uint8_t *version) QVX_GUARD {
    return size_and_version_export(handle, Store::eelite, id, size, version);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGiveEefullBlockVersionAndSize(QvxHandle handle, uint16_t id,
                                                                   uint16_t *size,
                                                                   uint8_t *version) QVX_GUARD {
    return size_and_version_export(handle, Store::eefull, id, size, version);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGiveEeliteMaxBlockId(QvxHandle handle, uint16_t *id) QVX_GUARD {
    return result(give_highest_id(handle, Store::eelite, id));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGiveEefullMaxBlockId(QvxHandle handle, uint16_t *id) QVX_GUARD {
    return result(give_highest_id(handle, Store::eefull, id));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WDeleteEeliteDataBlock(QvxHandle handle, uint16_t id) QVX_GUARD {
    Answer answer;
    return result(exchange_with_id(handle, code_of(Store::eelite, delete_block), id,
                                   Repeat::once, Busy::refused, 0, answer));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WDeleteEefullDataBlock(QvxHandle handle, uint16_t id) QVX_GUARD {
    Answer answer;
    return result(exchange_with_id(handle, code_of(Store::eefull, delete_block), id,
                                   Repeat::once, Busy::refused, 0, answer));
} QVX_GUARD_END

// ---- Parts of blocks ------------------------------------------------------------------------

namespace {
int32_t read_part_export(QvxHandle handle, Store store, uint16_t id, uint16_t offset,
                         uint16_t length, uint8_t *buffer) {
    if (!buffer && length) return 0;
    std::vector<uint8_t> work;
    uint16_t size = 0;
    uint8_t version = 0;
    if (!read_part(handle, store, id, offset, length, work, size, version)) return 0;
    if (length) std::memcpy(buffer, work.data() + offset, length);
    // The return value is the number of bytes copied, not a plain 1, so a length of 0 returns 0 on
    // success too.
    return length;
}
} // namespace

extern "C" QVX_API int32_t QVX_CALL WReadEelite(QvxHandle handle, uint16_t id, uint16_t offset,
                                                uint16_t length, uint8_t *buffer) QVX_GUARD {
    return read_part_export(handle, Store::eelite, id, offset, length, buffer);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadEefull(QvxHandle handle, uint16_t id, uint16_t offset,
                                                uint16_t length, uint8_t *buffer) QVX_GUARD {
    return read_part_export(handle, Store::eefull, id, offset, length, buffer);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteEelite(QvxHandle handle, uint16_t id, uint16_t offset,
                                                 uint16_t length, const uint8_t *data) QVX_GUARD {
    if (!data && length) return 0;
    std::vector<uint8_t> work;
    uint16_t size = 0;
    uint8_t version = 0;
    // An EELITE part is written by reading the whole block, changing the wanted bytes in memory
    // and writing it all back with the size and version just read. The part must therefore lie
    // inside the existing block, and changing 2 bytes of a 300-byte block still sends 15 pieces.
    if (!read_part(handle, Store::eelite, id, offset, length, work, size, version)) return 0;
    if (length) std::memcpy(work.data() + offset, data, length);
    if (!write_block(handle, Store::eelite, id, size, version, work.data())) return 0;
    return length;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteEefull(QvxHandle handle, uint16_t id, uint16_t offset,
                                                 uint16_t length, const uint8_t *data) QVX_GUARD {
    // The limit is tested first because it also bounds the parameter array below. An EEFULL part
    // needs no read beforehand: the phone gets identifier, offset and bytes in one request and
    // judges the range itself.
    if (length > eefull_part_limit || (!data && length)) return 0;
    uint8_t parameters[4 + eefull_part_limit];
    put_u16(parameters, id);
    put_u16(parameters + 2, offset);
    if (length) std::memcpy(parameters + 4, data, length);
    Answer answer;
    if (!exchange_expecting(handle, eefull_write_part, parameters, 4u + length, Repeat::none,
                            Busy::accepted, 0, answer))
        return 0;
    return length;
} QVX_GUARD_END

// ---- Whole stores ---------------------------------------------------------------------------

extern "C" QVX_API int32_t QVX_CALL WGiveSpaceInfoEelite(QvxHandle handle, uint32_t *first,
                                                         uint32_t *second, uint32_t *third) QVX_GUARD {
    return result(give_space(handle, Store::eelite, first, second, third));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGiveSpaceInfoEefull(QvxHandle handle, uint32_t *first,
                                                         uint32_t *second, uint32_t *third) QVX_GUARD {
    return result(give_space(handle, Store::eefull, first, second, third));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WGiveSpaceInfo4Eelite(QvxHandle handle, uint32_t *first,
                                                          uint32_t *second) QVX_GUARD {
    // The same request as WGiveSpaceInfoEelite; the third value must still be in the answer and is
    // then dropped.
    return result(give_space(handle, Store::eelite, first, second, nullptr));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WEraseCompleteEelite(QvxHandle handle) QVX_GUARD {
    return result(erase(handle, Store::eelite));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WEraseCompleteEefull(QvxHandle handle) QVX_GUARD {
    return result(erase(handle, Store::eefull));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WForceGarbageCollectionEefull(QvxHandle handle) QVX_GUARD {
    return result(collect_garbage(handle));
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WInvalidateUserDataInstance(QvxHandle handle,
                                                                uint8_t instance) QVX_GUARD {
    return result(invalidate(handle, instance));
} QVX_GUARD_END

// ---- Store-error number ---------------------------------------------------------------------

extern "C" QVX_API uint32_t QVX_CALL GiveLastEeError(void) QVX_GUARD { return published_store_error(); } QVX_GUARD_END

extern "C" QVX_API const char *QVX_CALL GiveEeErrorStringToErrorNum(uint32_t number) QVX_GUARD {
    // Taken from the table itself, so the bound follows when a text is added. With 13 texts, 12 is
    // the last number that has its own and 13 gives the fallback.
    constexpr uint32_t count = sizeof error_texts / sizeof error_texts[0];
    return number < count ? error_texts[number] : "Unknown Error-Number";
} QVX_GUARD_END
