// The EES: numbered blocks the library keeps in 8 KiB of the phone's flash. Nothing is ever
// erased. Every change writes bytes that are still erased or clears further bits of an entry's
// state, in an order that lets the next opening tell how far an interrupted change got: a
// rewrite marks the old entry Ending, appends the new entry as Started, writes the data, makes
// the new entry Valid and only then retires the old one.
#include "stores/ees.h"

#include "commands/level1.h"
#include "core/bytes.h"
#include "core/reset.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace qvx::stores {
namespace {

enum class OpenState : uint8_t { closed = 0, inconsistent = 1, open = 2 };

constexpr uint16_t no_entry = 0xFFFF;

std::array<uint16_t, logical_blocks> empty_map() {
    std::array<uint16_t, logical_blocks> map{};
    map.fill(no_entry);
    return map;
}

// Process-wide: one store at a time, at the fixed base.
struct Store {
    OpenState open_state = OpenState::closed;
    uint32_t directory_offset = 0;
    uint32_t data_start = 0;
    uint32_t capacity = 0;     // directory entries
    uint32_t entries_used = 0; // number of the next free entry
    uint32_t data_used = 0;    // data offset of the next entry; always even
    uint16_t max_logical = 0;
    std::array<uint16_t, logical_blocks> map = empty_map(); // logical block -> entry number
};

Store g_store;

// The open store is one for the process: EES calls from several threads go one at a time.
// Taken before any port, so that the order is always the store, then the port.
std::recursive_mutex &ees_calls() {
    static std::recursive_mutex m;
    return m;
}

// A write or delete that an exception cuts short has left flash its counters do not know of;
// like a write that failed, it closes the store, so the next opening reads what is there.
class CloseIfCutShort {
  public:
    ~CloseIfCutShort() {
        if (std::uncaught_exceptions() > pending_) g_store.open_state = OpenState::closed;
    }

  private:
    int pending_ = std::uncaught_exceptions();
};
char g_message[256] = {};

const ResetHook reset_store([] {
    g_store = Store{};
    g_message[0] = '\0';
});

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(g_message, sizeof g_message, format, args);
    va_end(args);
}

struct Entry {
    uint16_t logical = never_used;
    uint16_t length = 0;
    uint16_t offset = 0;
    uint16_t state = entry_state::empty;
};

uint32_t entry_address(uint32_t number) {
    return store_base + g_store.directory_offset + entry_size * number;
}

bool peek(QvxHandle handle, uint32_t address, uint32_t count, uint8_t *buffer) {
    return WPeekMemory(handle, address, address + count, buffer) != 0;
}

bool read_entry(QvxHandle handle, uint32_t number, Entry &entry) {
    uint8_t raw[entry_size];
    if (!peek(handle, entry_address(number), entry_size, raw)) return false;
    entry = {get_u16(raw), get_u16(raw + 2), get_u16(raw + 4), get_u16(raw + 6)};
    return true;
}

FlashResult set_state(QvxHandle handle, uint32_t number, uint16_t state) {
    uint8_t raw[2];
    put_u16(raw, state);
    return write_flash(handle, entry_address(number) + entry_state_offset, sizeof raw, raw);
}

bool pinged(QvxHandle handle) { return WPingMobile(handle) > 0; }

uint32_t round_up_even(uint32_t n) { return n + (n & 1u); }

// The data area is what the layout leaves of the 8192 bytes; a store written by other software
// may claim more than that, which counts as no room at all.
uint32_t free_data_bytes() {
    const uint32_t taken = g_store.data_start + g_store.data_used;
    return taken < store_size ? store_size - taken : 0;
}
uint32_t free_entries() {
    return g_store.entries_used < g_store.capacity ? g_store.capacity - g_store.entries_used : 0;
}
// A block that would end exactly at the end of the store is refused, as it always was.
bool data_fits(uint32_t length) { return length < free_data_bytes(); }

bool mapped(uint16_t logical) {
    return logical < logical_blocks && g_store.map[logical] != no_entry;
}

// ---- Appending a copy of a block -----------------------------------------------------------

enum class Step { mark_old_ending, write_entry, write_data, confirm_new, retire_old };

struct Outcome {
    bool ok = true;
    Step step = Step::mark_old_ending;
    FlashResult result = FlashResult::done;
};

// Writes a new copy of `logical` at the next free entry, retiring `old` (no_entry for none).
// The counters and the map change only when every step succeeded.
Outcome append_copy(QvxHandle handle, uint16_t logical, uint16_t length, const uint8_t *data,
                    uint16_t old, bool old_is_ending) {
    const uint32_t number = g_store.entries_used;
    const uint32_t offset = g_store.data_used;
    auto step = [](Step s, FlashResult r) { return Outcome{r == FlashResult::done, s, r}; };

    if (old != no_entry && !old_is_ending) {
        if (auto r = set_state(handle, old, entry_state::ending); r != FlashResult::done)
            return step(Step::mark_old_ending, r);
    }
    uint8_t entry[entry_size];
    put_u16(entry, logical);
    put_u16(entry + 2, length);
    put_u16(entry + 4, static_cast<uint16_t>(offset));
    put_u16(entry + 6, entry_state::started);
    if (auto r = write_flash(handle, entry_address(number), sizeof entry, entry);
        r != FlashResult::done)
        return step(Step::write_entry, r);
    if (auto r = write_flash(handle, store_base + g_store.data_start + offset, length, data);
        r != FlashResult::done)
        return step(Step::write_data, r);
    if (auto r = set_state(handle, number, entry_state::valid); r != FlashResult::done)
        return step(Step::confirm_new, r);
    if (old != no_entry) {
        if (auto r = set_state(handle, old, entry_state::invalid); r != FlashResult::done)
            return step(Step::retire_old, r);
    }
    g_store.map[logical] = static_cast<uint16_t>(number);
    g_store.entries_used = number + 1;
    g_store.data_used = round_up_even(offset + length);
    return {};
}

// ---- Opening ---------------------------------------------------------------------------------

int32_t information_failure() {
    say("Could not get Information from Mobile \n");
    return fail(fid::WEesInit, err::info_read_failed);
}

int32_t cannot_format() {
    say("Impossible to \"format\" EES, you must erase the whole block\n");
    return fail(fid::WEesInit, err::format_failed);
}

int32_t inconsistent(uint16_t error) {
    g_store.open_state = OpenState::inconsistent;
    return fail(fid::WEesInit, error);
}

// The rewrite of an interrupted block could not be finished here; a later opening finds it.
int32_t unfinished_rewrite(uint16_t logical, uint32_t ending, FlashResult result) {
    if (result == FlashResult::unknown_flash) {
        say("Unknown Flash in Mobile");
        return fail(fid::WEesInit, err::unknown_flash);
    }
    say("Logischer Block %d umkopieren, Starting: %d Ending %d\n", logical, 65535,
        static_cast<int>(ending));
    return inconsistent(err::invalid_block_state);
}

int32_t format_erased_store(QvxHandle handle) {
    uint8_t probe[16];
    // An EEFULL store keeps its own marker here; the area is not ours to format then.
    if (!peek(handle, store_base + layout_offset, sizeof probe, probe) ||
        (probe[2] == 'E' && probe[3] == 'E')) {
        say("Mobile already contains EEFULL ! Don't touch any more \n");
        return fail(fid::WEesInit, err::flash_has_eefull);
    }
    const uint8_t signature[6] = {'E', 'E', 'S', 'V', 0x00, format_version_minor};
    uint8_t directory_offset[2], directory_size[2];
    put_u16(directory_offset, format_directory_offset);
    put_u16(directory_size, format_directory_size);
    FlashResult r = write_flash(handle, store_base + signature_offset, 6, signature);
    if (r == FlashResult::done)
        r = write_flash(handle, store_base + layout_offset, 2, directory_offset);
    if (r == FlashResult::done)
        r = write_flash(handle, store_base + layout_offset + 2, 2, directory_size);
    if (r == FlashResult::unknown_flash) {
        say("Unknown Flash in Mobile !\n");
        return fail(fid::WEesInit, err::unknown_flash);
    }
    if (r != FlashResult::done) return cannot_format();

    g_store.directory_offset = format_directory_offset;
    g_store.data_start = format_directory_offset + format_directory_size;
    g_store.capacity = format_directory_size / entry_size;
    g_store.entries_used = 0;
    g_store.data_used = 0;
    g_store.open_state = OpenState::open;
    return 1;
}

// What the format leaves in the header: the signature and version, ten erased bytes, then the
// directory's offset and size.
constexpr size_t header_size = layout_offset + 4;
std::array<uint8_t, header_size> format_header() {
    std::array<uint8_t, header_size> bytes;
    bytes.fill(0xFF);
    const uint8_t signature[6] = {'E', 'E', 'S', 'V', 0x00, format_version_minor};
    std::memcpy(bytes.data() + signature_offset, signature, sizeof signature);
    put_u16(bytes.data() + layout_offset, format_directory_offset);
    put_u16(bytes.data() + layout_offset + 2, format_directory_size);
    return bytes;
}

// A format that lost its power part-way through a piece leaves its bytes programmed in the
// order it writes them, up to one byte that is on its way to its value (programming only
// clears bits), with erased bytes after it and an empty directory. Formatting such an area
// again finishes the job; any other area may hold another store's data and is judged as before.
// `layout` holds the four bytes at 0x10 when they were read already; otherwise they are read
// only if the header bytes could belong to such a format.
bool format_cut_short(QvxHandle handle, const uint8_t (&header)[16], const uint8_t *layout) {
    static const std::array<uint8_t, header_size> target = format_header();
    static const uint8_t write_order[] = {0, 1, 2, 3, 4, 5, 0x10, 0x11, 0x12, 0x13};
    uint8_t found[header_size];
    std::memcpy(found, header, sizeof header);
    auto torn_on_its_way = [&] {
        size_t next = 0;
        while (next < std::size(write_order) && found[write_order[next]] == target[write_order[next]])
            ++next;
        if (next == std::size(write_order)) return false; // a finished format
        const uint8_t at = write_order[next];
        if ((found[at] & target[at]) != target[at]) return false;
        for (size_t i = next + 1; i < std::size(write_order); ++i)
            if (found[write_order[i]] != 0xFF) return false;
        for (size_t i = 6; i < layout_offset; ++i)
            if (found[i] != 0xFF) return false;
        return true;
    };
    if (layout) {
        std::memcpy(found + layout_offset, layout, 4);
    } else {
        std::memset(found + layout_offset, 0xFF, 4);
        if (!torn_on_its_way() ||
            !peek(handle, store_base + layout_offset, 4, found + layout_offset))
            return false;
    }
    if (!torn_on_its_way()) return false;
    std::vector<uint8_t> directory(format_directory_size);
    if (!peek(handle, store_base + format_directory_offset, format_directory_size,
              directory.data()))
        return false;
    for (uint8_t byte : directory)
        if (byte != 0xFF) return false;
    return true;
}

struct Pair {
    uint32_t started = no_entry;
    uint32_t ending = no_entry;
    uint16_t logical = 0;
};

// An Ending entry that no Valid copy replaces is the only copy of its block: copy it anew so
// the block is Valid again, or, without room for that, keep it as the block's current copy.
int32_t keep_orphaned_copy(QvxHandle handle, uint32_t ending, const Entry &entry) {
    if (free_entries() == 0 || !data_fits(entry.length)) {
        g_store.map[entry.logical] = static_cast<uint16_t>(ending);
        return 1;
    }
    std::vector<uint8_t> data(entry.length);
    if (entry.length &&
        !peek(handle, store_base + g_store.data_start + entry.offset, entry.length, data.data()))
        return unfinished_rewrite(entry.logical, ending, FlashResult::no_acknowledgment);
    const Outcome outcome = append_copy(handle, entry.logical, entry.length, data.data(),
                                        static_cast<uint16_t>(ending), true);
    if (!outcome.ok) return unfinished_rewrite(entry.logical, ending, outcome.result);
    return 1;
}

int32_t scan_directory(QvxHandle handle) {
    uint32_t highest_offset = 0, highest_length = 0;
    std::vector<std::pair<uint32_t, Entry>> endings;
    Pair pair;
    uint32_t number = 0;
    for (; number < g_store.capacity; ++number) {
        Entry entry;
        if (!read_entry(handle, number, entry)) return information_failure();
        if (entry.logical == never_used) break;
        // An entry whose state never left Empty was cut short while its own eight bytes went
        // to flash: its offset and length may be half-written, and no data followed them.
        if (entry.state != entry_state::empty && entry.offset >= highest_offset) {
            highest_offset = entry.offset;
            highest_length = entry.length;
        }
        // Blocks from 100 on belong to no map slot: they are only counted, so that their
        // entries and data are never written over.
        if (entry.logical >= logical_blocks) continue;
        if (entry.state == entry_state::valid) {
            uint16_t &slot = g_store.map[entry.logical];
            if (slot != no_entry) {
                say("Logischer Block %d ist physikalisch im Block %d und im Block %d definiert !",
                    entry.logical, slot, static_cast<int>(number));
                g_store.entries_used = number;
                return inconsistent(err::block_valid_twice);
            }
            slot = static_cast<uint16_t>(number);
        } else if (entry.state == entry_state::ending) {
            endings.emplace_back(number, entry);
        } else if (entry.state == entry_state::started) {
            // A Started entry belongs to an interrupted rewrite only if its own block's old
            // copy is Ending; otherwise nothing tells whether its data is complete.
            uint32_t partner = no_entry;
            for (auto &[ending, old] : endings)
                if (old.logical == entry.logical) partner = ending;
            if (partner == no_entry) {
                say("Logischer Block %d hat ungueltigen Zustand: %s im Phys-Block %d",
                    entry.logical, "Started", static_cast<int>(number));
                g_store.entries_used = number;
                return inconsistent(err::invalid_block_state);
            }
            if (pair.started == no_entry) pair = {number, partner, entry.logical};
        }
    }
    g_store.entries_used = number;
    g_store.data_used = round_up_even(highest_offset + highest_length);

    if (pair.started != no_entry) {
        say("Logischer Block %d umkopieren, Starting: %d Ending %d\n", pair.logical,
            static_cast<int>(pair.started), static_cast<int>(pair.ending));
        return inconsistent(err::invalid_block_state);
    }
    for (auto &[ending, old] : endings) {
        if (mapped(old.logical)) {
            // Its new copy became Valid before the old one was retired: finish that.
            if (auto r = set_state(handle, ending, entry_state::invalid); r != FlashResult::done)
                return unfinished_rewrite(old.logical, ending, r);
        } else if (!keep_orphaned_copy(handle, ending, old)) {
            return 0;
        }
    }

    g_store.max_logical = 0;
    for (uint16_t logical = 0; logical < logical_blocks; ++logical)
        if (mapped(logical)) g_store.max_logical = logical;
    g_store.open_state = OpenState::open;
    return 1;
}

bool store_is_open() { return g_store.open_state == OpenState::open; }

int32_t not_initialised(uint16_t function_id) {
    say("EES is not initialised");
    return fail(function_id, err::ees_not_initialised);
}

int32_t ping_failed(uint16_t function_id) {
    say("Could not Ping Mobile");
    return fail(function_id, err::ping_failed);
}

int32_t retire_entry(QvxHandle handle, uint16_t function_id, uint32_t number) {
    const FlashResult r = set_state(handle, number, entry_state::invalid);
    if (r == FlashResult::done) return 1;
    if (r == FlashResult::unknown_flash) {
        say("Unknown Flash in Mobile");
        return fail(function_id, err::unknown_flash);
    }
    say("Error while deleting DIR-Entry");
    return fail(function_id, err::no_write_ack);
}

// Each flash piece is acknowledged by its echo, with a status byte where it failed.
constexpr level1::Row flash_acknowledgment{.request = commands::request::write_flash_block};

} // namespace

FlashResult write_flash(QvxHandle handle, uint32_t address, size_t length, const uint8_t *bytes) {
    for (size_t written = 0; written < length;) {
        const size_t count = length - written < flash_piece_size ? length - written
                                                                 : flash_piece_size;
        uint8_t piece[flash_piece_size];
        std::memcpy(piece, bytes + written, count);
        level1::Answer answer;
        bool acknowledged = false;
        for (int attempt = 0; attempt < flash_attempts && !acknowledged; ++attempt) {
            // Only the acknowledgment counts; a send that failed simply gets none.
            WAWriteFlashBlock(handle, address + static_cast<uint32_t>(written),
                              static_cast<uint16_t>(count), piece);
            acknowledged = level1::receive(handle, flash_acknowledgment, answer);
        }
        if (!acknowledged) return FlashResult::no_acknowledgment;
        if (answer.length == 2 && answer.byte(1) != 0)
            return answer.byte(1) == flash_status_unknown_flash ? FlashResult::unknown_flash
                                                                : FlashResult::refused;
        written += count;
    }
    return FlashResult::done;
}

} // namespace qvx::stores

using namespace qvx;
using namespace qvx::stores;

extern "C" QVX_API int32_t QVX_CALL WEesInit(QvxHandle handle) QVX_GUARD {
    const std::lock_guard one_at_a_time(ees_calls());
    g_store.open_state = OpenState::closed;
    if (!pinged(handle)) return ping_failed(fid::WEesInit);
    g_store.max_logical = 0;
    g_store.map = empty_map();

    uint8_t header[16];
    if (!peek(handle, store_base + signature_offset, sizeof header, header))
        return information_failure();
    static const uint8_t signature[5] = {'E', 'E', 'S', 'V', 0x00};
    if (std::memcmp(header, signature, sizeof signature) != 0) {
        bool erased = true;
        for (size_t i = 0; i < sizeof signature; ++i) erased = erased && header[i] == 0xFF;
        if (erased) return format_erased_store(handle);
        if (format_cut_short(handle, header, nullptr)) return format_erased_store(handle);
        return cannot_format();
    }
    const int version = header[4] * 100 + header[5];
    uint8_t layout[4];
    if (!peek(handle, store_base + layout_offset, sizeof layout, layout))
        return information_failure();
    const uint16_t directory_offset = get_u16(layout), directory_size = get_u16(layout + 2);
    // A format cut short leaves the layout erased: formatting again finishes it.
    if (directory_offset == 0xFFFF || directory_size == 0xFFFF) return format_erased_store(handle);

    // A layout torn on its way to flash may look like one that leaves the store, or like a
    // directory so large that no data fits.
    if (format_cut_short(handle, header, layout)) return format_erased_store(handle);

    // A layout whose directory leaves the store would have entries written over the header
    // or past the store's end, into flash that is not ours.
    if (version > highest_known_version || directory_offset < layout_offset + sizeof layout ||
        directory_offset + directory_size > store_size) {
        say("Unknown EES-Version !\n");
        return fail(fid::WEesInit, err::unknown_ees_version);
    }
    g_store.directory_offset = directory_offset;
    g_store.capacity = directory_size / entry_size;
    g_store.data_start = static_cast<uint32_t>(directory_offset) + directory_size;
    return scan_directory(handle);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WEesDeact(void) QVX_GUARD {
    const std::lock_guard one_at_a_time(ees_calls());
    if (g_store.open_state == OpenState::closed) return fail(fid::WEesDeact, err::ees_not_initialised);
    g_store.open_state = OpenState::closed;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WEesReadBlock(QvxHandle handle, uint16_t logical_block,
                                                  uint16_t *length, uint8_t *buffer) QVX_GUARD {
    const std::lock_guard one_at_a_time(ees_calls());
    if (!store_is_open()) return not_initialised(fid::WEesReadBlock);
    if (!length || !buffer) return fail(fid::WEesReadBlock, err::null_pointer);
    if (!pinged(handle)) return ping_failed(fid::WEesReadBlock);
    if (!mapped(logical_block)) {
        say("Block %d doesn't exist in EES", logical_block);
        return fail(fid::WEesReadBlock, err::block_missing);
    }
    Entry entry;
    const bool entry_read = read_entry(handle, g_store.map[logical_block], entry);
    // The caller's buffer holds what fits in the data area; a length claiming more cannot be
    // this block's and is not copied.
    if (!entry_read || entry.offset + entry.length > store_size - g_store.data_start) {
        say("Error reading Block %d from EES", logical_block);
        return fail(fid::WEesReadBlock, err::block_read_failed);
    }
    *length = entry.length;
    // An empty block has no bytes to fetch (a read of none is refused by the phone link).
    if (entry.length &&
        !peek(handle, store_base + g_store.data_start + entry.offset, entry.length, buffer)) {
        say("Error reading Block %d from EES", logical_block);
        return fail(fid::WEesReadBlock, err::block_read_failed);
    }
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WEesWriteBlock(QvxHandle handle, uint16_t logical_block,
                                                   uint16_t length, const uint8_t *data) QVX_GUARD {
    const std::lock_guard one_at_a_time(ees_calls());
    const CloseIfCutShort close_if_cut_short;
    if (!store_is_open()) return not_initialised(fid::WEesWriteBlock);
    if (logical_block >= logical_blocks) return fail(fid::WEesWriteBlock, err::block_missing);
    // Found out only after the new entry went to flash, missing data would leave it Started.
    if (!data && length) return fail(fid::WEesWriteBlock, err::null_pointer);
    if (!pinged(handle)) return ping_failed(fid::WEesWriteBlock);
    if (free_entries() == 0) {
        say("No space in Directory, please use the Garbage-Collection. Space in Data-Area: %u "
            "Bytes",
            free_data_bytes());
        return fail(fid::WEesWriteBlock, err::no_directory_space);
    }
    if (!data_fits(length)) {
        say("No Space in Data-Area, please use the Garbage-Collection. Space in Data-Area: %u "
            "Bytes, Space in Dir: %u Bytes",
            free_data_bytes(), free_entries() * entry_size);
        return fail(fid::WEesWriteBlock, err::no_data_space);
    }
    const Outcome outcome =
        append_copy(handle, logical_block, length, data, g_store.map[logical_block], false);
    if (outcome.ok) return 1;

    // What the failed write left in flash is not in the counters; closing makes the next
    // opening find it, so no later write can land on top of it.
    g_store.open_state = OpenState::closed;
    const bool early = outcome.step == Step::mark_old_ending ||
                       outcome.step == Step::write_entry || outcome.step == Step::write_data;
    if (early && outcome.result == FlashResult::unknown_flash) {
        say("Unknown Flash in Mobile");
        return fail(fid::WEesWriteBlock, err::unknown_flash);
    }
    say(outcome.step == Step::write_data ? "Error while writing Data" : "Error while writing DIR");
    return fail(fid::WEesWriteBlock, err::no_write_ack);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WEesDeleteBlock(QvxHandle handle, uint16_t logical_block) QVX_GUARD {
    const std::lock_guard one_at_a_time(ees_calls());
    const CloseIfCutShort close_if_cut_short;
    if (!store_is_open()) return fail(fid::WEesDeleteBlock, err::ees_not_initialised);
    if (!mapped(logical_block)) return fail(fid::WEesDeleteBlock, err::block_missing);
    if (!pinged(handle)) return ping_failed(fid::WEesDeleteBlock);
    if (!retire_entry(handle, fid::WEesDeleteBlock, g_store.map[logical_block])) return 0;
    g_store.map[logical_block] = no_entry;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WEesDeleteBlockWithPhysicalNr(QvxHandle handle,
                                                                  uint16_t entry_number) QVX_GUARD {
    const std::lock_guard one_at_a_time(ees_calls());
    const CloseIfCutShort close_if_cut_short;
    constexpr uint16_t id = fid::WEesDeleteBlockWithPhysicalNr;
    if (g_store.open_state == OpenState::closed) return fail(id, err::ees_not_initialised);
    // The entry at which an Inconsistent opening stopped is one past the counted ones. With a
    // full directory that one is past the last entry: its address is the data area's start.
    if (entry_number > g_store.entries_used || entry_number >= g_store.capacity)
        return fail(id, err::block_missing);
    if (!pinged(handle)) return fail(id, err::ping_failed);
    // Retiring a never-used entry would leave the next write an entry whose state can no
    // longer become Started, and the store could never be written again.
    Entry entry;
    if (!read_entry(handle, entry_number, entry)) return fail(id, err::block_read_failed);
    if (entry.logical == never_used) return fail(id, err::block_missing);
    if (!retire_entry(handle, id, entry_number)) return 0;
    for (uint16_t &slot : g_store.map)
        if (slot == entry_number) slot = no_entry;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WEesGiveMaxLogBlock(uint16_t *number) QVX_GUARD {
    const std::lock_guard one_at_a_time(ees_calls());
    if (!store_is_open()) return fail(fid::WEesGiveMaxLogBlock, err::ees_not_initialised);
    if (!number) return fail(fid::WEesGiveMaxLogBlock, err::null_pointer);
    *number = g_store.max_logical;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WEesGiveMaxSpaceValues(uint16_t *free_directory_entries,
                                                           uint16_t *free_data_area_bytes) QVX_GUARD {
    const std::lock_guard one_at_a_time(ees_calls());
    if (!store_is_open()) return fail(fid::WEesGiveMaxSpaceValues, err::ees_not_initialised);
    if (!free_directory_entries || !free_data_area_bytes)
        return fail(fid::WEesGiveMaxSpaceValues, err::null_pointer);
    *free_directory_entries = static_cast<uint16_t>(free_entries());
    *free_data_area_bytes = static_cast<uint16_t>(free_data_bytes());
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WEesDoesBlockExist(uint16_t logical_block) QVX_GUARD {
    const std::lock_guard one_at_a_time(ees_calls());
    if (!store_is_open()) return fail(fid::WEesDoesBlockExist, err::ees_not_initialised);
    if (!mapped(logical_block)) return fail(fid::WEesDoesBlockExist, err::block_missing);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API const char *QVX_CALL WEesGiveExtendedErrInformation(void) QVX_GUARD { return g_message; } QVX_GUARD_END

extern "C" QVX_API const char *QVX_CALL WEesGiveLibVersion(void) QVX_GUARD { return "0.95"; } QVX_GUARD_END
