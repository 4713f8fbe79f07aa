// Calibrated ramps in EELITE: one block per (band, PCL, c1, c2), numbered by each family's
// slot rule, beside the per-band key-value blocks and the N83 compensation blocks. Every
// family is a row of one table; one writer and one reader serve them all.
#include "commands/level1.h"
#include "commands/protocol.h"
#include "core/bytes.h"
#include "qvx/qvx.h"
#include "rf/ramp_shapes.h"
#include "rf/bands.h"
#include "stores/block_service.h"
#include "transport/boundary.h"
#include "transport/errors.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qvx::rf {
namespace {

// ---- Slot rules ------------------------------------------------------------------------
// Each takes a PCL inside its range and condition indexes 0-2.

int g74_low_slot(int32_t pcl, int32_t c1, int32_t c2) {
    // Three bands of PCLs: 5-7 have a slot for each c1 and c2 (0-26), 8-14 one slot each whatever
    // the conditions (27-33), 15-19 one for each c1 (34-48). PCL 7 with c1 = 1, c2 = 2 gives 63 +
    // 3 + 2 - 45 = 23. The constants make the three runs meet without gap or overlap, so changing
    // one moves ramps already stored.
    if (pcl <= 7) return 9 * pcl + 3 * c1 + c2 - 45;
    if (pcl <= 14) return pcl + 19;
    return 3 * pcl + c1 - 11;
}

// The same scheme over PCL 0-15: 0-2 fill slots 0-26, 3-10 fill 27-34, and 11-15 fill 35-49 by c1
// alone. That is 50 slots, one more than the low band, because the middle run has eight PCLs
// instead of seven.
int g74_high_slot(int32_t pcl, int32_t c1, int32_t c2) {
    if (pcl <= 2) return 9 * pcl + 3 * c1 + c2;
    if (pcl <= 10) return pcl + 24;
    return 3 * pcl + c1 + 2;
}

// The D27X's extreme PCLs keep their nominal ramp (c1 = c2 = 1) in the plain sequence and put
// the variants above it: `nominal` is that slot, `variants` the first variant's.
int d27x_edge_slot(int nominal, int variants, int32_t c1, int32_t c2) {
    // The eight variants take consecutive slots from `variants`: c2 = 0 gives +0 to +2, c2 = 1
    // gives +3 and +4 for c1 = 0 and 2, and c2 = 2 gives +5 to +7. The case c1 = c2 = 1 is the
    // ninth and goes to `nominal`, so it must not be given a place in this run.
    if (c2 == 0) return variants + c1;
    if (c2 == 1) return c1 == 1 ? nominal : (c1 == 0 ? variants + 3 : variants + 4);
    return variants + 5 + c1;
}

// PCL 5-19 at nominal conditions are slots 0-14. The variants start at 31, not 15, because the
// high band's blocks lie between: with base 3 the low band holds blocks 3-17 and 34-43, the high
// band with base 18 holds 18-33 and 44-53.
int d27x_low_slot(int32_t pcl, int32_t c1, int32_t c2) {
    if (pcl == 5) return d27x_edge_slot(0, 31, c1, c2);
    // PCLs 6-18 ignore both conditions, so a ramp written for one condition is the one read back
    // for every other.
    if (pcl <= 18) return pcl - 5;
    return c1 == 1 ? 14 : (c1 == 0 ? 39 : 40);
}

// PCL 0-15 at nominal conditions are slots 0-15, the variants of PCL 0 are 26-33 and those of PCL
// 15 are 34 and 35. Slots 16-25 must stay unused: counted from base 18 they are blocks 34-43,
// which belong to the low band's variants.
int d27x_high_slot(int32_t pcl, int32_t c1, int32_t c2) {
    if (pcl == 0) return d27x_edge_slot(0, 26, c1, c2);
    if (pcl <= 14) return pcl;
    return c1 == 1 ? 15 : (c1 == 0 ? 34 : 35);
}

// Two PCL pairs of the XJ27 share their blocks: c1 picks one of three.
int xj27_shared_slot(int32_t c1, int first, int middle, int last) {
    // Any c1 other than 0 or 1 gets `last`, which is right only because c1 has been limited to 0-2
    // before a slot rule runs.
    return c1 == 0 ? first : (c1 == 1 ? middle : last);
}

// The G74 low layout with fewer distinct ramps: still slots 0-48, but 20, 24 and 32 are never
// produced. PCL 12, 13 and 14 borrow places that the G74 rule gives to PCL 7.
int xj27_low_slot(int32_t pcl, int32_t c1, int32_t c2) {
    if (pcl <= 6) return 9 * pcl + 3 * c1 + c2 - 45;
    // c2 is ignored here, and c1 picks 19, 22 or 25, the places the G74 rule uses for c2 = 1. The
    // places left and right of them are what the shared slots below take.
    if (pcl == 7) return 19 + 3 * c1;
    if (pcl <= 11) return pcl + 19;
    if (pcl == 12) return xj27_shared_slot(c1, 18, 31, 21);
    // PCL 13 and 14 are one pair: both give 23, 33 or 26 for c1 = 0, 1, 2. Writing PCL 13
    // therefore also replaces what PCL 14 reads back.
    if (pcl <= 14) return xj27_shared_slot(c1, 23, 33, 26);
    return 3 * pcl + c1 - 11;
}

// The high-band counterpart, slots 0-49 with 20, 24 and 33 never produced. PCL 9 and 10 are the
// pair that shares blocks; PCL 8 has its own three, chosen by c1.
int xj27_high_slot(int32_t pcl, int32_t c1, int32_t c2) {
    if (pcl <= 1) return 9 * pcl + 3 * c1 + c2;
    if (pcl == 2) return 19 + 3 * c1;
    if (pcl <= 7) return pcl + 24;
    if (pcl == 8) return xj27_shared_slot(c1, 18, 32, 21);
    if (pcl <= 10) return xj27_shared_slot(c1, 23, 34, 26);
    return 3 * pcl + c1 + 2;
}

// The lookup's result is dereferenced unchecked, so these two adapters may run only after
// checked_placement has accepted the PCL and the conditions.
int r62_gsm_slot(int32_t pcl, int32_t c1, int32_t c2) { return *r62_slot(r62_gsm, pcl, c1, c2); }
int r62_pcn_slot(int32_t pcl, int32_t c1, int32_t c2) { return *r62_slot(r62_pcn, pcl, c1, c2); }

// A band's PCL range and the rule that numbers its slots (none: the phone names the block).
struct Slots {
    // Both ends are inclusive. checked_placement holds a PCL to this range, and the slot rules
    // rely on it: for PCL 4 the G74 low rule would give a negative slot.
    int32_t first_pcl, last_pcl;
    int (*slot)(int32_t pcl, int32_t c1, int32_t c2);
};

constexpr Slots g74_low{5, 19, g74_low_slot};
constexpr Slots g74_high{0, 15, g74_high_slot};
constexpr Slots d27x_low{5, 19, d27x_low_slot};
constexpr Slots d27x_high{0, 15, d27x_high_slot};
constexpr Slots xj27_low{5, 19, xj27_low_slot};
constexpr Slots xj27_high{0, 15, xj27_high_slot};
constexpr Slots r62_gsm_slots{5, 19, r62_gsm_slot};
constexpr Slots r62_pcn_slots{0, 15, r62_pcn_slot};
// These have a PCL range but no rule. A null `slot` means the phone is asked for the block, which
// is different from a null `slots` in a Placement, where the band itself is refused.
constexpr Slots phone_low{5, 19, nullptr};
constexpr Slots phone_high{0, 15, nullptr};

// Conditions run 0-2, and the slot rules multiply c1 by 3 on that basis. A fourth value would run
// into the slots of the next c1 or PCL.
constexpr int32_t last_condition = 2;

// ---- Block forms -------------------------------------------------------------------------

constexpr uint16_t short_form = 32;

// What a writer stores and what a reader takes: the size and version written; blocks of that
// size, or of 32 bytes with `short_version`, are accepted. The written size is also what the
// reader's buffer holds: a larger block is refused before a byte of it is read.
struct Form {
    // With {64, 1, 1} a writer stores 64 bytes as version 1, and a reader takes any 64-byte block
    // or a 32-byte one of version 1. With {32, 4} only 32-byte blocks pass. The version is
    // compared for the short form alone.
    uint16_t size;
    uint8_t version;
    // Wider than the stored byte, so that -1 cannot be mistaken for one of the versions 0-255.
    int16_t short_version = -1; // -1: no 32-byte form besides the written one
    bool accepts(uint16_t stored, uint8_t stored_version) const {
        return stored == size || (short_version >= 0 && stored == short_form &&
                                  stored_version == static_cast<uint8_t>(short_version));
    }
};

constexpr uint16_t key_values_size = 348;
// Sizes the work buffer in read_form, which is filled up to the size of the form in use. A form
// larger than the key values must raise this constant too.
constexpr size_t largest_form = key_values_size;

// ---- Families ----------------------------------------------------------------------------

enum class BandArgument : uint8_t {
    // The two kinds treat odd values differently: band 2 or -1 means the high band for a flag
    // family but is refused by a code family.
    flag, // 0 the low band, any other value the high band
    code, // a band code; those without a placement are refused
};

struct Placement {
    // The block number is `base` plus the slot. For families whose blocks the phone names, the
    // base is not used.
    uint16_t base = 0;
    const Slots *slots = nullptr; // none: no such band
};

struct RampFamily {
    BandArgument band_argument;
    std::array<Placement, band_count> bands; // flag: [0] band 0, [1] every other value
    Form form;
};

// Low slots 0-14 and 31-40 become blocks 3-17 and 34-43, high slots 0-15 and 26-35 become 18-33
// and 44-53. The two bands interleave without meeting, so neither base can be moved alone.
constexpr RampFamily d27x{BandArgument::flag, {{{3, &d27x_low}, {18, &d27x_high}}}, {32, 1}};
// The low band takes blocks 3-51 and the high band 77-126. Ramps are written as 64 bytes, version
// 1, and 32-byte blocks of version 1 can still be read.
constexpr RampFamily g74{BandArgument::flag, {{{3, &g74_low}, {77, &g74_high}}}, {64, 1, 1}};
// Same blocks as the plain G74, different form: a ramp written through one family replaces the one
// the other keeps under the same number.
constexpr RampFamily g74_hing{BandArgument::flag, {{{3, &g74_low}, {77, &g74_high}}}, {32, 4}};
// Bands 1 and 7 both start at block 3, so they read and write the same low ramps. Band 4 has its
// own high ramps in blocks 168-217, apart from band 3's 77-126.
constexpr RampFamily n83_ru{
    BandArgument::code,
    {{{}, {3, &g74_low}, {}, {77, &g74_high}, {168, &g74_high}, {}, {}, {3, &g74_low}}},
    {32, 10}};
// Unlike the family above, band 7 has its own low ramps, blocks 231-279, so bands 1 and 7 do not
// overwrite each other.
constexpr RampFamily n83_ko{
    BandArgument::code,
    {{{}, {3, &g74_low}, {}, {77, &g74_high}, {168, &g74_high}, {}, {}, {231, &g74_low}}},
    {32, 3}};
// Here both pairs share: bands 1 and 7 use the blocks from 3, bands 3 and 4 those from 77.
constexpr RampFamily n83_pe{
    BandArgument::code,
    {{{}, {3, &g74_low}, {}, {77, &g74_high}, {77, &g74_high}, {}, {}, {3, &g74_low}}},
    {64, 1, 1}};
// No two bands share blocks: 3-51, 77-126, 177-226 and 240-288. The layout within each run comes
// from the XJ27 rules, not the G74 ones.
constexpr RampFamily xj27{
    BandArgument::code,
    {{{}, {3, &xj27_low}, {}, {77, &xj27_high}, {177, &xj27_high}, {}, {}, {240, &xj27_low}}},
    {64, 3, 3}};
// The zero bases are placeholders. What counts here is which bands have a placement and which PCL
// range each allows before the phone is asked.
constexpr RampFamily gl{
    BandArgument::code,
    {{{}, {0, &phone_low}, {}, {0, &phone_high}, {0, &phone_high}, {}, {}, {0, &phone_low}}},
    {64, 3, 3}};
// Flag 0 selects the GSM slots from block 77, any other flag the PCN slots from 108. There is no
// short version, so a reader accepts 64-byte blocks only.
constexpr RampFamily r62{BandArgument::flag, {{{77, &r62_gsm_slots}, {108, &r62_pcn_slots}}}, {64, 1}};

// For a flag family the result is never null, as both of its entries are filled in. For a code
// family the range test must stay ahead of the indexing, and an entry without slots counts as no
// band.
const Placement *placement_of(const RampFamily &family, int32_t band) {
    if (family.band_argument == BandArgument::flag) return &family.bands[band != 0 ? 1 : 0];
    if (band < 0 || band >= band_count || !family.bands[band].slots) return nullptr;
    return &family.bands[band];
}

// The checks every ramp operation makes first: band, its PCL range, c1 and c2.
const Placement *checked_placement(const RampFamily &family, int32_t band, int32_t pcl,
                                   int32_t c1, int32_t c2) {
    // The band comes first because the PCL range is read from its placement. What passes here
    // meets the preconditions of every slot rule, including the R62 ones that dereference their
    // lookup.
    const Placement *p = placement_of(family, band);
    if (!p || pcl < p->slots->first_pcl || pcl > p->slots->last_pcl) return nullptr;
    if (c1 < 0 || c1 > last_condition || c2 < 0 || c2 > last_condition) return nullptr;
    return p;
}

// ---- Key values and compensation --------------------------------------------------------

constexpr Form key_values_form{key_values_size, 1};

// Block 0 can serve as "no such band" because no key values are kept there. Both the writer and
// the reader of key values turn it into a refusal.
struct KeyValueFamily {
    BandArgument band_argument;
    std::array<uint16_t, band_count> blocks; // 0: no such band; flag: [0] band 0, [1] others
};

constexpr KeyValueFamily g74_key_values{BandArgument::flag, {1, 2}};
// Follows the sharing of the family's ramps: bands 1 and 7 use block 1, band 3 block 2, and band 4
// block 167, just below its ramps at 168. Changing which bands share there means changing it here
// as well.
constexpr KeyValueFamily n83_ru_key_values{BandArgument::code, {0, 1, 0, 2, 167, 0, 0, 1}};
// Band 7 has its own block 230, directly below its own ramps, which begin at 231.
constexpr KeyValueFamily n83_ko_key_values{BandArgument::code, {0, 1, 0, 2, 167, 0, 0, 230}};
// Bands 3 and 4 share block 2, just as they share their ramps, so key values written for one are
// read back for the other.
constexpr KeyValueFamily n83_pe_key_values{BandArgument::code, {0, 1, 0, 2, 2, 0, 0, 1}};
constexpr KeyValueFamily xj27_key_values{BandArgument::code, {0, 1, 0, 2, 153, 0, 0, 239}};

// Returns 0 for a band code out of range or without a block, and stores no error itself. The
// caller picks the pair, since only it knows whether it was writing or reading.
uint16_t key_value_block(const KeyValueFamily &family, int32_t band) {
    if (family.band_argument == BandArgument::flag) return family.blocks[band != 0 ? 1 : 0];
    return band >= 0 && band < band_count ? family.blocks[band] : 0;
}

constexpr Form compensation_form{20, 10};
// Only bands 1, 3 and 4 have compensation values. Blocks 221-223 lie just above the last N83 band
// 4 ramp, block 217, and below the key values in block 230.
constexpr std::array<uint16_t, band_count> compensation_blocks{0, 221, 0, 222, 223, 0, 0, 0};

// ---- The writer and the reader ----------------------------------------------------------

int32_t refuse_write() { return fail(fid::WWriteRampToFlash, err::invalid_power_ramp); }
int32_t refuse_read() { return fail(fid::WReadRampFromFlash, err::invalid_power_ramp); }

// Always stores the full form size, so `data` must hold that many bytes: 64 for a G74 ramp, 348
// for key values. The 32-byte short form is accepted by readers but never written for a 64-byte
// family.
int32_t write_form(QvxHandle handle, uint16_t block, const Form &form, const uint8_t *data) {
    return WWriteEeliteBlock(handle, block, form.size, form.version, data);
}

// The block number of a ramp the phone names itself; 0 when it could not say.
uint16_t number_from_phone(QvxHandle handle, int32_t band, int32_t pcl, int32_t c1, int32_t c2,
                           int32_t c3) {
    // The narrowing casts lose nothing, because ramp_block has already limited the band, the PCL
    // and c1 to c3. An answer of 0 is treated like no answer, as 0 means "no block" to the
    // callers.
    uint16_t number = 0;
    if (!WGetRampNumber(handle, static_cast<uint8_t>(band), static_cast<uint8_t>(pcl),
                        static_cast<uint8_t>(c1), static_cast<uint8_t>(c2),
                        static_cast<uint8_t>(c3), &number))
        return 0;
    return number;
}

// c3 is sent to the phone as one byte. Without this limit 256 would arrive as 0 and name a
// different ramp.
constexpr int32_t largest_c3 = 0xFF;

// Affects nothing but the error pair a refused argument leaves behind.
enum class StoreDirection : uint8_t { write, read };

// The block of a ramp, or 0 after a refusal (its pair stored) or when the phone names none.
uint16_t ramp_block(QvxHandle handle, const RampFamily &family, StoreDirection direction,
                    int32_t band, int32_t pcl, int32_t c1, int32_t c2, int32_t c3 = 0) {
    // All arguments are checked before the phone is asked or a block is touched. Families that do
    // not use c3 pass 0, which always passes.
    const Placement *p = checked_placement(family, band, pcl, c1, c2);
    if (!p || c3 < 0 || c3 > largest_c3) {
        direction == StoreDirection::write ? refuse_write() : refuse_read();
        return 0;
    }
    // This path costs an exchange with the phone for each ramp, while the table path below is
    // arithmetic only.
    if (!p->slots->slot) return number_from_phone(handle, band, pcl, c1, c2, c3);
    // G74 low band, PCL 7, c1 = 1, c2 = 2: slot 23 on base 3 is block 26. The bases in use here
    // are 3 or higher, which keeps 0 free to mean that there is no block.
    return static_cast<uint16_t>(p->base + p->slots->slot(pcl, c1, c2));
}

// Reads a whole block into a buffer of the form's size; the caller's buffer gets the block
// only once it is accepted.
int32_t read_form(QvxHandle handle, uint16_t block, const Form &form, uint8_t *buffer,
                  uint16_t *stored_size) {
    // Holds the block until its size and version are accepted, so a refused read leaves the
    // caller's buffer as it was.
    std::array<uint8_t, largest_form> work{};
    uint16_t size = 0;
    uint8_t version = 0;
    // The form's size is passed as the capacity, not the buffer's 348 bytes. A 64-byte block read
    // through a 32-byte form thus fails with its real size in `size`, and only that case gets the
    // size error; other failures return plain 0.
    if (!stores::read_block(handle, stores::Store::eelite, block, work.data(), form.size, &size,
                            &version))
        return size > form.size ? fail(fid::WReadRampFromFlash, err::invalid_block_size) : 0;
    // Catches what fits but is not a known form, such as a 40-byte block, or a 32-byte G74 block
    // whose version is not 1.
    if (!form.accepts(size, version)) return fail(fid::WReadRampFromFlash, err::invalid_block_size);
    // Copies the stored size, not the form's. After a 32-byte block in a 64-byte family, the
    // second half of the caller's buffer is unchanged, and `stored_size` is the way to learn that.
    std::memcpy(buffer, work.data(), size);
    if (stored_size) *stored_size = size;
    return 1;
}

int32_t write_ramp(QvxHandle handle, const RampFamily &family, int32_t band, int32_t pcl,
                   int32_t c1, int32_t c2, int32_t c3, const uint8_t *data) {
    // A 0 here has already been dealt with: either the refusal is stored, or the phone named no
    // block. So nothing more is reported.
    const uint16_t block = ramp_block(handle, family, StoreDirection::write, band, pcl, c1, c2, c3);
    return block ? write_form(handle, block, family.form, data) : 0;
}

int32_t read_ramp(QvxHandle handle, const RampFamily &family, int32_t band, int32_t pcl,
                  int32_t c1, int32_t c2, int32_t c3, uint8_t *buffer, uint16_t *stored_size) {
    // Tested before ramp_block, so that a null buffer costs no exchange with the phone. It returns
    // 0 without storing a pair of its own.
    if (!buffer) return 0;
    const uint16_t block = ramp_block(handle, family, StoreDirection::read, band, pcl, c1, c2, c3);
    return block ? read_form(handle, block, family.form, buffer, stored_size) : 0;
}

int32_t write_key_values(QvxHandle handle, const KeyValueFamily &family, int32_t band,
                         const uint8_t *data) {
    // The band is the only argument to check. The refusal uses the same pair as a refused ramp, so
    // a caller cannot tell the two apart by the error.
    const uint16_t block = key_value_block(family, band);
    return block ? write_form(handle, block, key_values_form, data) : refuse_write();
}

int32_t read_key_values(QvxHandle handle, const KeyValueFamily &family, int32_t band,
                        uint8_t *buffer) {
    // A null buffer returns plain 0, while an unknown band below stores the read refusal; the
    // order decides which one a call with both gets.
    if (!buffer) return 0;
    const uint16_t block = key_value_block(family, band);
    return block ? read_form(handle, block, key_values_form, buffer, nullptr) : refuse_read();
}

} // namespace
} // namespace qvx::rf

using namespace qvx;
using namespace qvx::rf;

// ---- Index ramps -------------------------------------------------------------------------

#define QVX_INDEX_RAMP_WRITER(name, family)                                                       \
    extern "C" QVX_API int32_t QVX_CALL name(QvxHandle handle, int32_t band, int32_t pcl, int32_t c1, \
                                             int32_t c2, const uint8_t *data) QVX_GUARD {            \
        return write_ramp(handle, family, band, pcl, c1, c2, 0, data);                            \
    }                                                                                              \
    QVX_GUARD_END
// The buffer must hold the family's written size, 64 bytes where the form says 64. The stored size
// is not handed back, so a caller of these exports does not learn that a short block filled only
// the first 32.
#define QVX_INDEX_RAMP_READER(name, family)                                                       \
    extern "C" QVX_API int32_t QVX_CALL name(QvxHandle handle, int32_t band, int32_t pcl, int32_t c1, \
                                             int32_t c2, uint8_t *buffer) QVX_GUARD {                \
        return read_ramp(handle, family, band, pcl, c1, c2, 0, buffer, nullptr);                  \
    }                                                                                              \
    QVX_GUARD_END

QVX_INDEX_RAMP_WRITER(WWriteD27XIndexRampToEELite, d27x)
QVX_INDEX_RAMP_READER(WReadD27XIndexRampFromEELite, d27x)
QVX_INDEX_RAMP_WRITER(WWriteG74IndexRampToEELite, g74)
QVX_INDEX_RAMP_READER(WReadG74IndexRampFromEELite, g74)
QVX_INDEX_RAMP_WRITER(WWriteG74HingIndexRampToEELite, g74_hing)
QVX_INDEX_RAMP_READER(WReadG74HingIndexRampFromEELite, g74_hing)
QVX_INDEX_RAMP_WRITER(WWriteN83RuIndexRampToEELite, n83_ru)
QVX_INDEX_RAMP_READER(WReadN83RuIndexRampFromEELite, n83_ru)
QVX_INDEX_RAMP_WRITER(WWriteN83KoIndexRampToEELite, n83_ko)
QVX_INDEX_RAMP_READER(WReadN83KoIndexRampFromEELite, n83_ko)
QVX_INDEX_RAMP_WRITER(WWriteN83PeIndexRampToEELite, n83_pe)
QVX_INDEX_RAMP_READER(WReadN83PeIndexRampFromEELite, n83_pe)
QVX_INDEX_RAMP_WRITER(WWriteXJ27IndexRampToEELite, xj27)
QVX_INDEX_RAMP_READER(WReadXJ27IndexRampFromEELite, xj27)

// Only the plain SAR case is stored; any other is refused before the band is looked at.
extern "C" QVX_API int32_t QVX_CALL WWriteN83RuIndexRampToEELiteSar(QvxHandle handle, int32_t band,
                                                                    int32_t pcl, int32_t c1,
                                                                    int32_t c2, int32_t sar,
                                                                    const uint8_t *data) QVX_GUARD {
    // The band and the other arguments are not looked at for a nonzero `sar`, but the error pair
    // is the same one that a bad band would leave.
    if (sar != 0) return refuse_write();
    return write_ramp(handle, n83_ru, band, pcl, c1, c2, 0, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadN83RuIndexRampFromEELiteSar(QvxHandle handle, int32_t band,
                                                                     int32_t pcl, int32_t c1,
                                                                     int32_t c2, int32_t sar,
                                                                     uint8_t *buffer) QVX_GUARD {
    if (sar != 0) return refuse_read();
    return read_ramp(handle, n83_ru, band, pcl, c1, c2, 0, buffer, nullptr);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteGLIndexRampToEELite(QvxHandle handle, int32_t band,
                                                              int32_t pcl, int32_t c1, int32_t c2,
                                                              int32_t c3, const uint8_t *data) QVX_GUARD {
    // The only family that passes a caller's c3 through. It reaches the phone as part of the
    // question which block to use, and is not stored with the ramp.
    return write_ramp(handle, gl, band, pcl, c1, c2, c3, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadGLIndexRampFromEELite(QvxHandle handle, int32_t band,
                                                               int32_t pcl, int32_t c1, int32_t c2,
                                                               int32_t c3, uint8_t *buffer) QVX_GUARD {
    return read_ramp(handle, gl, band, pcl, c1, c2, c3, buffer, nullptr);
} QVX_GUARD_END

// ---- G74 HgRu: one call for two hardware generations ------------------------------------

namespace {

// Hardware identifications whose ramps are halves of the G74's 64-byte blocks.
constexpr uint8_t hgru_first = 0x80;
constexpr uint8_t hgru_second = 0x81;
constexpr uint8_t hgru_info_selector = 4;
// The numbering runs against the order in the block: 1 selects bytes 32-63, 2 selects bytes 0-31.
constexpr uint8_t info_second_half = 1;
constexpr uint8_t info_first_half = 2;

// Demands a three-byte answer, so that byte 1, which decides between the two generations, is
// certain to be there.
constexpr level1::Row hardware_ident_answer{.request = commands::request::hardware_ident,
                                            .length = level1::exactly(3)};

} // namespace

extern "C" QVX_API int32_t QVX_CALL WReadG74HgRuIndexRampFromEELite(QvxHandle handle, int32_t band,
                                                                    int32_t pcl, int32_t c1,
                                                                    int32_t c2, uint8_t *out) QVX_GUARD {
    if (!out) return 0;
    level1::Answer ident;
    // The phone is identified before the band, PCL and conditions are checked. With a bad argument
    // the exchange still takes place, and the refusal comes later from read_ramp.
    if (!level1::exchange(handle, hardware_ident_answer, WGetHardwareIdent(handle), ident)) return 0;
    // Any other identification reads a whole 32-byte block through the Hing form. On both paths
    // the caller receives exactly 32 bytes.
    if (ident.byte(1) != hgru_first && ident.byte(1) != hgru_second)
        return read_ramp(handle, g74_hing, band, pcl, c1, c2, 0, out, nullptr);
    uint32_t info = 0;
    if (!WGetHardwareInfo(handle, hgru_info_selector, &info)) return 0;
    // Only the low byte counts: an info value of 0x0102 selects the first half. Anything but 1 or
    // 2 in that byte ends the call before a block is read.
    const uint8_t half = static_cast<uint8_t>(info);
    if (half != info_second_half && half != info_first_half) return 0;
    // Must hold a full G74 block, since read_ramp may copy up to 64 bytes into it, whichever half
    // is wanted in the end.
    std::array<uint8_t, 64> ramp{};
    uint16_t stored = 0;
    if (!read_ramp(handle, g74, band, pcl, c1, c2, 0, ramp.data(), &stored)) return 0;
    // A 32-byte G74 block has no second half to give.
    if (half == info_second_half && stored < ramp.size())
        return fail(fid::WReadRampFromFlash, err::invalid_block_size);
    // Second half: copies from offset 32. First half: from offset 0, which also works for a
    // 32-byte block, because that one is all first half.
    std::memcpy(out, ramp.data() + (half == info_second_half ? short_form : 0), short_form);
    return 1;
} QVX_GUARD_END

// ---- R62 absolute ramps -----------------------------------------------------------------

extern "C" QVX_API int32_t QVX_CALL WWriteR62RampToEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                          int32_t c1, int32_t c2, uint16_t top) QVX_GUARD {
    // Also vouches for the arguments: it has accepted PCL, c1 and c2 by the time the ramp is
    // computed, which is why the result below is dereferenced without a test.
    const uint16_t block = ramp_block(handle, r62, StoreDirection::write, band, pcl, c1, c2);
    if (!block) return 0;
    // The choice of shapes must match how placement_of reads a flag, 0 for the first entry and
    // anything else for the second. Otherwise one band's shape would land in the other band's
    // blocks.
    const auto ramp = r62_ramp(band == 0 ? r62_gsm : r62_pcn, top, pcl, c1, c2);
    // Tested before anything is written, so a top that drives a point out of range leaves the
    // stored ramp as it was.
    if (!within_dac_range(*ramp)) return fail(fid::WWriteRampToFlash, err::invalid_top_value);
    std::array<uint8_t, 2 * ramp_points> bytes{};
    // Two bytes for each point, which makes up the 64 bytes of the R62 form.
    for (int i = 0; i < ramp_points; ++i) put_u16(&bytes[2 * i], (*ramp)[i]);
    return write_form(handle, block, r62.form, bytes.data());
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadR62RampFromEELite(QvxHandle handle, int32_t band, int32_t pcl,
                                                           int32_t c1, int32_t c2, uint16_t *top,
                                                           uint16_t *ramp) QVX_GUARD {
    if (!top || !ramp) return 0;
    // The R62 form has no short version, so a successful read has filled every byte of this
    // buffer.
    std::array<uint8_t, 2 * ramp_points> bytes{};
    if (!read_ramp(handle, r62, band, pcl, c1, c2, 0, bytes.data(), nullptr)) return 0;
    // The block holds points only, with no separate top, so the top is recovered as the largest
    // point. Neither output is touched if the read fails.
    uint16_t largest = 0;
    for (int i = 0; i < ramp_points; ++i) {
        ramp[i] = get_u16(&bytes[2 * i]);
        largest = std::max(largest, ramp[i]);
    }
    *top = largest;
    return 1;
} QVX_GUARD_END

// ---- Key values and compensation --------------------------------------------------------

#define QVX_KEY_VALUES_WRITER(name, family)                                                       \
    extern "C" QVX_API int32_t QVX_CALL name(QvxHandle handle, int32_t band, const uint8_t *data) QVX_GUARD { \
        return write_key_values(handle, family, band, data);                                      \
    }                                                                                              \
    QVX_GUARD_END
#define QVX_KEY_VALUES_READER(name, family)                                                       \
    extern "C" QVX_API int32_t QVX_CALL name(QvxHandle handle, int32_t band, uint8_t *buffer) QVX_GUARD { \
        return read_key_values(handle, family, band, buffer);                                     \
    }                                                                                              \
    QVX_GUARD_END

QVX_KEY_VALUES_WRITER(WWriteG74IndexKeyValuesToEELite, g74_key_values)
QVX_KEY_VALUES_READER(WReadG74IndexKeyValuesFromEELite, g74_key_values)
QVX_KEY_VALUES_WRITER(WWriteD27XIndexKeyValuesToEELite, g74_key_values)
QVX_KEY_VALUES_READER(WReadD27XIndexKeyValuesFromEELite, g74_key_values)
QVX_KEY_VALUES_WRITER(WWriteN83RuIndexKeyValuesToEELite, n83_ru_key_values)
QVX_KEY_VALUES_READER(WReadN83RuIndexKeyValuesFromEELite, n83_ru_key_values)
QVX_KEY_VALUES_WRITER(WWriteN83KoIndexKeyValuesToEELite, n83_ko_key_values)
QVX_KEY_VALUES_READER(WReadN83KoIndexKeyValuesFromEELite, n83_ko_key_values)
QVX_KEY_VALUES_WRITER(WWriteN83PeIndexKeyValuesToEELite, n83_pe_key_values)
QVX_KEY_VALUES_READER(WReadN83PeIndexKeyValuesFromEELite, n83_pe_key_values)
QVX_KEY_VALUES_WRITER(WWriteXJ27IndexKeyValuesToEELite, xj27_key_values)
QVX_KEY_VALUES_READER(WReadXJ27IndexKeyValuesFromEELite, xj27_key_values)

extern "C" QVX_API int32_t QVX_CALL WWriteN83CompensationValuesToEELite(QvxHandle handle, int32_t band,
                                                                        const uint8_t *data) QVX_GUARD {
    // The range test protects the array index. Codes in range but without a block, such as 2 or 7,
    // come out as 0 too and get the same error.
    const uint16_t block = band >= 0 && band < band_count ? compensation_blocks[band] : 0;
    // Unlike the ramp and key-value writers, this one reports under its own function id and as a
    // bad band.
    if (!block) return fail(fid::WWriteN83CompensationValuesToEELite, err::invalid_band);
    return write_form(handle, block, compensation_form, data);
} QVX_GUARD_END
