// The qvx tool's parsers of what its user gives it: numbers and hex strings of the command
// line, a camera's raw geometry, a misspelt command's nearest match, and the port choice
// (--port and --baud against the user's settings file, whose mappings the tool reads itself).
// Each parser either refuses or gives a value that prints and parses back to itself.
// Seeds reach: qvx_tool::parse_number
// Seeds reach: qvx_tool::parse_hex
// Seeds reach: qvx_tool::png::parse_raw_geometry
// Seeds reach: qvx_tool::closest
// Seeds reach: qvx_tool::settings_store
// Seeds reach: qvx_tool::choose_port
#include "support/fuzz_support.h"

#include "command_line.h"
#include "png_files.h"
#include "port.h"
#include "report.h"
#include "text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

using namespace qvx;

namespace {

const std::vector<std::string> commands = {"ports", "ping", "info", "blocks", "ees", "peek", "poke",
                                           "config", "session", "rf", "keys", "display", "camera"};

void numbers_and_hex(const std::string &number, const std::string &hex) {
    if (const auto value = qvx_tool::parse_number(number))
        fuzz::require(qvx_tool::parse_number(std::to_string(*value)) == value, "a number prints and parses back");
    if (const auto bytes = qvx_tool::parse_hex(hex)) {
        const std::string printed = qvx_tool::hex_string(bytes->data(), bytes->size());
        fuzz::require(qvx_tool::parse_hex(printed) == bytes, "hex bytes print and parse back");
    }
}

void geometry(const std::string &text) {
    if (const auto g = qvx_tool::png::parse_raw_geometry(text)) {
        fuzz::require(g->width > 0 && g->height > 0 && g->width <= 99999 && g->height <= 99999,
                      "a raw geometry has sizes of at most five digits");
        const std::string printed = std::to_string(g->width) + "x" + std::to_string(g->height) +
                                    (g->format == qvx_tool::png::RawFormat::gray8 ? ":gray8" : ":rgb565");
        const auto again = qvx_tool::png::parse_raw_geometry(printed);
        fuzz::require(again && again->bytes() == g->bytes(), "a raw geometry prints and parses back");
    }
}

void nearest(const std::string &word) {
    const std::string found = qvx_tool::closest(word, commands);
    fuzz::require(found.empty() || std::find(commands.begin(), commands.end(), found) != commands.end(),
                  "the nearest command is one of the commands");
}

void port_choice(const std::string &settings_path, const std::string &port, uint32_t baud, bool sim,
                 const std::string &profile) {
    setenv("QVX_SETTINGS", settings_path.c_str(), 1);
    qvx_tool::settings_store();
    qvx_tool::GlobalOptions options;
    options.port = sim ? "" : port;
    options.sim = sim;
    options.sim_profile = profile;
    options.baud = baud;
    try {
        const qvx_tool::PortChoice choice = qvx_tool::choose_port(options);
        fuzz::require(choice.index >= 0 && choice.index <= 9, "the port chosen is COM1-COM10");
    } catch (const qvx_tool::Failure &failure) {
        fuzz::require(failure.exit_status == 1 || failure.exit_status == 2, "a refused choice exits with 1 or 2");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::fresh_library();
    FuzzedDataProvider in(data, size);
    const std::string number = in.ConsumeRandomLengthString(40);
    const std::string hex = in.ConsumeRandomLengthString(80);
    const std::string raw = in.ConsumeRandomLengthString(40);
    const std::string word = in.ConsumeRandomLengthString(40);
    const std::string port = in.ConsumeRandomLengthString(80);
    const std::string profile = in.ConsumeRandomLengthString(20);
    const uint32_t baud = in.ConsumeIntegral<uint32_t>();
    const bool sim = in.ConsumeBool();
    const std::string settings = in.ConsumeRemainingBytesAsString();

    numbers_and_hex(number, hex);
    geometry(raw);
    nearest(word);
    fuzz::TemporaryFile file("tool-settings.reg", reinterpret_cast<const uint8_t *>(settings.data()),
                             settings.size());
    port_choice(file.path(), port, baud, sim, profile);
    unsetenv("QVX_SETTINGS");
    return 0;
}
