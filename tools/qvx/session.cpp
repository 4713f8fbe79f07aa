// connect, and the session: the station's main job from a switched-off phone to a verified
// restore, against the simulated phone unless a port is allowed by name (it changes the phone's stores).
#include "commands.h"
#include "system.h"
#include "text.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qvx_tool {
namespace {

bool in_service_mode(Context &c) {
    int32_t in_service = 0;
    if (!WTestServiceMode(c.handle(), &in_service)) library_failure("asking the phone for its mode");
    return in_service != 0;
}

void boot_route(Context &c) {
    if (WInitServiceMode(c.handle(), 0, 0)) return;
    try {
        library_failure("bringing the phone into service mode by the boot route");
    } catch (Failure &f) {
        // A phone already in service mode answers QVX, not the boot ROM the route starts with.
        if (WPingMobileFast(c.handle()) == 1) {
            f.detail["error"] = "the phone is already in service mode (it answers QVX), so its boot ROM does not start";
            f.detail["hint"] = "run connect without --boot";
        }
        throw;
    }
}

void at_route(Context &c) {
    if (!WSetQVXMode(c.handle())) library_failure("switching the phone to QVX by the AT route");
    if (!WPingMobile(c.handle())) library_failure("pinging the phone after the AT route");
}

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string session_directory(const std::string &asked) {
    if (!asked.empty()) {
        std::filesystem::create_directories(asked);
        return asked;
    }
    const std::string dir = system::create_unique_directory("qvx-session");
    if (dir.empty()) tool_failure("making the backup directory", "cannot create one in " + system::temporary_directory());
    return dir;
}

} // namespace

void cmd_connect(Context &c, bool boot, bool at) {
    std::string route;
    if (boot) {
        boot_route(c);
        route = "boot";
    } else if (at) {
        at_route(c);
        route = "at";
    } else if (WPingMobileFast(c.handle()) == 1) {
        route = "none";  // it speaks QVX already
    } else if (WSetQVXMode(c.handle()) && WPingMobile(c.handle())) {
        route = "at";
    } else {
        boot_route(c);
        route = "boot";
    }
    c.report.fact("route", route, "route", route == "none" ? "none needed" : route);
    // The AT route opens the QVX channel of the running software, whose mode word is not the
    // service mode's: the phone answers frames either way, and the mode says which it is.
    const bool service = in_service_mode(c);
    c.report.fact("service_mode", service, "mode",
                  service ? "service mode" : "QVX channel of the running software (not service mode)");
}

void cmd_session(Context &c, const std::string &backup_dir, bool allow_port) {
    Report &r = c.report;
    // Decided before the port opens: a real phone never sees the session's first byte, unless
    // the user names the port on purpose (a phone kept for the test, a device server's port).
    if (!c.choice().simulated && !allow_port) {
        Failure f("starting the session",
                  {{"step", "starting the session"},
                   {"error", "the session rewrites the phone's block stores; it runs on the simulated phone only"},
                   {"hint", "run it as: qvx --sim session, or on a phone that may be changed with "
                            "session --allow-port"}},
                  2);
        throw f;
    }
    const QvxHandle h = c.handle();
    int steps = 0;

    // 1. From power-off to service mode: ignition pulse, boot ROM, boot block, pings, DSP.
    boot_route(c);
    ++steps;
    char text[QVX_TEXT_SIZE];
    r.fact("library_version", WLibraryVersion(text), "library version");
    const bool service = in_service_mode(c);
    r.fact("service_mode", service, "service mode", service ? "yes" : "no");
    if (!service) tool_failure("checking the mode", "the phone is not in service mode after the boot route");
    uint16_t dsp = 0;
    if (!WReadDSPFirmwareVersion(h, &dsp)) library_failure("reading the DSP firmware version");
    r.fact("dsp_firmware_version", dsp, "DSP firmware version", hex4(dsp));
    uint32_t operating = 0, talk = 0;
    if (!WReadOperateAndTalkTime(h, &operating, &talk)) library_failure("reading operating and talk time");
    r.fact("operating_time", operating, "operating time");
    r.fact("talk_time", talk, "talk time");
    char speech[17] = {};
    uint32_t speech_status = 0;
    if (!WGetSpeechGroupInfo(h, speech, &speech_status)) library_failure("reading the speech group");
    r.fact("speech_group", speech_status == 2 ? json(nullptr) : json(speech), "speech group",
           speech_status == 2 ? "none" : speech);
    identity_facts(c, true);
    steps += 6;

    // 2. Back up both stores.
    const std::string dir = session_directory(backup_dir);
    r.fact("dir", dir, "backups in");
    json backups = json::object();
    std::vector<uint16_t> eelite_ids;
    for (Store store : {Store::eelite, Store::eefull}) {
        const std::string file = dir + "/" + store_name(store) + ".txt";
        const auto ids = export_blocks(c, store, file);
        if (store == Store::eelite) eelite_ids = ids;
        backups[store_name(store)] = {{"file", file}, {"blocks", ids.size()}};
        r.say(std::string("backed up ") + store_name(store) + ": " + std::to_string(ids.size()) + " blocks to " + file);
        ++steps;
    }
    r.object()["stores"] = backups;
    if (eelite_ids.empty()) tool_failure("choosing a block to change", "the EELITE store holds no block");

    // 3. Change a block: its bytes inverted, read back to be sure the phone took them.
    const uint16_t changed_id = eelite_ids.front();
    uint8_t version = 0;
    const auto original = read_block(c, Store::eelite, changed_id, version);
    auto changed = original;
    for (auto &b : changed) b = static_cast<uint8_t>(~b);
    write_block(c, Store::eelite, changed_id, version, changed);
    uint8_t version_now = 0;
    if (read_block(c, Store::eelite, changed_id, version_now) != changed)
        tool_failure("changing eelite block " + std::to_string(changed_id), "the block reads back other bytes than written");
    r.fact("changed_block", changed_id, "changed eelite block");
    steps += 2;

    // 4. Restore the backup, then verify: the block is back and a fresh backup equals the first.
    const std::string eelite_file = backups["eelite"]["file"];
    const ImportResult restored = import_blocks(c, Store::eelite, eelite_file);
    if (!restored.ok || !restored.not_written.empty()) {
        Failure f("restoring " + eelite_file,
                  {{"step", "restoring " + eelite_file}, {"error", "the restore did not write every block"},
                   {"not_written", restored.not_written}});
        throw f;
    }
    r.fact("restored_blocks", restored.written.size(), "restored eelite blocks");
    if (read_block(c, Store::eelite, changed_id, version_now) != original || version_now != version)
        tool_failure("verifying eelite block " + std::to_string(changed_id), "the restore did not bring the block back");
    const std::string check_file = dir + "/eelite-after-restore.txt";
    export_blocks(c, Store::eelite, check_file);
    if (file_text(check_file) != file_text(eelite_file))
        tool_failure("verifying the restore", "a backup after the restore differs from the one before");
    r.fact("verified", true, "verified", "eelite after restore equals its backup");
    steps += 3;

    // 5. An EES block written and read back.
    constexpr uint16_t ees_block = 42;
    const std::string record = "qvx session: backup, change, restore verified";
    ees_open(c);
    if (!WEesWriteBlock(h, ees_block, static_cast<uint16_t>(record.size()),
                        reinterpret_cast<const uint8_t *>(record.data())))
        ees_failure("writing EES block " + std::to_string(ees_block));
    std::vector<uint8_t> back(8192);
    uint16_t length = 0;
    if (!WEesReadBlock(h, ees_block, &length, back.data())) ees_failure("reading EES block " + std::to_string(ees_block));
    back.resize(length);
    if (std::string(back.begin(), back.end()) != record)
        tool_failure("verifying EES block " + std::to_string(ees_block), "the block reads back other bytes than written");
    r.fact("ees_block", ees_block, "EES block written and read back");
    steps += 3;

    // 6. Summary: the time the session took on the line, on the port's own (virtual) clock.
    uint32_t baud = 0;
    WGetComConfiguration(h, &baud);
    const auto wire_ms = c.port().traced_ms();
    r.object()["steps"] = steps;
    r.object()["baud"] = baud;
    r.object()["wire_ms"] = wire_ms ? json(*wire_ms) : json(nullptr);
    r.say("session complete: " + std::to_string(steps) + " steps, " +
          (wire_ms ? std::to_string(*wire_ms) + " ms" : std::string("unknown time")) + " on the wire at " +
          std::to_string(baud) + " baud");
}

} // namespace qvx_tool
