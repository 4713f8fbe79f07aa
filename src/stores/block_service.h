// The phone's block stores EELITE and EEFULL, reached through the request/answer service on
// frame type 0x14. The exported functions live in block_service.cpp; this is what other
// subsystems of the library build on: the exchange itself (the customer-IMEI commands share
// it), the store-error number, and a whole-block read into a buffer of fixed capacity.
#pragma once

#include "qvx/qvx.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvx::stores {

enum class Store : uint8_t { eelite, eefull };

// Store-error numbers (GiveLastEeError / GiveEeErrorStringToErrorNum).
namespace ee_err {
enum : uint32_t {
    ok = 0,                // status answer "0"
    not_initialised = 1,   // "1"
    no_such_block = 2,     // "2"
    pc_to_mobile = 3,      // " ": the phone saw a wrong check byte
    mobile_to_pc = 4,      // no answer, or an answer with a wrong check byte
    block_too_small = 5,   // "6"
    block_in_use = 6,      // "7"
    no_space = 7,          // "5"
    unknown = 8,           // any other first byte
    id_not_locked = 9,     // "3"
    not_same_id = 10,      // "4"
    not_supported = 11,    // invalidation answer of the wrong length
    other_instance = 12,   // invalidation answer naming another instance
};
} // namespace ee_err

// The store-error number this thread's calls last set: what the library's own decisions read
// (a skipped block, a lost one, the reason of a failed piece), never another thread's value.
uint32_t store_error();
// Sets it for this thread and, unless a KeptStoreError is in force, for the reading that
// GiveLastEeError gives (the process's, or this thread's with error words per thread).
void set_store_error(uint32_t number);
// The number GiveLastEeError gives.
uint32_t published_store_error();

// Exchanges that are no block operation leave the store-error number as they found it: while
// one of these lives on a thread, what its exchanges set stays on that thread and is put
// back when it goes.
class KeptStoreError {
  public:
    KeptStoreError();
    ~KeptStoreError();
    KeptStoreError(const KeptStoreError &) = delete;
    KeptStoreError &operator=(const KeptStoreError &) = delete;

  private:
    uint32_t saved_;
};

// ---- The exchange ------------------------------------------------------------------------

constexpr uint8_t busy_answer = 'P';
constexpr uint32_t busy_timeout_ms = 5000;
// Parameters and data of one request: the frame's 32 bytes less code and check byte.
constexpr size_t max_parameters = 30;

enum class Repeat : uint8_t { none, once };  // once: a second go after store-error 3 or 4
enum class Busy : uint8_t { refused, accepted };

// An answer as it came, check byte included (data[length - 1]).
struct Answer {
    uint8_t length = 0;
    std::array<uint8_t, QVX_FRAME_DATA_SIZE> data{};
    const uint8_t *results() const { return data.data() + 1; }
};

// Sends `code` with its parameters and waits for the phone's verdict. True when the answer
// repeats the code; otherwise the store-error number holds the reason. More than
// max_parameters bytes, or a request the port would not take, fail with store-error 3 and
// nothing is waited for.
bool exchange(QvxHandle handle, uint8_t code, const uint8_t *parameters, size_t count,
              Repeat repeat, Busy busy, Answer &answer);

// The exchange's second half, for a request an exported wrapper has written itself (the
// security-data freeze): the answer read and judged as exchange() does.
bool await_answer(QvxHandle handle, uint8_t code, Busy busy, Answer &answer);

// ---- Whole-block read into a fixed buffer -------------------------------------------------

// Reads block `id` whole into `buffer`, which holds `capacity` bytes: the same requests as
// WReadEeliteBlock / WReadEefullBlock, but a block larger than `capacity` is refused (store-
// error 5) before any byte is copied or a piece is asked for. `size` and `version` (either may
// be null) are set as soon as the phone has told them, also when the block is then refused.
bool read_block(QvxHandle handle, Store store, uint16_t id, uint8_t *buffer, size_t capacity,
                uint16_t *size, uint8_t *version);

} // namespace qvx::stores
