// The radio calibration stores: ramps in EELITE by family and condition, the stored GainDevPgc
// table, the AFC value and the IQ offsets.
#include "rf_store_commands.h"

#include "commands.h"
#include "text.h"

#include <array>
#include <cstdio>
#include <map>

namespace qvx_tool {
namespace {

using RampReader = int32_t(QVX_CALL *)(QvxHandle, int32_t, int32_t, int32_t, int32_t, uint8_t *);
using RampWriter = int32_t(QVX_CALL *)(QvxHandle, int32_t, int32_t, int32_t, int32_t, const uint8_t *);

// Both ends are included, because cmd_rf_ramp_store_check runs its PCL loop with <=. {0, 5, 19}
// therefore stands for 15 levels, and {1, 0, 15} for 16.
struct BandRange {
    int32_t band, first_pcl, last_pcl;
};

// A family as the command line names it: its readers and writers and the conditions it has.
struct RampFamily {
    // read_ramp has to branch on those two names before it calls through this pointer.
    RampReader read = nullptr; // null: R62 and GL, which take other arguments
    // Null for hgru as well, which has a reader but no writer, so put refuses that name before it
    // reaches the call.
    RampWriter write = nullptr;
    // Block length in bytes. The readers and writers are passed no length, so this number alone
    // sizes the read buffer and decides how much hex put accepts. It must match what the family's
    // functions transfer.
    size_t size = 0;
    // Walked by check alone. get and put accept a band or PCL outside these ranges and leave the
    // verdict to the library call.
    std::vector<BandRange> bands;
};

// These two tables set how much work check does. Here 15 + 16 levels times 9 pairs of C1 and C2
// make 279 conditions; code_bands has 62 levels and so makes 558.
const std::vector<BandRange> flag_bands = {{0, 5, 19}, {1, 0, 15}};
const std::vector<BandRange> code_bands = {{1, 5, 19}, {3, 0, 15}, {4, 0, 15}, {7, 5, 19}};

// The map is built on the first call and lives until the program ends, so family_of can hand out
// references into it.
const std::map<std::string, RampFamily> &ramp_families() {
    static const std::map<std::string, RampFamily> families = {
        {"d27x", {WReadD27XIndexRampFromEELite, WWriteD27XIndexRampToEELite, 32, flag_bands}},
        {"g74", {WReadG74IndexRampFromEELite, WWriteG74IndexRampToEELite, 64, flag_bands}},
        {"g74hing", {WReadG74HingIndexRampFromEELite, WWriteG74HingIndexRampToEELite, 32, flag_bands}},
        {"hgru", {WReadG74HgRuIndexRampFromEELite, nullptr, 32, flag_bands}},
        {"n83ru", {WReadN83RuIndexRampFromEELite, WWriteN83RuIndexRampToEELite, 32, code_bands}},
        {"n83ko", {WReadN83KoIndexRampFromEELite, WWriteN83KoIndexRampToEELite, 32, code_bands}},
        {"n83pe", {WReadN83PeIndexRampFromEELite, WWriteN83PeIndexRampToEELite, 64, code_bands}},
        {"xj27", {WReadXJ27IndexRampFromEELite, WWriteXJ27IndexRampToEELite, 64, code_bands}},
        {"gl", {nullptr, nullptr, 64, code_bands}},
        {"r62", {nullptr, nullptr, 64, flag_bands}},
    };
    return families;
}

// Looks the name up and ends in tool_failure for an unknown one. That call does not return, so the
// end iterator is never dereferenced below.
const RampFamily &family_of(const std::string &name) {
    const auto it = ramp_families().find(name);
    if (it == ramp_families().end())
        tool_failure("reading the arguments",
                     "family must be d27x, g74, g74hing, hgru, n83ru, n83ko, n83pe, xj27, gl or r62, not \"" +
                         name + "\"",
                     2);
    return it->second;
}

// The condition as typed, still text. c3 starts as "0" because its option may be left out and
// condition_of parses all five fields regardless.
struct RampConditionArguments {
    std::string band, pcl, c1, c2, c3 = "0";
};

struct Condition {
    int32_t band = 0, pcl = 0, c1 = 0, c2 = 0, c3 = 0;
};

// Turns the text into numbers, each with a limit of 255. The limit also keeps the uint8_t casts in
// phone_names_no_block from changing a value.
Condition condition_of(const RampConditionArguments &a) {
    return {static_cast<int32_t>(number_argument("band", a.band, 255)),
            static_cast<int32_t>(number_argument("PCL", a.pcl, 255)),
            static_cast<int32_t>(number_argument("C1", a.c1, 255)),
            static_cast<int32_t>(number_argument("C2", a.c2, 255)),
            static_cast<int32_t>(number_argument("c3", a.c3, 255))};
}

json condition_json(const std::string &family, const Condition &k) {
    json j = {{"family", family}, {"band", k.band}, {"pcl", k.pcl}, {"c1", k.c1}, {"c2", k.c2}};
    // The other families' calls take no third index, so showing one for them would suggest that it
    // had an effect.
    if (family == "gl") j["c3"] = k.c3;
    return j;
}

// What one read gave: the block's bytes, and for R62 its points and their top.
struct RampRead {
    // For R62 this is sized but not filled; its reader delivers points and top instead.
    std::vector<uint8_t> bytes;
    std::array<uint16_t, 32> points{};
    uint16_t top = 0;
};

// Fills r through the family's reader and turns the library's int32_t result into a bool, where
// zero means failure. It reports nothing itself: callers take a mark first and work out the reason
// from it afterwards.
bool read_ramp(Context &c, const std::string &name, const Condition &k, RampRead &r) {
    const RampFamily &f = family_of(name);
    // The buffer must have its full size before data() is passed on, since the reader cannot tell
    // how much room there is.
    r.bytes.assign(f.size, 0);
    if (name == "gl") return WReadGLIndexRampFromEELite(c.handle(), k.band, k.pcl, k.c1, k.c2, k.c3, r.bytes.data());
    if (name == "r62") return WReadR62RampFromEELite(c.handle(), k.band, k.pcl, k.c1, k.c2, &r.top, r.points.data());
    return f.read(c.handle(), k.band, k.pcl, k.c1, k.c2, r.bytes.data());
}

// Neither the last-error word nor the store-error number is ever cleared, and a store
// failure stores no pair, so the word alone would show an older failure's pair. A refusal
// that sends nothing (PCL 99) leaves a known pair first, one the call that follows cannot
// store itself: a writer's before a read, a reader's before a write. A call that fails with
// that pair still in the word failed in the store, or in a step with no pair.
enum class Next { read, write };

// Call this directly before the call to be judged. Any library call in between could store a pair
// of its own, and the comparison with the mark would then blame the wrong step.
uint32_t mark_error_word(Context &c, Next next) {
    // As long as the g74 block, 64 bytes, because both refused calls are g74 functions that are
    // given this buffer.
    std::array<uint8_t, 64> unused{};
    // The result is ignored because failing is the purpose. PCL 99 lies far outside the 5 to 19
    // that flag_bands gives for band 0.
    if (next == Next::read) WWriteG74IndexRampToEELite(c.handle(), 0, 99, 0, 0, unused.data());
    else WReadG74IndexRampFromEELite(c.handle(), 0, 99, 0, 0, unused.data());
    return WComGetLastError();
}

// The reason of a call that failed after mark_error_word gave `mark`.
json failure_reason(uint32_t mark) {
    const uint32_t word = WComGetLastError();
    // The callers read the two outcomes apart by their keys: a store failure has store_error and
    // no "error", while a failure with a pair has "error" and "function".
    if (word == mark) {
        const uint32_t number = GiveLastEeError();
        const char *text = GiveEeErrorStringToErrorNum(number);
        // A string cannot be built from a null pointer, so a number without a text gives an empty
        // one.
        return {{"store_error", number}, {"store_error_text", text ? text : ""}};
    }
    char error[QVX_TEXT_SIZE] = {}, function[QVX_TEXT_SIZE] = {};
    return {{"error_word", word}, {"error", WComGetErrorString(word, error)},
            {"function", WComGetErrorFunction(word, function)}};
}

// A GL ramp the phone names no block for fails with no pair and no store failure; asked
// once more, the phone says so. False when it does name one (or does not answer).
bool phone_names_no_block(Context &c, const std::string &family, const Condition &k) {
    // The other families return here without asking the phone anything.
    if (family != "gl") return false;
    // Starts at a value other than 0, so the test below can succeed only on a zero that the call
    // delivered.
    uint16_t number = 0xFFFF;
    return WGetRampNumber(c.handle(), static_cast<uint8_t>(k.band), static_cast<uint8_t>(k.pcl),
                          static_cast<uint8_t>(k.c1), static_cast<uint8_t>(k.c2), static_cast<uint8_t>(k.c3),
                          &number) &&
           number == 0;
}

constexpr const char *no_block_text = "the phone names no block for this condition";

// Makes the same choice as failure_reason, but ends the command instead of returning the reason.
// Both calls below leave by throwing or exiting, which is what allows the noreturn promise.
[[noreturn]] void step_failure(uint32_t mark, const std::string &step) {
    if (WComGetLastError() == mark) store_failure(step);
    library_failure(step);
}

void show_ramp(Context &c, const std::string &name, const RampRead &r) {
    // R62 has to leave before the hex dump, because its bytes are just the zeros read_ramp put
    // there.
    if (name == "r62") {
        c.report.object()["points"] = r.points;
        c.report.fact("top", r.top, "top");
        std::string line;
        // The separator goes in front of each point except the first, so 1, 2, 3 becomes "1 2 3"
        // with no space at either end.
        for (uint16_t p : r.points) line += (line.empty() ? "" : " ") + std::to_string(p);
        c.report.data(line);
        return;
    }
    c.report.object()["bytes"] = hex_string(r.bytes.data(), r.bytes.size());
    for (const std::string &line : hex_dump(0, r.bytes)) c.report.data(line);
}

void cmd_rf_ramp_store_get(Context &c, const std::string &family, const RampConditionArguments &a) {
    const Condition k = condition_of(a);
    // Called for its refusal alone: an unknown family stops here, before mark_error_word makes the
    // first library call.
    family_of(family);
    RampRead r;
    // Stored ahead of the read, so the report object already names the condition if the read
    // fails.
    c.report.object()["ramp"] = condition_json(family, k);
    const uint32_t mark = mark_error_word(c, Next::read);
    if (!read_ramp(c, family, k, r)) {
        // The order matters: the phone is asked about the block only if the failure left the mark
        // in place. A failure with its own pair already has its reason, and another request could
        // overwrite it.
        if (WComGetLastError() == mark && phone_names_no_block(c, family, k))
            tool_failure("reading the ramp", no_block_text);
        step_failure(mark, "reading the ramp");
    }
    show_ramp(c, family, r);
}

// Checks all arguments, then takes the mark and writes. DATA has two meanings: for r62 it is one
// number, the top, and the 32 points that get shows cannot be written here; for the rest it is the
// whole block in hex.
void cmd_rf_ramp_store_put(Context &c, const std::string &family, const RampConditionArguments &a,
                           const std::string &data) {
    const Condition k = condition_of(a);
    const RampFamily &f = family_of(family);
    int32_t written = 0;
    uint32_t mark = 0;
    if (family == "r62") {
        const auto top = static_cast<uint16_t>(number_argument("top", data, 0xFFFF));
        // Taken after the number is parsed, so a bad argument ends the command before any library
        // call.
        mark = mark_error_word(c, Next::write);
        written = WWriteR62RampToEELite(c.handle(), k.band, k.pcl, k.c1, k.c2, top);
    } else {
        // Must come before f.write is used, since that pointer is null for hgru.
        if (family == "hgru") tool_failure("reading the arguments", "the hgru family is read only", 2);
        const auto bytes = parse_hex(data);
        // The length has to match exactly because the writer is not told it. For g74 that is 64
        // bytes; 63 or 65 are refused rather than padded or cut.
        if (!bytes || bytes->size() != f.size)
            tool_failure("reading the arguments",
                         "the " + family + " ramp is " + std::to_string(f.size) + " bytes of hex", 2);
        mark = mark_error_word(c, Next::write);
        // gl goes by name because its entry holds no writer and its function takes c3 as an extra
        // argument.
        written = family == "gl" ? WWriteGLIndexRampToEELite(c.handle(), k.band, k.pcl, k.c1, k.c2, k.c3, bytes->data())
                                 : f.write(c.handle(), k.band, k.pcl, k.c1, k.c2, bytes->data());
    }
    c.report.object()["ramp"] = condition_json(family, k);
    if (!written) {
        if (WComGetLastError() == mark && phone_names_no_block(c, family, k))
            tool_failure("writing the ramp", no_block_text);
        step_failure(mark, "writing the ramp");
    }
    c.report.fact("written", true, "written", "yes");
}

// Tries each band, PCL, C1 and C2 of the family and goes on after a failure, so one run lists all
// the bad conditions. The command fails at the end if there was at least one. A condition passes
// when its read succeeds; the bytes themselves are not examined.
void cmd_rf_ramp_store_check(Context &c, const std::string &family) {
    const RampFamily &f = family_of(family);
    json bad = json::array();
    int conditions = 0;
    for (const BandRange &b : f.bands)
        for (int32_t pcl = b.first_pcl; pcl <= b.last_pcl; ++pcl)
            for (int32_t c1 = 0; c1 <= 2; ++c1)
                for (int32_t c2 = 0; c2 <= 2; ++c2) {
                    // For gl this covers third index 0 and no other.
                    const Condition k{b.band, pcl, c1, c2, 0};
                    ++conditions;
                    RampRead r;
                    // Taken anew for each condition, because the previous one may have failed and
                    // left its own pair in the word.
                    const uint32_t mark = mark_error_word(c, Next::read);
                    if (read_ramp(c, family, k, r)) continue;
                    json entry = condition_json(family, k);
                    // The family is the same for all entries and is reported once at the top level
                    // below.
                    entry.erase("family");
                    // A gl condition without a block still counts as bad, but gets its own text in
                    // place of a store error number.
                    if (WComGetLastError() == mark && phone_names_no_block(c, family, k))
                        entry.update({{"ramp_number", 0}, {"error", no_block_text}});
                    else
                        entry.update(failure_reason(mark));
                    // Entries with a pair, or without a block, print their "error" text. A store
                    // failure has no such key, so the fallback is printed, for example "store
                    // error 12". The fallback is built in either case, which is why store_error
                    // needs a default too.
                    c.report.say("band " + std::to_string(k.band) + " PCL " + std::to_string(pcl) + " (" +
                                 std::to_string(c1) + ", " + std::to_string(c2) + "): " +
                                 entry.value("error", "store error " + entry.value("store_error", json(0)).dump()));
                    bad.push_back(entry);
                }
    c.report.object()["family"] = family;
    c.report.fact("conditions", conditions, "conditions");
    // The list goes into the report before tool_failure below can end the command.
    c.report.object()["bad"] = bad;
    if (!bad.empty())
        tool_failure("checking the ramp store", std::to_string(bad.size()) + " of " + std::to_string(conditions) +
                                                    " conditions do not read back");
    c.report.say("every condition reads back");
}

// Reads the table row by row, 11 rows of 41 values, and prints each as it arrives. The first row
// that fails ends the command, and rows_db is then not set.
void cmd_rf_gaindev(Context &c, const std::string &mobile_text) {
    const auto mobile = static_cast<int32_t>(number_argument("mobile identifier", mobile_text, 0x7FFFFFFF));
    json rows = json::array();
    for (int32_t row = 0; row <= 10; ++row) {
        // The call gets no length, so the array must have room for a full row.
        std::array<double, 41> values{};
        // A fresh mark per row lets step_failure judge that row's read and nothing earlier.
        const uint32_t mark = mark_error_word(c, Next::read);
        if (!WReadGainDevPgcIndex(c.handle(), mobile, values.data(), row))
            step_failure(mark, "reading row " + std::to_string(row));
        rows.push_back(values);
        // Rows 0 to 9 get a leading space so that their colons line up with that of row 10.
        std::string line = (row < 10 ? " " : "") + std::to_string(row) + ":";
        char cell[16];
        for (double v : values) {
            // A space and at least six characters, so 1.5 prints as "  1.500" and -1.5 as "
            // -1.500". snprintf cuts a longer number to fit the cell.
            std::snprintf(cell, sizeof cell, " %6.3f", v);
            line += cell;
        }
        c.report.data(line);
    }
    c.report.object()["mobile"] = mobile;
    c.report.object()["rows_db"] = rows;
}

void cmd_rf_afc(Context &c, const std::string &set, bool level1) {
    // Empty means that --set was not given. "--set 0" is not empty and does write 0.
    if (!set.empty()) {
        const auto value = static_cast<uint16_t>(number_argument("value", set, 0xFFFF));
        // level1 picks the function here and again for the read, so the value is read back by the
        // same form it was set with.
        if (!(level1 ? WSetAfcNew : WSetAFC)(c.handle(), value)) library_failure("setting the AFC value");
        c.report.fact("set", value, "set");
    }
    // A separate variable from the one set above: "set" reports what was asked for, "afc" what the
    // phone returned.
    uint16_t value = 0;
    if (!(level1 ? WReadAfcNew : WReadAFC)(c.handle(), &value)) library_failure("reading the AFC value");
    c.report.object()["form"] = level1 ? "level1" : "register";
    c.report.fact("afc", value, "AFC", hex4(value));
}

// A family's IQ values in block 65: how many offsets, and the bytes the block must hold
// for them (the end of the layout's last piece).
struct IqFamily {
    // Counts the offsets without the two amplitudes that each family also has. It may not exceed
    // 6, the size of the arrays in cmd_rf_iq.
    int offsets;
    // Cannot be worked out from the count: four 16-bit offsets and two amplitude bytes make 10,
    // yet the g74 layout ends at 14.
    uint16_t extent;
};

// A new family needs an entry here and a line in both the write and the read chain of cmd_rf_iq.
// Without those lines ok stays 0 and the command reports a failure.
const std::map<std::string, IqFamily> iq_families = {
    {"generic", {4, 48}}, {"d27x", {2, 8}}, {"g74", {4, 14}}, {"xj37", {4, 14}}, {"n83", {6, 18}}};

// The IQ functions store no pair, and a layout past the block's end fails without a new
// store-error number: the block's size tells a short block from a store failure.
[[noreturn]] void iq_failure(Context &c, const std::string &family, const std::string &step) {
    uint16_t size = 0;
    // If the size cannot be read either, it would stay 0 and look like a short block, so this case
    // is reported as a store failure first.
    if (!WGiveEeliteBlockVersionAndSize(c.handle(), 65, &size, nullptr)) store_failure(step);
    const uint16_t extent = iq_families.at(family).extent;
    // With the n83 layout, 18 bytes or more point to the store, while 16 give the message that the
    // block is too short.
    if (size >= extent) store_failure(step);
    tool_failure(step, "block 65 holds " + std::to_string(size) + " bytes, fewer than the " +
                           std::to_string(extent) + " of the " + family + " layout");
}

// Optionally writes the family's values, then always reads them back and reports what was read. A
// failed write ends the command before the read.
void cmd_rf_iq(Context &c, const std::string &family, const std::vector<std::string> &write) {
    const auto it = iq_families.find(family);
    if (it == iq_families.end())
        tool_failure("reading the arguments", "family must be generic, d27x, g74, xj37 or n83, not \"" + family + "\"", 2);
    const int n = it->second.offsets;
    const QvxHandle h = c.handle();
    if (!write.empty()) {
        // The values are told apart by position alone, so the count must be exact: 4 for d27x, 6
        // for generic, g74 and xj37, 8 for n83.
        if (write.size() != static_cast<size_t>(n + 2))
            tool_failure("reading the arguments", "--write takes " + std::to_string(n) + " offsets and 2 amplitudes", 2);
        std::array<uint16_t, 6> o{};
        // Offsets and amplitudes are all parsed before the write below, so a bad last value leaves
        // the block untouched.
        for (int i = 0; i < n; ++i) o[i] = static_cast<uint16_t>(number_argument("offset", write[i], 0xFFFF));
        const auto a1 = static_cast<uint8_t>(number_argument("amplitude", write[n], 255));
        const auto a2 = static_cast<uint8_t>(number_argument("amplitude", write[n + 1], 255));
        // The family names exclude one another, so one of the tests below sets this; 0 counts as
        // failure.
        int32_t ok = 0;
        if (family == "generic") ok = WWriteIQOffsetAmplToEELite(h, o[0], o[1], o[2], o[3], a1, a2);
        if (family == "d27x") ok = WWriteD27XIQOffsetAmplToEELite(h, o[0], o[1], a1, a2);
        if (family == "g74") ok = WWriteG74IQOffsetAmplToEELite(h, o[0], o[1], o[2], o[3], a1, a2);
        if (family == "xj37") ok = WWriteXJ37IQOffsetAmplToEELite(h, o[0], o[1], o[2], o[3], a1, a2);
        if (family == "n83") ok = WWriteN83IQOffsetAmplToEELite(h, o[0], o[1], o[2], o[3], o[4], o[5], a1, a2);
        if (!ok) iq_failure(c, family, "writing block 65");
    }
    // New zeroed variables, so nothing from the write can pass for a value that was read.
    std::array<uint16_t, 6> o{};
    uint8_t a1 = 0, a2 = 0;
    int32_t ok = 0;
    if (family == "generic") ok = WReadIQOffsetAmplFromEELite(h, &o[0], &o[1], &o[2], &o[3], &a1, &a2);
    if (family == "d27x") ok = WReadD27XIQOffsetAmplFromEELite(h, &o[0], &o[1], &a1, &a2);
    if (family == "g74") ok = WReadG74IQOffsetAmplFromEELite(h, &o[0], &o[1], &o[2], &o[3], &a1, &a2);
    if (family == "xj37") ok = WReadXJ37IQOffsetAmplFromEELite(h, &o[0], &o[1], &o[2], &o[3], &a1, &a2);
    if (family == "n83") ok = WReadN83IQOffsetAmplFromEELite(h, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &a1, &a2);
    if (!ok) iq_failure(c, family, "reading block 65");
    // Drops the unused tail: for d27x the last four elements are still zero and are not offsets of
    // that family.
    const std::vector<uint16_t> offsets(o.begin(), o.begin() + n);
    c.report.object()["family"] = family;
    c.report.object()["offsets"] = offsets;
    c.report.object()["amplitudes"] = {a1, a2};
    std::string line = "offsets:";
    for (uint16_t v : offsets) line += " " + hex4(v);
    c.report.say(line);
    c.report.say("amplitudes: " + std::to_string(a1) + " " + std::to_string(a2));
}

// What the command line fills in before a command runs.
struct Arguments {
    // One object serves all the commands: the parser stores into it and the command lambdas, which
    // capture nothing, read it later. Both need it to outlive add_rf_store_commands. The option
    // strings stay empty when not given, which the commands take as "do not write".
    std::string family, data, mobile, afc_set;
    RampConditionArguments condition;
    bool afc_level1 = false;
    std::vector<std::string> iq_write;
} args;

// These names are typed out here, in ramp_families and in the message of family_of; a change to
// one has to be made in all three.
constexpr const char *families_help = "d27x, g74, g74hing, hgru, n83ru, n83ko, n83pe, xj27, gl or r62";

// Positional arguments are filled in the order they are added, so this order is the command's
// syntax: FAMILY BAND PCL C1 C2. "get g74 0 5 1 2" reads band 0, PCL 5, C1 1, C2 2.
void condition_arguments(CLI::App *sub) {
    sub->add_option("FAMILY", args.family, families_help)->required();
    sub->add_option("BAND", args.condition.band, "band flag (d27x, g74, g74hing, hgru, r62) or band code")->required();
    sub->add_option("PCL", args.condition.pcl, "power control level")->required();
    sub->add_option("C1", args.condition.c1, "first condition index 0-2")->required();
    sub->add_option("C2", args.condition.c2, "second condition index 0-2")->required();
    sub->add_option("--c3", args.condition.c3, "third condition index (gl only, default 0)");
}

} // namespace

void add_rf_store_commands(CLI::App &rf, const AddLeaf &leaf) {
    CLI::App *ramp_store = rf.add_subcommand("ramp-store", "calibrated ramps in EELITE, by family and condition");
    // "rf ramp-store" does nothing by itself, so the parser insists on exactly one of get, put or
    // check.
    ramp_store->require_subcommand(1);
    condition_arguments(leaf(ramp_store, "get", "rf ramp-store get", "read a ramp block",
                             [](Context &c) { cmd_rf_ramp_store_get(c, args.family, args.condition); }));
    auto *put = leaf(ramp_store, "put", "rf ramp-store put", "write a ramp block",
                     [](Context &c) { cmd_rf_ramp_store_put(c, args.family, args.condition, args.data); });
    // Must come before DATA is added, or the data would be expected ahead of the family.
    condition_arguments(put);
    put->add_option("DATA", args.data, "the ramp's bytes in hex (r62: the top value)")->required();
    leaf(ramp_store, "check", "rf ramp-store check",
         "read every condition's ramp block; fails on any that does not read back",
         [](Context &c) { cmd_rf_ramp_store_check(c, args.family); })
        ->add_option("FAMILY", args.family, families_help)
        ->required();
    leaf(&rf, "gaindev", "rf gaindev", "the stored GainDevPgc table (block 58) in dB",
         [](Context &c) { cmd_rf_gaindev(c, args.mobile); })
        ->add_option("MOBILE", args.mobile, "mobile identifier: 82, 83, 84, 228, 128 or 130")
        ->required();
    auto *afc = leaf(&rf, "afc", "rf afc", "the AFC value, optionally set first",
                     [](Context &c) { cmd_rf_afc(c, args.afc_set, args.afc_level1); });
    afc->add_option("--set", args.afc_set, "write this value first");
    afc->add_flag("--level1", args.afc_level1, "by the level-1 command (newer phones) instead of the register");
    auto *iq = leaf(&rf, "iq", "rf iq", "IQ offsets and amplitudes in block 65",
                    [](Context &c) { cmd_rf_iq(c, args.family, args.iq_write); });
    iq->add_option("FAMILY", args.family, "generic, d27x, g74, xj37 or n83")->required();
    // The parser does not limit the number of values to the family's; cmd_rf_iq does that once the
    // family is known.
    iq->add_option("--write", args.iq_write, "write the offsets, then the two amplitudes, first");
}

} // namespace qvx_tool
