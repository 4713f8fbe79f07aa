/*
 * Simulates a 32-bit address space whose bytes take up room only once written, and a heap that
 * hands out addresses in it. A list of regions decides what an unwritten byte reads and whether a
 * store reaches it; written bytes live in pages. Because a page copies the fill values when it is
 * made, regions should be mapped before anything is written near them. Flash programming checks
 * the whole range before it changes a byte, while the heap only keeps books and leaves the bytes
 * alone.
 */
#include "sim/services/memory/phone_memory.h"

#include <algorithm>

namespace qvx::sim {

// ---- SparseBytes ---------------------------------------------------------------------------

uint8_t SparseBytes::get(uint32_t address) const {
    auto it = pages_.find(address & ~(page_size - 1));
    // Reading makes no page, so an untouched page follows the region map as it is now.
    if (it == pages_.end()) return fill_at_(address);
    return (*it->second)[address & (page_size - 1)];
}

// Fills a new page completely, so the neighbours of the first byte written still read as they did
// before. From then on a region mapped over the page no longer changes what it reads.
SparseBytes::Page &SparseBytes::page_for(uint32_t address) {
    const uint32_t base = address & ~(page_size - 1);
    if (auto it = pages_.find(base); it != pages_.end()) return *it->second;
    // The page is whole before the map knows it, so a failed allocation leaves no empty slot.
    auto page = std::make_unique<Page>();
    for (uint32_t i = 0; i < page_size; ++i) (*page)[i] = fill_at_(base + i);
    return *pages_.emplace(base, std::move(page)).first->second;
}

void SparseBytes::set(uint32_t address, uint8_t value) {
    page_for(address)[address & (page_size - 1)] = value;
}

// Puts the current fill value back byte by byte and keeps the page. Where there is no page, the
// bytes read as fill already.
void SparseBytes::forget(uint32_t address, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t a = address + static_cast<uint32_t>(i);
        auto it = pages_.find(a & ~(page_size - 1));
        if (it != pages_.end()) (*it->second)[a & (page_size - 1)] = fill_at_(a);
    }
}

// ---- PhoneMemory ---------------------------------------------------------------------------

PhoneMemory::PhoneMemory()
    : bytes_([this](uint32_t address) {
          const Region *r = region_at(address);
          return r ? r->fill : uint8_t{0x00};
      }) {
    map_ram(internal_ram_start, internal_ram_size);
    map_flash(flash_start, flash_size);
    map_ram(external_ram_start, external_ram_size);
}

void PhoneMemory::map_ram(uint32_t start, uint32_t size, uint8_t fill) {
    regions_.push_back({start, size, Kind::ram, fill});
}

void PhoneMemory::map_flash(uint32_t start, uint32_t size, uint8_t fill) {
    regions_.push_back({start, size, Kind::flash, fill});
}

// Drops the written bytes along with the regions: until something is mapped again, every address
// is unmapped and reads 0x00. The heap's books and the flash write count stay.
void PhoneMemory::clear_map() {
    regions_.clear();
    bytes_ = SparseBytes([this](uint32_t address) {
        const Region *r = region_at(address);
        return r ? r->fill : uint8_t{0x00};
    });
}

// The result points into regions_, so it is good only until the map changes.
const PhoneMemory::Region *PhoneMemory::region_at(uint32_t address) const {
    // The region mapped last wins, so a test can lay a region over the default map.
    for (auto it = regions_.rbegin(); it != regions_.rend(); ++it)
        if (it->contains(address)) return &*it;
    return nullptr;
}

PhoneMemory::Kind PhoneMemory::kind(uint32_t address) const {
    const Region *r = region_at(address);
    return r ? r->kind : Kind::unmapped;
}

bool PhoneMemory::in_flash(uint32_t address, size_t n) const {
    for (size_t i = 0; i < n; ++i) {
        // The 64-bit sum makes a run past the top address fail instead of wrapping to 0: two bytes
        // from 0xFFFFFFFF are refused. An empty run passes.
        const uint64_t a = uint64_t{address} + i;
        if (a > 0xFFFFFFFFu || kind(static_cast<uint32_t>(a)) != Kind::flash) return false;
    }
    return true;
}

std::vector<uint8_t> PhoneMemory::read(uint32_t address, size_t n) const {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = bytes_.get(address + static_cast<uint32_t>(i));
    return out;
}

uint16_t PhoneMemory::read_u16(uint32_t address) const {
    // Low byte first: 0x34 followed by 0x12 reads as 0x1234.
    return static_cast<uint16_t>(read(address) | (read(address + 1) << 8));
}

uint32_t PhoneMemory::read_u32(uint32_t address) const {
    return static_cast<uint32_t>(read_u16(address)) |
           (static_cast<uint32_t>(read_u16(address + 2)) << 16);
}

// Ignores the region map, so it changes flash too, without the erase rule; store() and
// program_flash() are the ways that keep to it.
void PhoneMemory::write(uint32_t address, const std::vector<uint8_t> &bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes_.set(address + static_cast<uint32_t>(i), bytes[i]);
}

void PhoneMemory::write_u16(uint32_t address, uint16_t value) {
    write(address, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

void PhoneMemory::write_u32(uint32_t address, uint32_t value) {
    write_u16(address, static_cast<uint16_t>(value));
    write_u16(address + 2, static_cast<uint16_t>(value >> 16));
}

void PhoneMemory::store(uint32_t address, const uint8_t *bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t a = address + static_cast<uint32_t>(i);
        // Decided for each byte: a block that runs from RAM into flash lands only in its RAM part.
        // Unmapped addresses do take the byte.
        if (kind(a) != Kind::flash) bytes_.set(a, bytes[i]);
    }
}

// Only judges and changes nothing. Over an old 0xF0, 0x30 can be written, but 0x3C needs an erase
// because its 0x0C bits would have to rise from 0 to 1.
uint8_t PhoneMemory::flash_status_of(uint32_t address, const uint8_t *bytes, size_t n) const {
    if (!in_flash(address, n)) return flash_status::outside_flash;
    for (size_t i = 0; i < n; ++i) {
        // Programming only pulls bits from 1 to 0; rewriting a 0 as 0 is fine.
        if (bytes[i] & ~read(address + static_cast<uint32_t>(i)) & 0xFF)
            return flash_status::needs_erase;
    }
    return flash_status::written;
}

FlashWrite PhoneMemory::program_flash(uint32_t address, const uint8_t *bytes, size_t n) {
    // The status is taken before any byte changes, and a refused write still uses up a number of
    // the count.
    FlashWrite w{address, std::vector<uint8_t>(bytes, bytes + n), flash_status_of(address, bytes, n),
                 ++flash_writes_};
    if (w.status == flash_status::written)
        for (size_t i = 0; i < n; ++i) bytes_.set(address + static_cast<uint32_t>(i), bytes[i]);
    return w;
}

// Does not check the range or the erase rule itself; the caller asks flash_status_of() first.
void PhoneMemory::program_flash_torn(uint32_t address, const uint8_t *bytes, size_t n,
                                     TornWrite torn) {
    ++flash_writes_;
    const size_t whole = std::min(torn.programmed, n);
    for (size_t i = 0; i < whole; ++i) bytes_.set(address + static_cast<uint32_t>(i), bytes[i]);
    // With every byte programmed there is no torn one, and bytes[whole] would lie past the end.
    if (whole == n) return;
    const uint32_t at = address + static_cast<uint32_t>(whole);
    const uint8_t old = read(at);
    // Only bits due to fall can be caught halfway: old 0xFF, new 0x0F gives 0xF0 to clear, and
    // partial_bits 0x3C clears 0x30 of it, leaving 0xCF.
    const uint8_t to_clear = old & static_cast<uint8_t>(~bytes[whole]);
    bytes_.set(at, static_cast<uint8_t>(old & ~(to_clear & torn.partial_bits)));
}

// ---- Heap ----------------------------------------------------------------------------------

uint32_t PhoneMemory::allocate(uint16_t size) {
    if (size == 0) return 0;
    // Rounded up to a multiple of 4, in 32 bits so that 65535 becomes 65536 and not 0; 5 becomes
    // 8.
    const uint32_t extent = (uint32_t{size} + 3u) & ~3u;
    // First fit over the gaps between outstanding blocks (kept in address order).
    uint32_t candidate = heap_start_;
    for (auto [address, taken] : allocated_extent_) {
        if (address >= candidate + extent) break;
        // With 8 bytes taken at the heap's start and a block at start + 16, a request for 5 moves
        // on to start + 8 and fits exactly. The max keeps blocks below the start, left from an
        // earlier set_heap(), from pulling the candidate back.
        candidate = std::max(candidate, address + taken);
    }
    // 0 tells the caller that the allocation failed, so it can't be handed out as a block.
    if (candidate + extent > heap_start_ + heap_size_ || candidate == 0) return 0;
    allocations_[candidate] = size;
    allocated_extent_[candidate] = extent;
    return candidate;
}

bool PhoneMemory::release(uint32_t address) {
    // An address that is not the start of an outstanding block, or was released before, is counted
    // and changes nothing else. Both maps must lose the block together, or allocate() would go on
    // stepping around it.
    if (!allocations_.erase(address)) {
        ++bad_frees_;
        return false;
    }
    allocated_extent_.erase(address);
    return true;
}

// Blocks already handed out stay on the books and can still be released.
void PhoneMemory::set_heap(uint32_t start, uint32_t size) {
    heap_start_ = start;
    heap_size_ = size;
}

} // namespace qvx::sim
