// qvx irda, mmc and bt: the infrared link through an adapter on a second port, the memory
// card's version.txt with its test and status, and the Bluetooth module and service.
#include "hw_tests.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace qvx_tool {
namespace {

// The largest OBEX packet the library takes, and so the largest version.txt.
constexpr uint32_t version_file_capacity = 1017;
// The HCI bytes that fit one module frame beside the message code.
constexpr size_t hci_bytes_max = 29;

struct AdapterOptions {
    std::string port; // empty: the simulated adapter the tool mapped beside the phone
    std::string baud = "9600";
};

int32_t adapter_index(Context &c, const AdapterOptions &options) {
    const std::string step = "choosing the adapter's port";
    std::optional<int32_t> index;
    if (options.port.empty()) {
        index = c.choice().adapter_index;
        if (!index) tool_failure(step, "give the IrDA adapter's port with --adapter-port (COM1-COM10 or 0-9)", 2);
    } else {
        index = port_index(options.port, "--adapter-port");
        if (!index)
            tool_failure(step,
                         "--adapter-port takes COM1-COM10 or 0-9, not \"" + options.port +
                             "\" (qvx config --map COM3=DEVICE names a device)",
                         2);
    }
    if (*index == c.choice().index)
        tool_failure(step, "the adapter needs a port of its own, not the phone's " + port_name(*index), 2);
    return *index;
}

// The adapter's port, open and prepared (DTR and RTS raised), closed when the command ends.
class Adapter {
  public:
    Adapter(Context &c, const AdapterOptions &options) {
        const int32_t index = adapter_index(c, options);
        const auto baud = static_cast<uint32_t>(number_argument("--adapter-baud", options.baud, 0xFFFFFFFF));
        // The phone's port first: a simulated adapter faces a phone that is already there.
        c.handle();
        handle_ = WComOpen(index, baud);
        if (handle_ == QVX_INVALID_HANDLE) library_failure("opening the adapter's port " + port_name(index));
        c.report.object()["adapter_port"] = port_name(index);
        if (!WInitIrDA(handle_)) library_failure("preparing the IrDA adapter on " + port_name(index));
    }
    ~Adapter() {
        if (handle_ != QVX_INVALID_HANDLE) WComClose(handle_);
    }
    Adapter(const Adapter &) = delete;
    Adapter &operator=(const Adapter &) = delete;
    QvxHandle handle() const { return handle_; }

  private:
    QvxHandle handle_ = QVX_INVALID_HANDLE;
};

std::string word_text(uint32_t value) { return std::to_string(value) + " (" + hex4(value) + ")"; }

void add_irda(CLI::App &app, const AddLeaf &leaf) {
    static AdapterOptions adapter;
    CLI::App *irda = app.add_subcommand("irda", "the infrared link, through an IrDA adapter on a second port");
    irda->require_subcommand(1);
    irda->add_option("--adapter-port", adapter.port,
                     "the adapter's port, COM1-COM10 or 0-9 (default with a simulated phone: its adapter, COM2)");
    irda->add_option("--adapter-baud", adapter.baud, "the adapter's line speed (default 9600)");

    static std::string passes = "10", limit = "1000", mode = "0";
    static bool rpc = false;
    auto *test = leaf(irda, "test", "irda test", "the loop test: patterns through the phone's infrared loop, scored",
                      [](Context &c) {
                          const auto n = static_cast<uint32_t>(number_argument("--passes", passes, 0xFFFFFFFF));
                          const auto most = static_cast<uint32_t>(number_argument("--limit", limit, 0xFFFFFFFF));
                          const auto m = static_cast<int32_t>(number_argument("--mode", mode, 2));
                          Adapter a(c, adapter);
                          uint32_t sum = 0;
                          const int32_t ok = rpc ? WTestIrDA_RPC(c.handle(), a.handle(), n, most, &sum, m)
                                                 : WTestIrDA(c.handle(), a.handle(), n, most, &sum, m);
                          if (!ok) library_failure("running the IrDA loop test");
                          c.report.object()["passes"] = n;
                          c.report.object()["limit"] = most;
                          c.report.fact("error_sum", sum, "error sum", std::to_string(sum) + " (limit " + std::to_string(most) + ")");
                          // The loop stops early once the sum reaches the limit: the link failed.
                          if (sum >= most)
                              tool_failure("judging the infrared link", "the error sum " + std::to_string(sum) +
                                                                            " reached the limit " + std::to_string(most));
                      });
    test->add_option("--passes", passes, "scored passes (default 10)");
    test->add_option("--limit", limit, "the error sum that fails the link and stops the test (default 1000)");
    test->add_option("--mode", mode, "0 loop 1 (default), 1 loop 2, 2 loop 1 without acknowledgment");
    test->add_flag("--rpc", rpc, "send the loop messages as type-0x05 requests (WTestIrDA_RPC)");
    leaf(irda, "echo", "irda echo", "the single-frame echo test", [](Context &c) {
        Adapter a(c, adapter);
        if (!WTestIrDA_Z9(c.handle(), a.handle())) library_failure("running the IrDA echo test");
        c.report.fact("echoed", true, "echo", "all 114 bytes came back unchanged");
    });
}

void add_mmc(CLI::App &app, const AddLeaf &leaf) {
    CLI::App *mmc = app.add_subcommand("mmc", "the phone's memory card");
    mmc->require_subcommand(1);
    static std::string file;
    auto *version = leaf(mmc, "version", "mmc version", "print the card's version.txt as it is", [](Context &c) {
        std::vector<uint8_t> text(version_file_capacity);
        uint32_t length = 0;
        if (!WGetMMCVersionFileViaObex(c.handle(), text.data(), &length, version_file_capacity))
            library_failure("reading version.txt from the memory card");
        text.resize(length);
        c.report.object()["length"] = length;
        c.report.object()["text"] = std::string(text.begin(), text.end());
        c.report.object()["data"] = hex_string(text.data(), text.size());
        if (!file.empty()) {
            if (!write_file(file, text)) tool_failure("writing " + file, "cannot write the file");
            c.report.fact("file", file, "written to");
        } else if (!c.report.json_output()) {
            // The file itself, byte for byte, and nothing else.
            std::cout.write(reinterpret_cast<const char *>(text.data()), static_cast<std::streamsize>(text.size()));
            std::cout.flush();
        }
    });
    version->add_option("-o,--output", file, "write the file to FILE instead");
    struct Word {
        const char *command, *help, *step, *label;
        int32_t (*call)(QvxHandle, uint32_t *);
    };
    static const Word words[] = {
        {"test", "the card's read/write test", "running the memory card's read/write test", "read/write test",
         WReadWriteMMCTest},
        {"status", "the card's status", "reading the memory card's status", "status", WGetMMCStatus},
    };
    for (const Word &w : words)
        leaf(mmc, w.command, std::string("mmc ") + w.command, w.help, [&w](Context &c) {
            uint32_t result = 0;
            if (!w.call(c.handle(), &result)) library_failure(w.step);
            c.report.fact("result", result, w.label, word_text(result));
        });
}

void add_bt(CLI::App &app, const AddLeaf &leaf) {
    CLI::App *bt = app.add_subcommand("bt", "the phone's Bluetooth module and service");
    bt->require_subcommand(1);
    for (const bool on : {true, false})
        leaf(bt, on ? "on" : "off", on ? "bt on" : "bt off", on ? "switch Bluetooth on" : "switch Bluetooth off",
             [on](Context &c) {
                 if (!WSwitchBlueTooth(c.handle(), on ? 1 : 0))
                     library_failure(on ? "switching Bluetooth on" : "switching Bluetooth off");
                 c.report.fact("bluetooth", on, "Bluetooth", on ? "on" : "off");
             });
    leaf(bt, "test", "bt test", "the phone's Bluetooth self test", [](Context &c) {
        uint32_t result = 0;
        if (!WBlueToothTest(c.handle(), &result)) library_failure("running the Bluetooth self test");
        c.report.fact("result", result, "self test", word_text(result));
    });
    leaf(bt, "firmware", "bt firmware", "the module's three firmware words", [](Context &c) {
        uint32_t words[3] = {};
        if (!WReadFirmware(c.handle(), words)) library_failure("reading the Bluetooth module's firmware");
        char text[40];
        std::snprintf(text, sizeof text, "%08X %08X %08X", words[0], words[1], words[2]);
        c.report.fact("firmware", {words[0], words[1], words[2]}, "firmware", text);
    });
    static std::string address, hci;
    auto *addr = leaf(bt, "addr", "bt addr", "write the device address into bytes 0-5 of EELITE block 218",
                      [](Context &c) {
                          const auto bytes = parse_hex(address);
                          if (!bytes || bytes->size() != 6)
                              tool_failure("reading the arguments",
                                           "the device address is 6 bytes, such as 001122334455, not \"" + address + "\"",
                                           2);
                          if (!WWriteBtAddressToEelite(c.handle(), bytes->data()))
                              store_failure("writing the device address into eelite block 218");
                          c.report.fact("address", hex_string(bytes->data(), bytes->size()), "device address written");
                      });
    addr->add_option("ADDRESS", address, "six bytes, block byte 0 first, such as 001122334455")->required();
    leaf(bt, "dut", "bt dut", "the phone's device-under-test mode", [](Context &c) {
        if (!WBlueToothDUTMode(c.handle())) library_failure("entering Bluetooth device-under-test mode");
        c.report.fact("dut_mode", true, "device-under-test mode", "on");
    });
    auto *command = leaf(bt, "hci", "bt hci", "pass an HCI command to the module", [](Context &c) {
        const auto bytes = bytes_argument(hci, "");
        if (bytes.size() > hci_bytes_max)
            tool_failure("reading the arguments",
                         "an HCI command takes at most " + std::to_string(hci_bytes_max) + " bytes, not " +
                             std::to_string(bytes.size()),
                         2);
        if (!WSendHCICommand(c.handle(), bytes.data(), static_cast<uint8_t>(bytes.size())))
            library_failure("sending the HCI command");
        c.report.object()["bytes"] = bytes.size();
        c.report.fact("acknowledged", true, "HCI command", "acknowledged");
    });
    command->add_option("HEX", hci, "the command's bytes, such as \"03 0c 00\" (at most 29)")->required();
}

} // namespace

void add_link_commands(CLI::App &app, const AddLeaf &leaf) {
    add_irda(app, leaf);
    add_mmc(app, leaf);
    add_bt(app, leaf);
}

} // namespace qvx_tool
