// qvx fm: the FM radio's self-test, tuning to a test frequency and reading the tuning back.
#include "hw_tests.h"

namespace qvx_tool {
namespace {

const char *const band_names[] = {"88.0 MHz", "97.8 MHz", "106.2 MHz"};

void read_back(Context &c) {
    uint32_t band = 0, flag = 0;
    uint8_t level = 0;
    if (!WFMRadioReadReg(c.handle(), &band, &flag, &level)) library_failure("reading the radio's tuning");
    c.report.fact("band", band, "band", std::to_string(band) + " (" + band_names[band % 3] + ")");
    c.report.fact("flag", flag, "oscillator", flag ? "above" : "below");
    c.report.fact("level", level, "signal level", std::to_string(level) + " of 15");
}

} // namespace

void add_fm_commands(CLI::App &app, const AddLeaf &leaf) {
    CLI::App *fm = app.add_subcommand("fm", "the phone's FM radio receiver");
    fm->require_subcommand(1);
    leaf(fm, "selftest", "fm selftest", "run the radio's self-test", [](Context &c) {
        uint32_t result = 0;
        if (!WFMRadioTest(c.handle(), &result)) library_failure("running the radio's self-test");
        c.report.fact("result", result, "self-test result", hex4(result));
    });
    static std::string band, flag = "0";
    auto *tune = leaf(fm, "tune", "fm tune", "tune to band 0, 1 or 2 and read the tuning back", [](Context &c) {
        const auto b = static_cast<int32_t>(number_argument("BAND", band, 2));
        const auto f = static_cast<uint32_t>(number_argument("--flag", flag, 0xFFFFFFFF));
        if (!WFMRadioWriteReg(c.handle(), b, f)) library_failure("tuning the radio");
        read_back(c);
    });
    tune->add_option("BAND", band, "0 (88.0 MHz), 1 (97.8 MHz) or 2 (106.2 MHz)")->required();
    tune->add_option("--flag", flag, "0: oscillator below the station (default), else above");
    leaf(fm, "read", "fm read", "read the radio's tuning and signal level", read_back);
}

} // namespace qvx_tool
