// backup and restore: both block stores and the EES area in one folder with a manifest, each
// file complete or absent; a restore verified by reading every block back.
#include "command_line.h"
#include "commands.h"
#include "stores/ees.h"
#include "text.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace qvx_tool {
namespace {

namespace fs = std::filesystem;

constexpr const char *manifest_name = "manifest.json";
constexpr const char *ees_file_name = "ees.txt";
// Exclusive bound of the loop in cmd_backup: identifiers 0 to 99 are asked for, and a block
// numbered 100 or above would not get into the backup.
constexpr uint16_t ees_blocks = 100;
// WEesReadBlock is handed a bare pointer and no capacity, so this size is what has to hold the
// largest block it can deliver.
constexpr size_t ees_block_capacity = 8192;

// The format ends in a literal Z, which is true only because gmtime breaks the time down as UTC;
// localtime here would label local time as UTC. The result is 20 characters, so it and its
// terminator fit the buffer.
std::string utc_now() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    return text;
}

std::string file_in(const std::string &dir, const std::string &name) { return (fs::path(dir) / name).string(); }

// Turns a false from write_file into a failure, so a caller that gets past this call can count on
// the text having been accepted.
void write_text(const std::string &path, const std::string &text) {
    if (!write_file(path, std::vector<uint8_t>(text.begin(), text.end())))
        tool_failure("writing " + path, "cannot write the file");
}

// Whether the phone's EES area holds a store, asked without opening it: opening formats an
// erased area, and a backup changes nothing on the phone.
bool ees_formatted(Context &c) {
    static const uint8_t signature[] = {'E', 'E', 'S', 'V', 0x00};
    uint8_t header[sizeof signature] = {};
    const uint32_t at = qvx::stores::store_base + qvx::stores::signature_offset;
    if (!WPeekMemory(c.handle(), at, at + sizeof header, header)) library_failure("reading the EES area's header");
    // All five bytes have to match, the zero after the V included; an area that begins with only
    // the four letters counts as not formatted.
    return std::equal(std::begin(signature), std::end(signature), header);
}

// Needs the EES area open: both commands call ees_open before they come here. The vector starts at
// full capacity for the library to fill and is then cut to the reported length. The min keeps a
// length above the capacity from growing the vector with zeros that were never read.
std::vector<uint8_t> ees_read(Context &c, uint16_t block) {
    std::vector<uint8_t> bytes(ees_block_capacity);
    uint16_t length = 0;
    if (!WEesReadBlock(c.handle(), block, &length, bytes.data())) ees_failure("reading EES block " + std::to_string(block));
    bytes.resize(std::min<size_t>(length, bytes.size()));
    return bytes;
}

// What makes calibration belong to one phone: its IMEI and its flash's serial number, each
// null when the phone does not give it; null as a whole when it gives neither.
json phone_identity(Context &c) {
    json identity = json::object();
    char imei[QVX_IMEI_SIZE] = {};
    // strnlen stops at the end of the array, so an IMEI that fills it without a terminator is
    // still read within bounds.
    identity["imei"] = WReadIMEI(c.handle(), imei) ? json(std::string(imei, strnlen(imei, sizeof imei))) : json(nullptr);
    uint32_t serial = 0;
    uint8_t serial_bytes[QVX_FLASH_SERIAL_SIZE];
    identity["flash_serial"] = WGetFlashSerialNumber(c.handle(), &serial, serial_bytes) ? json(serial) : json(nullptr);
    // A null identity is more than a label: cmd_restore compares phones only when the manifest
    // holds an object here, so a backup of a phone that gave neither value is restored without
    // that check.
    return identity["imei"].is_null() && identity["flash_serial"].is_null() ? json(nullptr) : identity;
}

json read_manifest(const std::string &dir) {
    const std::string path = file_in(dir, manifest_name);
    require_regular_file(path, "the backup's manifest");
    const auto bytes = read_file(path);
    // The last argument turns exceptions off: broken JSON comes back as a discarded value and is
    // reported below with the path, instead of escaping as a parser exception.
    json manifest = json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object() || !manifest.contains("stores"))
        tool_failure("reading " + path, "it is not a backup manifest of qvx");
    return manifest;
}

} // namespace

void cmd_backup(Context &c, const std::string &dir) {
    std::error_code error;
    // A folder that is there already is no error, so a backup can be repeated into the same place.
    fs::create_directories(dir, error);
    if (error) tool_failure("making the folder " + dir, error.message());
    // A manifest names only what is complete: an older one goes first, the new one comes last.
    const std::string manifest_path = file_in(dir, manifest_name);
    fs::remove(manifest_path, error);

    char text[QVX_TEXT_SIZE] = {};
    json manifest = {{"date", utc_now()},
                     {"port", port_name(c.port().choice().index)},
                     {"device", c.port().choice().where},
                     {"library_version", WLibraryVersion(text)},
                     {"tool_version", tool_version_text()},
                     {"identity", phone_identity(c)}};
    json stores = json::object();
    for (Store store : {Store::eelite, Store::eefull}) {
        const std::string name = store_name(store);
        // A failed export throws out of the whole command. As the manifest is written at the very
        // end, the folder then has none, and read_manifest will not accept it for a restore.
        const auto ids = export_blocks(c, store, file_in(dir, name + ".txt"));
        stores[name] = {{"file", name + ".txt"}, {"blocks", ids.size()}};
        c.report.say("backed up " + name + ": " + std::to_string(ids.size()) + " blocks");
    }
    manifest["stores"] = stores;

    // Stays null when the area is not formatted, and cmd_restore takes that null as nothing to
    // restore.
    json ees = nullptr;
    if (ees_formatted(c)) {
        // Has to come before the loop: WEesDoesBlockExist takes no handle, only a block number, so
        // it can answer only for the store opened here.
        ees_open(c);
        std::string file_text;
        json ids = json::array();
        for (uint16_t n = 0; n < ees_blocks; ++n) {
            if (WEesDoesBlockExist(n) != 1) continue;
            // ees_read yields no version, so the text carries a fixed 0 to satisfy the block file
            // format. The restore compares the content of EES blocks and ignores this number.
            file_text += block_text(n, 0, ees_read(c, n));
            ids.push_back(n);
        }
        // The text is gathered in memory and written in one go after the last block is read, so a
        // read that fails halfway leaves no partly filled file.
        write_text(file_in(dir, ees_file_name), file_text);
        ees = {{"file", ees_file_name}, {"blocks", ids.size()}};
        c.report.say("backed up the EES area: " + std::to_string(ids.size()) + " blocks");
    } else {
        // An earlier backup into this folder may have left an EES file; without this it would lie
        // beside a manifest that says there is none.
        fs::remove(file_in(dir, ees_file_name), error);
        c.report.say("the EES area is not formatted: nothing to back up there");
    }
    manifest["ees"] = ees;
    write_text(manifest_path, manifest.dump(2) + "\n");
    c.report.object()["dir"] = dir;
    c.report.object()["manifest"] = manifest;
    c.report.say("manifest: " + manifest_path);
}

// Works in a fixed order: the phone's identity, the two block stores, then the EES area. A failure
// throws at once and nothing is rolled back, so stores restored before it keep their new content.
void cmd_restore(Context &c, const std::string &dir, bool force) {
    const json manifest = read_manifest(dir);
    // Calibration belongs to one phone: a backup that names its phone goes back into that
    // phone only, unless forced. What either side does not give is not compared.
    const json backed_up = manifest.value("identity", json(nullptr));
    if (backed_up.is_object() && !force) {
        const json here = phone_identity(c);
        bool compared = false;
        for (const char *key : {"imei", "flash_serial"}) {
            // The contains test must come first, because backed_up is const and indexing a const
            // object with a missing key is undefined. A key counts only when both sides have a
            // value: with the same IMEI on both and a serial number only from the phone, the IMEI
            // alone decides.
            if (!backed_up.contains(key) || backed_up[key].is_null() || !here.is_object() || here[key].is_null())
                continue;
            compared = true;
            if (backed_up[key] != here[key])
                throw Failure("checking the backup's phone",
                              {{"step", "checking the backup's phone"},
                               {"error", std::string("the backup is of another phone: its ") + key + " is " +
                                             backed_up[key].dump() + ", this phone's " + here[key].dump()},
                               {"hint", "restore it with --force only if this is meant"}},
                              2);
        }
        // Reached with nothing compared when, for example, the backup has only an IMEI and the
        // phone gives only a serial number. No mismatch was seen, but no match either, so the
        // restore stops unless forced.
        if (!compared)
            tool_failure("checking the backup's phone",
                         "the phone does not give the identity the backup names; use --force to restore anyway", 2);
    }
    c.report.object()["identity"] = backed_up;
    json restored = json::object();
    for (Store store : {Store::eelite, Store::eefull}) {
        const std::string name = store_name(store);
        if (!manifest["stores"].contains(name)) continue;
        const std::string file = file_in(dir, manifest["stores"][name].value("file", name + ".txt"));
        const ImportResult result = import_blocks(c, store, file);
        const std::string step = "restoring " + name + " from " + file;
        if (!result.parsed || !result.notices.empty())
            throw Failure(step, {{"step", step}, {"error", "the backup file has notices: it is not as qvx wrote it"},
                                 {"notices", result.notices.first}});
        // Two separate signs of failure: ok is the library's own answer, while not_written comes
        // from comparing the file's identifiers with those the progress callback reported.
        if (!result.ok || !result.not_written.empty())
            throw Failure(step, {{"step", step}, {"error", "the restore did not write every block"},
                                 {"not_written", result.not_written}});
        // Read back: each block as the file has it, bytes and version.
        const BlockFileRead expected = read_block_file_with_library(file);
        for (const auto &b : expected.content.blocks) {
            uint8_t version = 0;
            // read_block fills version as it runs, and || evaluates its left side first, so the
            // version compared on the right is the one just read. Swapping the two sides would
            // compare a stale 0.
            if (read_block(c, store, b.id, version) != b.content() || version != b.version)
                tool_failure("verifying " + name + " block " + std::to_string(b.id),
                             "the block reads back other than the backup");
        }
        restored[name] = {{"blocks", result.written.size()}, {"verified", true}};
        c.report.say("restored " + name + ": " + std::to_string(result.written.size()) + " blocks, verified");
    }
    json ees = nullptr;
    // A manifest without the key and one with a null value are treated alike: the EES area is left
    // untouched.
    if (!manifest.value("ees", json(nullptr)).is_null()) {
        const std::string file = file_in(dir, manifest["ees"].value("file", std::string(ees_file_name)));
        const BlockFileRead backup = read_block_file_with_library(file);
        if (!backup.parsed || !backup.notices.empty())
            tool_failure("restoring the EES area from " + file, "the backup file has notices: it is not as qvx wrote it");
        // Opened only after the file has proved to be in order, since opening can already change
        // the phone by formatting an erased area.
        ees_open(c);
        json written = json::array(), unchanged = json::array();
        for (const auto &b : backup.content.blocks) {
            const std::vector<uint8_t> content = b.content();
            // Every write takes a directory entry the store never gives back: only a block the
            // phone holds otherwise is written.
            if (WEesDoesBlockExist(b.id) == 1 && ees_read(c, b.id) == content) {
                unchanged.push_back(b.id);
                continue;
            }
            if (!WEesWriteBlock(c.handle(), b.id, static_cast<uint16_t>(content.size()), content.data()))
                ees_failure("writing EES block " + std::to_string(b.id));
            // ees_read returns at most ees_block_capacity bytes, so content longer than that can
            // never compare equal and ends here as a failure.
            if (ees_read(c, b.id) != content)
                tool_failure("verifying EES block " + std::to_string(b.id), "the block reads back other than the backup");
            written.push_back(b.id);
        }
        // Unchanged blocks count as verified too: they were read from the phone and found equal to
        // the backup before being passed over.
        ees = {{"written", written}, {"unchanged", unchanged}, {"verified", true}};
        c.report.say("restored the EES area: " + std::to_string(written.size()) + " blocks written, " +
                     std::to_string(unchanged.size()) + " already as in the backup");
    }
    c.report.object()["dir"] = dir;
    c.report.object()["stores"] = restored;
    c.report.object()["ees"] = ees;
    // Every failed check above throws, so this line is reached only when none of them did.
    c.report.object()["verified"] = true;
}

} // namespace qvx_tool
