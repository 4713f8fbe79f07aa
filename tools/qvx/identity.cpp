// Which phone is on the cable: its identities, versions, flash identifiers and exit code; the
// exit record and list of the newer phones; the call test, the cell monitor and burn-in.
#include "commands.h"
#include "text.h"

#include <cstring>
#include <string>

namespace qvx_tool {
namespace {

std::string text_of(const char *text, size_t size) { return std::string(text, strnlen(text, size)); }

// A version text as it came: printable characters kept, others as \xNN.
std::string shown(const std::string &text) {
    std::string out;
    for (unsigned char ch : text) {
        if (ch >= 0x20 && ch < 0x7F) {
            out += static_cast<char>(ch);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", ch);
            out += escaped;
        }
    }
    return out;
}

const char *const network_states[] = {"not registered", "registered, home", "searching", "denied",
                                      "unknown", "registered, roaming"};

} // namespace

void identity_facts(Context &c, bool required) {
    const QvxHandle h = c.handle();
    Report &r = c.report;
    auto missing = [&](const std::string &step) {
        if (required) library_failure(step);
    };
    char imei[QVX_IMEI_SIZE] = {};
    if (WReadIMEI(h, imei)) r.fact("imei", text_of(imei, sizeof imei), "IMEI");
    else missing("reading the IMEI");
    char imsi[QVX_SIM_TEXT_SIZE] = {};
    if (WReadIMSI(h, imsi)) r.fact("imsi", text_of(imsi, sizeof imsi), "IMSI");
    else missing("reading the IMSI");
    char sim_id[QVX_SIM_TEXT_SIZE] = {};
    if (WReadSimCardId(h, sim_id)) r.fact("sim_id", text_of(sim_id, sizeof sim_id), "SIM card id");
    else r.fact("sim_id", nullptr, "SIM card id", "none");
    uint32_t state = 0;
    if (WGetNetworkState(h, &state)) r.fact("network_state", state, "network", network_states[state]);
    else missing("reading the network state");
    if (WGetChipCardState(h, &state)) r.fact("pin_state", state, "PIN state");
    else missing("reading the PIN state");
    char customer[QVX_IMEI_SIZE] = {};
    if (WReadCustomerIMEI(h, customer)) r.fact("customer_imei", text_of(customer, sizeof customer), "customer IMEI");
    else r.fact("customer_imei", nullptr, "customer IMEI", "none");

    uint32_t id = 0, gold = 0;
    if (WGetHardwareIdentification(h, &id)) r.fact("hardware_id", id, "hardware identification", hex4(id));
    else missing("reading the hardware identification");
    if (WGetGoldVersion(h, &gold)) r.fact("gold_version", gold, "Gold version");
    else missing("reading the Gold version");
    char version[QVX_LONG_VERSION_TEXT_SIZE] = {};
    if (WGetSoftwareVersion(h, 5, version)) r.fact("software_version", shown(version), "software version");
    else missing("reading the software version");
    char date[QVX_SW_DATE_TEXT_SIZE] = {};
    if (WReadSWVersion(h, date)) r.fact("build", text_of(date, sizeof date), "build");
    else missing("reading the build date");

    uint16_t flash[QVX_FLASH_ID_WORDS];
    if (WReadFlashIDs(h, flash)) {
        r.fact("flash_ids", {flash[0], flash[1], flash[2], flash[3]}, "flash identifiers",
               hex4(flash[0]) + " " + hex4(flash[1]) + " " + hex4(flash[2]) + " " + hex4(flash[3]));
    } else {
        missing("reading the flash identifiers");
    }
    uint32_t serial = 0;
    uint8_t serial_bytes[QVX_FLASH_SERIAL_SIZE];
    if (WGetFlashSerialNumber(h, &serial, serial_bytes)) r.fact("flash_serial", serial, "flash serial number", hex4(serial));
    else missing("reading the flash serial number");
    uint8_t dallas[QVX_DALLAS_ID_SIZE];
    if (WGetDallasSerialNumber(h, dallas)) r.fact("one_wire_serial", hex_string(dallas, sizeof dallas), "one-wire serial number");
    else missing("reading the one-wire serial number");

    uint32_t code = 0;
    char exit_text[QVX_EXIT_TEXT_SIZE] = {};
    if (WGetExitCode(h, &code, exit_text))
        r.fact("exit_code", {{"text", shown(text_of(exit_text, sizeof exit_text))}, {"code", code}}, "exit code",
               shown(text_of(exit_text, sizeof exit_text)) + " " + hex4(code));
    else r.fact("exit_code", nullptr, "exit code", "none");
}

void cmd_version(Context &c) {
    const QvxHandle h = c.handle();
    json hardware = json::object(), software = json::object();
    for (uint8_t selector = 1; selector <= 15; ++selector) {
        char text[QVX_LONG_VERSION_TEXT_SIZE] = {};
        if (WGetHardwareVersion(h, selector, text)) {
            hardware[std::to_string(selector)] = shown(text);
            c.report.say("hardware " + std::to_string(selector) + ": " + shown(text));
        }
        std::memset(text, 0, sizeof text);
        if (WGetSoftwareVersion(h, selector, text)) {
            software[std::to_string(selector)] = shown(text);
            c.report.say("software " + std::to_string(selector) + ": " + shown(text));
        }
    }
    c.report.object()["hardware"] = hardware;
    c.report.object()["software"] = software;
    char label[QVX_LABEL_TEXT_SIZE] = {};
    if (WReadIntSWVersionLabel(h, label)) c.report.fact("label", shown(label), "label");
    char date[QVX_SW_DATE_TEXT_SIZE] = {};
    if (WReadSWVersion(h, date)) c.report.fact("build", text_of(date, sizeof date), "build");
    if (hardware.empty() && software.empty()) library_failure("reading the versions");
}

void cmd_ie(Context &c) {
    constexpr uint32_t capacity = 256;
    uint16_t list[capacity];
    uint32_t count = 0;
    if (!WGetIEList(c.handle(), capacity, &count, list)) library_failure("reading the information element list");
    json elements = json::array();
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t value = list[i];
        if (!WGetSingleIE(c.handle(), &value)) library_failure("reading information element " + hex4(list[i]));
        elements.push_back({{"id", list[i]}, {"value", value}});
        c.report.data(hex4(list[i]) + "  " + hex4(value));
    }
    c.report.object()["elements"] = elements;
}

void cmd_exit_show(Context &c) {
    uint32_t code = 0;
    char text[QVX_EXIT_TEXT_SIZE] = {};
    if (WGetExitCode(c.handle(), &code, text)) {
        c.report.fact("exit_code", {{"text", shown(text_of(text, sizeof text))}, {"code", code}}, "exit code",
                      shown(text_of(text, sizeof text)) + " " + hex4(code));
    } else {
        c.report.fact("exit_code", nullptr, "exit code", "none");
    }
    uint8_t record[QVX_EXIT_RECORD_SIZE];
    if (WGetExitCode_N83ff(c.handle(), record)) {
        c.report.fact("exit_record", hex_string(record, sizeof record), "exit record");
        for (const std::string &line : hex_dump(0, std::vector<uint8_t>(record, record + sizeof record))) c.report.data(line);
    } else {
        c.report.fact("exit_record", nullptr, "exit record", "none (an older phone)");
    }
}

void cmd_exit_list(Context &c) {
    constexpr uint32_t capacity = 45;
    uint8_t list[capacity * QVX_EXIT_ENTRY_SIZE] = {};
    uint32_t count = 0;
    uint16_t highest = 0;
    if (WGiveEefullMaxBlockId(c.handle(), &highest) && highest < 5336)
        tool_failure("reading the exit list", "this phone keeps no exit list (its EEFULL store ends at block " +
                                                  std::to_string(highest) + ")");
    if (!WGetExitList_N83ff(c.handle(), list, capacity, &count)) store_failure("reading the exit list");
    json entries = json::array();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *entry = list + QVX_EXIT_ENTRY_SIZE * i;
        entries.push_back(hex_string(entry + 1, QVX_EXIT_ENTRY_SIZE - 1));
        c.report.data(std::to_string(i) + "  " + hex_string(entry + 1, QVX_EXIT_ENTRY_SIZE - 1));
    }
    c.report.object()["entries"] = entries;
    c.report.say(std::to_string(count) + " entries");
}

void cmd_exit_clear(Context &c) {
    if (!WDeleteExitCode_N83ff(c.handle())) store_failure("clearing the exit record");
    if (!WDeleteExitList_N83ff(c.handle())) store_failure("clearing the exit list");
    c.report.fact("cleared", true, "exit record and list", "cleared");
}

void cmd_flash_ids(Context &c) {
    uint16_t ids[QVX_FLASH_ID_WORDS];
    if (!WReadFlashIDs(c.handle(), ids)) library_failure("reading the flash identifiers");
    c.report.fact("flash_ids", {ids[0], ids[1], ids[2], ids[3]}, "flash identifiers",
                  hex4(ids[0]) + " " + hex4(ids[1]) + " " + hex4(ids[2]) + " " + hex4(ids[3]));
    uint32_t serial = 0;
    uint8_t bytes[QVX_FLASH_SERIAL_SIZE];
    if (WGetFlashSerialNumber(c.handle(), &serial, bytes)) c.report.fact("flash_serial", serial, "flash serial number", hex4(serial));
    uint8_t dallas[QVX_DALLAS_ID_SIZE];
    if (WGetDallasSerialNumber(c.handle(), dallas))
        c.report.fact("one_wire_serial", hex_string(dallas, sizeof dallas), "one-wire serial number");
}

void cmd_call(Context &c, const std::string &number, bool bln) {
    if (!bln) {
        if (!WStartCall(c.handle(), number.c_str())) library_failure("dialling " + number);
        c.report.fact("answered", true, "dialled " + number, "answered");
        return;
    }
    uint8_t length = 0;
    char answer[QVX_CALL_ANSWER_SIZE] = {};
    if (!WStartCall_Bln_Return(c.handle(), number.c_str(), &length, answer)) library_failure("dialling " + number);
    // The answer frame's data from byte 0: the channel's 0xF0, then the text.
    const std::string text = length > 1 ? std::string(answer + 1, length - 1u) : std::string();
    c.report.fact("answer", shown(text), "answer");
}

void cmd_moni(Context &c) {
    uint8_t monitor_length = 0, pin_length = 0;
    char monitor[QVX_MONITOR_TEXT_SIZE] = {}, pin[QVX_CALL_ANSWER_SIZE] = {};
    if (!WStartMoni_Bln_Return(c.handle(), &monitor_length, &pin_length, monitor, pin))
        library_failure("reading the cell monitor and PIN state");
    std::string report;
    for (const char *p = monitor; *p; ++p)
        if (static_cast<unsigned char>(*p) != 0xF0) report += *p;
    std::string pin_text;
    for (const char *p = pin; *p; ++p)
        if (static_cast<unsigned char>(*p) != 0xF0) pin_text += *p;
    c.report.object()["monitor"] = shown(report);
    c.report.object()["monitor_length"] = monitor_length;
    c.report.object()["pin"] = shown(pin_text);
    for (size_t start = 0; start < report.size();) {
        const size_t end = report.find('\n', start);
        const std::string line = report.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line != "\r") c.report.data(line.back() == '\r' ? line.substr(0, line.size() - 1) : line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    c.report.say("PIN: " + shown(pin_text));
}

void cmd_burnin(Context &c) {
    if (!WInitBurnInMode(c.handle())) library_failure("starting the burn-in");
    c.report.fact("burn_in", true, "burn-in", "started");
}

void cmd_mobiles(Context &c) {
    json rows = json::array();
    for (const QvxSupportedMobile *m = WGetSupportedMobiles(); m->identifier; ++m) {
        rows.push_back({{"id", m->identifier}, {"text", m->text}});
        c.report.data(hex4(m->identifier) + "  " + m->text);
    }
    c.report.object()["mobiles"] = rows;
}

} // namespace qvx_tool
