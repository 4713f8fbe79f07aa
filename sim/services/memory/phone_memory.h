// The simulated phone's memory: a sparse 32-bit address space with RAM and flash regions,
// the flash programming rules, and the allocation service's heap. Reached as
// `phone.state<qvx::sim::PhoneMemory>()`; tests read and preload any address directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qvx::sim {

class Phone;

// Bytes at 32-bit addresses, stored in pages created on first write. An address never
// written reads as the fill that `fill_at` gives for it.
class SparseBytes {
  public:
    explicit SparseBytes(std::function<uint8_t(uint32_t)> fill_at) : fill_at_(std::move(fill_at)) {}

    uint8_t get(uint32_t address) const;
    void set(uint32_t address, uint8_t value);
    // Forgets what was written at [address, address + n): those bytes read as their fill again.
    void forget(uint32_t address, size_t n);

  private:
    static constexpr uint32_t page_size = 4096;
    using Page = std::array<uint8_t, page_size>;
    Page &page_for(uint32_t address);

    std::function<uint8_t(uint32_t)> fill_at_;
    std::map<uint32_t, std::unique_ptr<Page>> pages_;
};

// Flash answer status bytes (data byte 1 of the 0x71 answer).
namespace flash_status {
constexpr uint8_t written = 0x00;
constexpr uint8_t needs_erase = 0x01; // the write would have to set a cleared bit
constexpr uint8_t outside_flash = 0x10;
} // namespace flash_status

// One answered flash-block request, as the hook sees it.
struct FlashWrite {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
    uint8_t status = flash_status::written;
    size_t number = 0; // 1 for the first flash-block request this phone answered
};

// What a power loss leaves of a flash write it interrupts: the first `programmed` bytes are
// programmed, the byte after them loses only those of the bits it was to clear that are also in
// `partial_bits`, and the bytes after that keep what they held. Programming only clears bits,
// so a torn byte lies between its old and its new value.
struct TornWrite {
    size_t programmed = 0;
    uint8_t partial_bits = 0;
};

class PhoneMemory {
  public:
    enum class Kind : uint8_t { unmapped, ram, flash };
    struct Region {
        uint32_t start = 0;
        uint32_t size = 0;
        Kind kind = Kind::ram;
        uint8_t fill = 0x00; // what never-written bytes read as (0xFF: erased flash)
        bool contains(uint32_t address) const { return address - start < size; }
    };

    // The default map of the simulated phone.
    static constexpr uint32_t internal_ram_start = 0x00000000; // service area at 0xE000
    static constexpr uint32_t internal_ram_size = 0x00010000;
    static constexpr uint32_t flash_start = 0x00100000; // holds the EES area at 0x104000
    static constexpr uint32_t flash_size = 0x00100000;
    static constexpr uint32_t external_ram_start = 0x00400000;
    static constexpr uint32_t external_ram_size = 0x00080000;
    // The allocation service hands out the upper half of the external RAM.
    static constexpr uint32_t heap_start = 0x00440000;
    static constexpr uint32_t heap_size = 0x00040000;

    PhoneMemory();
    // The byte store's fill reads this object's map, so it stays where it was made.
    PhoneMemory(const PhoneMemory &) = delete;
    PhoneMemory &operator=(const PhoneMemory &) = delete;

    // ---- The map ----
    void map_ram(uint32_t start, uint32_t size, uint8_t fill = 0x00);
    void map_flash(uint32_t start, uint32_t size, uint8_t fill = 0xFF);
    // Drops every region (and every byte written); the heap is left as it is.
    void clear_map();
    Kind kind(uint32_t address) const;
    // Whether every byte of [address, address + n) lies in flash.
    bool in_flash(uint32_t address, size_t n) const;

    // ---- Direct access (tests, other services): no flash rules, any address ----
    uint8_t read(uint32_t address) const { return bytes_.get(address); }
    std::vector<uint8_t> read(uint32_t address, size_t n) const;
    uint16_t read_u16(uint32_t address) const;
    uint32_t read_u32(uint32_t address) const;
    void write(uint32_t address, uint8_t value) { bytes_.set(address, value); }
    void write(uint32_t address, const std::vector<uint8_t> &bytes);
    void write_u16(uint32_t address, uint16_t value);
    void write_u32(uint32_t address, uint32_t value);
    // Puts [address, address + n) back to its region's fill (erased flash, cleared RAM).
    void erase(uint32_t address, size_t n) { bytes_.forget(address, n); }

    // ---- What the phone's services do ----
    // A store through the memory bus: RAM and unmapped addresses take it; flash cells
    // cannot be changed that way and keep their bytes.
    void store(uint32_t address, const uint8_t *bytes, size_t n);
    // Programs flash: every byte must lie in flash (else outside_flash) and may only clear
    // bits (else needs_erase); a refused write changes nothing. Counts as one flash write.
    FlashWrite program_flash(uint32_t address, const uint8_t *bytes, size_t n);
    // The status program_flash would give, with nothing programmed.
    uint8_t flash_status_of(uint32_t address, const uint8_t *bytes, size_t n) const;
    // Programs what a power loss leaves of a write that program_flash would carry out (see
    // TornWrite). Counts as one flash write.
    void program_flash_torn(uint32_t address, const uint8_t *bytes, size_t n, TornWrite torn);
    size_t flash_writes() const { return flash_writes_; }
    // Asked before each flash-block request the phone would carry out: a TornWrite means the
    // power fails while the piece is being programmed. The hook switches the phone off; the
    // piece is programmed as far as the TornWrite says and no answer goes out.
    std::function<std::optional<TornWrite>(Phone &, uint32_t address, size_t n)> power_fails_during;
    // Runs after each answered flash-block request, once its answer is on its way: the
    // place for a power cut after the k-th write (phone.set_mode(Mode::off)), or for
    // watching what was written.
    std::function<void(Phone &, const FlashWrite &)> after_flash_write;

    // ---- The software information record ----
    // Type 0x05, 0x3B answers this address; the record itself is ordinary memory (version
    // texts, the speech group text at +0x60 ...), which tests preload.
    uint32_t software_record = flash_start + 0x100;

    // ---- The allocation service's heap ----
    // Hands out `size` bytes (rounded up to 4) from the heap; 0 when no gap is big enough
    // or size is 0.
    uint32_t allocate(uint16_t size);
    // Takes back a block; false when address is not an outstanding allocation.
    bool release(uint32_t address);
    // Outstanding allocations: address -> size asked for.
    const std::map<uint32_t, uint16_t> &allocations() const { return allocations_; }
    // Frees that named nothing outstanding (a double free shows here).
    size_t bad_frees() const { return bad_frees_; }
    // Shrinks or moves the heap (tests of exhaustion); outstanding allocations are kept.
    void set_heap(uint32_t start, uint32_t size);
    // The redirect requests (type 0x07, 0x28) received, their two argument bytes each.
    std::vector<std::array<uint8_t, 2>> redirects;

  private:
    const Region *region_at(uint32_t address) const;

    std::vector<Region> regions_;
    SparseBytes bytes_;
    size_t flash_writes_ = 0;
    uint32_t heap_start_ = heap_start;
    uint32_t heap_size_ = heap_size;
    std::map<uint32_t, uint16_t> allocations_;
    std::map<uint32_t, uint32_t> allocated_extent_; // address -> bytes taken (rounded)
    size_t bad_frees_ = 0;
};

} // namespace qvx::sim
