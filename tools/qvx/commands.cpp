// Port, phone, memory, EES, AT and line commands.
#include "commands.h"
#include "progress.h"
#include "text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qvx_tool {
namespace {

// Peeks and pokes go in slices this big, so that a bar can show how far a long one got.
constexpr uint32_t memory_slice = 1024;

// A null pointer from the library becomes an empty string, because building a std::string from
// null is undefined behaviour.
std::string text_of(const char *p) { return p ? p : ""; }

} // namespace

// The choice is made on the first call and kept, so later calls return the same object and the
// reference stays good for as long as the Context lives.
const PortChoice &Context::choice() {
    if (!choice_) choice_ = choose_port(options);
    return *choice_;
}

// The port opens on the first call, and handle() and wire_clock() both come through here. A
// command that parses its arguments before touching either of them therefore rejects bad input
// without opening a port.
Port &Context::port() {
    if (!port_) {
        // A simulated port keeps a trace of its own when none is asked for: its time stamps
        // are the virtual clock the progress rates are measured on.
        const std::string trace = options.trace.empty() && choice().simulated ? "-" : options.trace;
        port_ = std::make_unique<Port>(choice(), trace);
    }
    return *port_;
}

// Asking for the clock opens the port if nothing has yet. A real port gives an empty function; a
// simulated one gives a lambda holding a plain pointer to the Port this Context owns, so the
// function must not outlive the Context.
std::function<std::optional<int64_t>()> Context::wire_clock() {
    Port *open = &port();
    if (!open->choice().simulated) return {};
    return [open] { return open->traced_ms(); };
}

// Text that does not parse and a number above max (itself allowed) end in the same failure.
// Callers cast the result to a narrower type without a further check, so max must fit that type.
uint64_t number_argument(const std::string &what, const std::string &text, uint64_t max) {
    const auto n = parse_number(text);
    if (!n || *n > max)
        tool_failure("reading the arguments", what + " must be a number from 0 to " + std::to_string(max) +
                                                  " (decimal or 0x hex), not \"" + text + "\"", 2);
    // The dereference relies on tool_failure throwing and not returning.
    return *n;
}

// A file takes precedence when both sources are given, and its content is used as raw bytes, not
// as hex text. The result holds at least one byte, because an empty file and empty hex are both
// refused.
std::vector<uint8_t> bytes_argument(const std::string &hex, const std::string &in_file) {
    if (!in_file.empty()) {
        require_regular_file(in_file, "the input file");
        auto bytes = read_file(in_file);
        if (!bytes) tool_failure("reading " + in_file, "cannot read the file");
        if (bytes->empty()) tool_failure("reading " + in_file, "the file is empty: nothing to write", 2);
        return *bytes;
    }
    if (hex.empty()) tool_failure("reading the arguments", "give the bytes as HEX or with --input FILE", 2);
    auto bytes = parse_hex(hex);
    if (!bytes || bytes->empty()) tool_failure("reading the arguments", "expected hex bytes such as \"01 02 ff\", not \"" + hex + "\"", 2);
    return *bytes;
}

void cmd_ping(Context &c) {
    if (!WPingMobile(c.handle())) library_failure("pinging the phone");
    c.report.fact("answered", true, "phone", "answers QVX");
}

// Only the ping has to succeed among the queries made directly here. The others add their fact
// when they answer and are passed over when they fail, so an older or busy phone still gets a
// partial report.
void cmd_info(Context &c) {
    char text[QVX_TEXT_SIZE];
    c.report.fact("library_version", WLibraryVersion(text), "library version");
    c.report.fact("library_copyright", WLibraryCopyright(text), "copyright");
    // The operands of the expression below may be evaluated in either order, so the date and the
    // time each get their own buffer; with a shared one, a call could overwrite a text not yet
    // copied.
    char time_text[QVX_TEXT_SIZE];
    const std::string built = std::string(WLibraryCompileDate(text)) + " " + WLibraryCompileTime(time_text);
    c.report.fact("library_built", built, "built");
    c.report.fact("port", port_name(c.port().choice().index), "port",
                  port_name(c.port().choice().index) + " (" + c.port().choice().where + ")");
    // The port fact holds just the port's name as its value, so the place it leads to gets a key
    // of its own.
    c.report.object()["device"] = c.port().choice().where;
    uint32_t baud = 0;
    if (WGetComConfiguration(c.handle(), &baud)) c.report.fact("baud", baud, "line speed");
    if (!WPingMobile(c.handle())) library_failure("pinging the phone");
    c.report.fact("answered", true, "phone", "answers QVX");
    int32_t in_service = 0;
    if (WTestServiceMode(c.handle(), &in_service))
        c.report.fact("service_mode", in_service != 0, "service mode", in_service ? "yes" : "no");
    uint32_t operating = 0, talk = 0;
    if (WReadOperateAndTalkTime(c.handle(), &operating, &talk)) {
        c.report.fact("operating_time", operating, "operating time");
        c.report.fact("talk_time", talk, "talk time");
    }
    char speech[17] = {};
    uint32_t speech_status = 0;
    // A status of 2 leaves the fact out even though the call succeeded.
    if (WGetSpeechGroupInfo(c.handle(), speech, &speech_status) && speech_status != 2)
        c.report.fact("speech_group", speech, "speech group");
    uint16_t dsp = 0;
    if (WReadDSPFirmwareVersion(c.handle(), &dsp))
        c.report.fact("dsp_firmware_version", dsp, "DSP firmware version", hex4(dsp));
    identity_facts(c, false);
    // Each store is asked two separate questions, and either may fail alone. The facts object then
    // holds just the part that was answered, or stays empty when neither was.
    for (Store store : {Store::eelite, Store::eefull}) {
        uint16_t highest = 0;
        const std::string name = store_name(store);
        uint32_t a = 0, b = 0, d = 0;
        json facts = json::object();
        std::string line;
        if (store == Store::eelite ? WGiveEeliteMaxBlockId(c.handle(), &highest)
                                   : WGiveEefullMaxBlockId(c.handle(), &highest)) {
            facts["highest_block"] = highest;
            line += "highest block " + std::to_string(highest);
        }
        if (store == Store::eelite ? WGiveSpaceInfoEelite(c.handle(), &a, &b, &d)
                                   : WGiveSpaceInfoEefull(c.handle(), &a, &b, &d)) {
            // The phone gives its data area's capacity, the bytes used and the bytes free.
            facts["space"] = {{"capacity", a}, {"used", b}, {"free", d}};
            // The comma depends on the first answer: with both, the line reads like "highest block
            // 120, capacity 4096 bytes, used 1000, free 3096"; without the first it starts at
            // "capacity".
            line += (line.empty() ? "" : ", ") + std::string("capacity ") + std::to_string(a) + " bytes, used " +
                    std::to_string(b) + ", free " + std::to_string(d);
        }
        c.report.object()[name] = facts;
        c.report.fact(name, facts, name, line.empty() ? "no answer" : line);
    }
}

// The whole range is collected in memory before any of it is reported, so a slice that fails
// midway leaves no partial file and no partial dump.
void cmd_peek(Context &c, const std::string &address_text, const std::string &length_text,
              const std::string &out_file) {
    const auto address = static_cast<uint32_t>(number_argument("address", address_text, 0xFFFFFFFFu));
    const auto length = static_cast<uint32_t>(number_argument("length", length_text, 16u * 1024 * 1024));
    // The sum is taken in 64 bits because it would wrap in 32. Address 0xFFFFFFFF with length 1
    // gives exactly 0x100000000 and passes; length 2 is refused.
    if (length == 0 || uint64_t(address) + length > 0x100000000ull)
        tool_failure("reading the arguments", "the range must hold at least one byte and end by 0xFFFFFFFF", 2);
    std::vector<uint8_t> bytes(length);
    Progress bar("peek", length, "B", c.wire_clock());
    for (uint32_t done = 0; done < length;) {
        // The last slice takes what is left: 1500 bytes go as 1024 and then 476.
        const uint32_t n = std::min(memory_slice, length - done);
        // The second address is one past the slice's last byte, not the last byte itself.
        if (!WPeekMemory(c.handle(), address + done, address + done + n, bytes.data() + done)) {
            // library_failure leaves the function, so the bar has to be finished on this path too.
            bar.finish();
            library_failure("reading memory at " + hex4(address + done));
        }
        done += n;
        bar.update(done);
    }
    bar.finish();
    c.report.object()["address"] = address;
    c.report.object()["length"] = length;
    // With an output file the bytes go there alone; the report then carries the address, the
    // length and the file name but no data.
    if (!out_file.empty()) {
        if (!write_file(out_file, bytes)) tool_failure("writing " + out_file, "cannot write the file");
        c.report.fact("file", out_file, "written to");
        return;
    }
    c.report.object()["data"] = hex_string(bytes.data(), bytes.size());
    for (const auto &line : hex_dump(address, bytes)) c.report.data(line);
}

// Address, bytes and range are all checked before wire_clock() opens the port, so bad arguments
// write nothing. A failure during the loop does not undo the slices already written; the address
// in the error tells where writing stopped.
void cmd_poke(Context &c, const std::string &address_text, const std::string &hex, const std::string &in_file) {
    const auto address = static_cast<uint32_t>(number_argument("address", address_text, 0xFFFFFFFFu));
    const auto bytes = bytes_argument(hex, in_file);
    if (uint64_t(address) + bytes.size() > 0x100000000ull)
        tool_failure("reading the arguments", "the range must end by 0xFFFFFFFF", 2);
    const auto length = static_cast<uint32_t>(bytes.size());
    Progress bar("poke", length, "B", c.wire_clock());
    for (uint32_t done = 0; done < length;) {
        const uint32_t n = std::min(memory_slice, length - done);
        if (!WPokeMemory(c.handle(), address + done, address + done + n, bytes.data() + done)) {
            bar.finish();
            library_failure("writing memory at " + hex4(address + done));
        }
        done += n;
        bar.update(done);
    }
    bar.finish();
    c.report.object()["address"] = address;
    c.report.object()["length"] = length;
    c.report.say("wrote " + std::to_string(length) + " bytes at " + hex4(address));
}

// ---- EES ----------------------------------------------------------------------------------

void ees_open(Context &c) {
    // The EES commands below call this before their first block call, but after parsing their
    // arguments, so a bad block number is refused before the store is opened.
    if (!WEesInit(c.handle())) ees_failure("opening the EES store");
}

namespace {
// The limit of 99 matches the range that cmd_ees_ls walks and makes the cast to uint16_t lossless.
uint16_t ees_block_argument(const std::string &text) {
    return static_cast<uint16_t>(number_argument("EES block", text, 99));
}
// The free space is extra information: when the library does not give it, the figures are left out
// and the command still succeeds. It takes no handle, and its callers run it after ees_open.
void ees_space(Context &c) {
    uint16_t entries = 0, bytes = 0;
    if (WEesGiveMaxSpaceValues(&entries, &bytes)) {
        c.report.object()["free_entries"] = entries;
        c.report.object()["free_bytes"] = bytes;
        c.report.say("free: " + std::to_string(entries) + " entries, " + std::to_string(bytes) + " bytes");
    }
}
} // namespace

void cmd_ees_init(Context &c) {
    ees_open(c);
    c.report.fact("version", text_of(WEesGiveLibVersion()), "EES version");
    ees_space(c);
}

void cmd_ees_ls(Context &c) {
    ees_open(c);
    json list = json::array();
    // One buffer serves all the blocks in turn, since the listing keeps only their sizes.
    std::vector<uint8_t> buffer(8192);
    c.report.data("   id    size");
    for (uint16_t n = 0; n < 100; ++n) {
        // Anything but exactly 1 counts as absent, so an error value skips the number too.
        if (WEesDoesBlockExist(n) != 1) continue;
        uint16_t length = 0;
        // The size is learned by reading the whole block. One unreadable block ends the command,
        // and the "blocks" array is then not set, since that happens after the loop.
        if (!WEesReadBlock(c.handle(), n, &length, buffer.data())) ees_failure("reading EES block " + std::to_string(n));
        list.push_back({{"id", n}, {"size", length}});
        char line[32];
        // Two uint16_t values in these widths need at most 13 characters, so the 32-byte line
        // cannot overflow.
        std::snprintf(line, sizeof line, "%5u  %6u", n, length);
        c.report.data(line);
    }
    c.report.object()["blocks"] = list;
    ees_space(c);
}

void cmd_ees_get(Context &c, const std::string &block_text_arg, const std::string &out_file) {
    const uint16_t n = ees_block_argument(block_text_arg);
    ees_open(c);
    std::vector<uint8_t> buffer(8192);
    uint16_t length = 0;
    if (!WEesReadBlock(c.handle(), n, &length, buffer.data())) ees_failure("reading EES block " + std::to_string(n));
    // The buffer is cut to the bytes read. The minimum keeps a reported length above 8192 from
    // growing it with zeros that did not come from the phone; the "size" below still shows the
    // length as reported.
    buffer.resize(std::min<size_t>(length, buffer.size()));
    c.report.object()["block"] = {{"id", n}, {"size", length}};
    if (!out_file.empty()) {
        if (!write_file(out_file, buffer)) tool_failure("writing " + out_file, "cannot write the file");
        c.report.fact("file", out_file, "written to");
        return;
    }
    c.report.object()["data"] = hex_string(buffer.data(), buffer.size());
    for (const auto &line : hex_dump(0, buffer)) c.report.data(line);
}

void cmd_ees_put(Context &c, const std::string &block_text_arg, const std::string &hex, const std::string &in_file) {
    const uint16_t n = ees_block_argument(block_text_arg);
    const auto bytes = bytes_argument(hex, in_file);
    // Refusing larger input here also keeps the uint16_t cast in the write call from cutting off
    // the size.
    if (bytes.size() > 8192) tool_failure("reading the arguments", "an EES block holds less than 8192 bytes", 2);
    ees_open(c);
    if (!WEesWriteBlock(c.handle(), n, static_cast<uint16_t>(bytes.size()), bytes.data()))
        ees_failure("writing EES block " + std::to_string(n));
    c.report.object()["block"] = {{"id", n}, {"size", bytes.size()}};
    c.report.say("wrote EES block " + std::to_string(n) + ", " + std::to_string(bytes.size()) + " bytes");
    ees_space(c);
}

void cmd_ees_rm(Context &c, const std::string &block_text_arg) {
    const uint16_t n = ees_block_argument(block_text_arg);
    ees_open(c);
    // There is no check that the block exists; a missing one is left to the library's result.
    if (!WEesDeleteBlock(c.handle(), n)) ees_failure("deleting EES block " + std::to_string(n));
    c.report.object()["block"] = {{"id", n}};
    c.report.say("deleted EES block " + std::to_string(n));
}

// ---- AT commands --------------------------------------------------------------------------

namespace {

// The result of parsing an answer: the lines without the echo and without OK or ERROR, which set
// the flags instead. Both flags false means no result line has come yet.
struct AtAnswer {
    std::vector<std::string> lines;
    bool ok = false, error = false;
};

// Splits the text at every CR or LF, so a CR LF pair yields an empty piece, which is dropped. With
// echo "AT", the text "AT\r\r\nOK\r\n" sets ok and adds no lines. Only a line that is exactly OK
// or ERROR counts as a result; "+CME ERROR: 3" is kept as an ordinary line.
void add_answer_text(AtAnswer &answer, const std::string &text, const std::string &echo) {
    size_t start = 0;
    // Start may equal the size, where substr gives an empty string; moving past the separator each
    // time guarantees that the loop ends.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line == "OK") answer.ok = true;
        else if (line == "ERROR") answer.error = true;
        else if (!line.empty() && line != echo) answer.lines.push_back(line);
        start = end + 1;
    }
}

// In service mode the command travels in type-0x06 frames; each answer frame's text starts
// at its data byte 1.
AtAnswer tunnelled_at(Context &c, const std::string &command) {
    const std::string text = command + "\r";
    if (!WRemoteControl(c.handle(), text.c_str())) library_failure("sending the AT command");
    AtAnswer answer;
    std::string received;
    // Reading stops at a result line, at a failed receive, or after 64 frames, so a phone that
    // keeps sending without a result cannot hold the command forever.
    for (int frames = 0; frames < 64 && !answer.ok && !answer.error; ++frames) {
        uint8_t type = 0, length = 0, data[QVX_FRAME_DATA_SIZE] = {};
        if (!WComReceive(c.handle(), 0x06, 0, &type, &length, data)) break;
        // The reported length is capped at the buffer's size before it is used to copy from it.
        const size_t n = std::min<size_t>(length, QVX_FRAME_DATA_SIZE);
        // A frame of length 0 or 1 has no text after data byte 0, and n - 1 would wrap for 0.
        if (n > 1) received.append(reinterpret_cast<const char *>(data + 1), n - 1);
        // The line break keeps the texts of neighbouring frames from running together. It is added
        // for a frame without text as well, so an empty string after the loop means that no frame
        // arrived.
        received += "\n";
        AtAnswer partial;
        // All the text so far is parsed again into a fresh answer; adding to the previous one
        // would repeat its lines.
        add_answer_text(partial, received, command);
        answer = partial;
    }
    // Frames without a result line are no failure here: the answer goes back with both flags
    // false, and cmd_at reports that.
    if (!answer.ok && !answer.error && received.empty()) library_failure("waiting for the AT answer");
    return answer;
}

// The running software reads AT commands as plain text; the answer comes back the same way.
AtAnswer plain_at(Context &c, const std::string &command) {
    // A lone carriage return ends whatever the line held before, so the command starts clean.
    const uint8_t cr = '\r';
    char buffer[255] = {};
    WComSendString(c.handle(), 1, &cr);
    // Takes in whatever the phone says to the lone carriage return, so that it does not mix with
    // the real answer. Both results are ignored because silence is acceptable at this point.
    WComGetString(c.handle(), sizeof buffer, buffer);
    const std::string text = command + "\r";
    // The send call takes its length as a uint8_t, so 254 characters and the carriage return are
    // the most that fit.
    if (text.size() > 255) tool_failure("reading the arguments", "the AT command is too long", 2);
    if (!WComSendString(c.handle(), static_cast<uint8_t>(text.size()), reinterpret_cast<const uint8_t *>(text.data())))
        library_failure("sending the AT command");
    AtAnswer answer;
    std::string received;
    for (int reads = 0; reads < 8 && !answer.ok && !answer.error; ++reads) {
        // Clearing the buffer lets the next line tell a read that brought nothing from one that
        // failed but left some text; otherwise the text of the previous read would look new.
        std::memset(buffer, 0, sizeof buffer);
        if (!WComGetString(c.handle(), sizeof buffer, buffer) && buffer[0] == 0) break;
        received += buffer;
        // A line may be split between reads, so everything received is parsed afresh. "O" followed
        // by "K\r\n" is first an ordinary line "O" and on the next pass the result OK.
        answer = AtAnswer{};
        add_answer_text(answer, received, command);
    }
    if (received.empty()) library_failure("waiting for the AT answer");
    return answer;
}

} // namespace

// With neither flag set the phone is asked which channel it is on; with both set, the tunnelled
// one is used.
void cmd_at(Context &c, const std::string &command, bool plain, bool tunnelled) {
    if (!plain && !tunnelled) {
        // The phone's mode decides: a phone that answers the QVX ping is in service mode.
        tunnelled = WPingMobileFast(c.handle()) == 1;
    }
    const AtAnswer answer = tunnelled ? tunnelled_at(c, command) : plain_at(c, command);
    // The answer goes into the report before success is judged, so the phone's lines are kept when
    // the command then fails.
    c.report.object()["channel"] = tunnelled ? "tunnelled" : "plain";
    c.report.object()["lines"] = answer.lines;
    c.report.object()["result"] = answer.ok ? "OK" : answer.error ? "ERROR" : "none";
    for (const auto &line : answer.lines) c.report.data(line);
    c.report.data(answer.ok ? "OK" : answer.error ? "ERROR" : "(no result line)");
    // A missing result line fails the command just as ERROR does.
    if (!answer.ok)
        tool_failure("running " + command, answer.error ? "the phone answered ERROR" : "the phone gave no result line");
}

// ---- Boot core and line speed ---------------------------------------------------------------

namespace {
// What CheckBootcoreStatus's failure code (its second word) says went wrong.
const char *bootcore_failure_text(uint32_t code) {
    // The code is the index. Codes 0 and 8 have empty texts and so come out as "unknown failure",
    // like codes past the end, 17 and up.
    static const char *const texts[] = {
        "",
        "the phone did not acknowledge the trigger",
        "the boot core gave an unknown answer to its first parameter",
        "the boot core did not answer a parameter",
        "the port's line speed could not be read",
        "the boot core refused the line speed",
        "the boot core gave an unknown answer to the line speed",
        "the boot core did not confirm the line speed",
        "",
        "the signature file does not open",
        "the signature file has no signature marker",
        "the signature file's boot parameters do not read",
        "the boot core did not take the boot parameters",
        "the signature file has no hash area",
        "the boot core did not take the hash area",
        "the boot core's signature reply is missing or short",
        "the boot core's signature is not in the file",
    };
    return code < std::size(texts) && *texts[code] ? texts[code] : "unknown failure";
}
} // namespace

void cmd_bootcore(Context &c, const std::string &signature_file) {
    // The file is checked before the phone hears anything: its failure would otherwise come
    // only after the trigger and the boot parameters.
    require_regular_file(signature_file, "the signature file");
    // The words are, in order, the first answer, the failure code, the confirmed speed and the
    // signature found. Starting from zero means that a call which fills nothing in still fails
    // below, because the last word is not 1.
    uint32_t status[4] = {};
    CheckBootcoreStatus(c.handle(), signature_file.c_str(), status);
    static const char *const first_answers[] = {"none", "0xA5", "accepted", "refused"};
    // A first answer above 3 has no name in the table and is shown as its number.
    c.report.fact("first_answer", status[0], "boot core's first answer",
                  status[0] < 4 ? first_answers[status[0]] : std::to_string(status[0]));
    c.report.fact("failure_code", status[1], "failure code");
    c.report.fact("speed_confirmed", status[2] == 1, "line speed confirmed", status[2] == 1 ? "yes" : "no");
    c.report.fact("signature_found", status[3] == 1, "signature in file", status[3] == 1 ? "found" : "not found");
    // The facts above are recorded before this throws, so the report shows how far the check got.
    if (status[1] != 0) {
        Failure f("checking the boot core", {{"step", "checking the boot core"},
                                             {"error", std::string(bootcore_failure_text(status[1])) +
                                                           " (failure code " + std::to_string(status[1]) + ")"}});
        throw f;
    }
    // Reached with failure code 0: a check without a failure still fails the command unless the
    // signature was found.
    if (status[3] != 1)
        tool_failure("checking the boot core", "the boot core's signature is not in " + signature_file);
}

void cmd_speed(Context &c, const std::string &baud_text) {
    const auto wanted = static_cast<uint32_t>(number_argument("baud rate", baud_text, 4000000));
    uint32_t current = 0;
    // The present speed is not just for the report; the call that changes it needs both the old
    // and the new one.
    if (!WGetComConfiguration(c.handle(), &current)) library_failure("reading the line speed");
    c.report.fact("from", current, "line speed before");
    if (!WMobileComConfigure(c.handle(), current, wanted)) library_failure("changing the line speed to " + baud_text);
    uint32_t now = 0;
    // The speed is read back, so "to" is what the port now reports and not a repeat of what was
    // asked for.
    if (!WGetComConfiguration(c.handle(), &now)) library_failure("reading the line speed");
    c.report.fact("to", now, "line speed now");
}

} // namespace qvx_tool
