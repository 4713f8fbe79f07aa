// qvx accessory: the accessory connector's line states as the phone reads them.
#include "hw_tests.h"

namespace qvx_tool {
namespace {

// Ties a MODEL name to the call that reads it. Each reader shares one signature, zero for failure
// and a 16-bit mask, so the command needs no case per model.
struct Family {
    const char *name;
    int32_t (*read)(QvxHandle, uint16_t *);
};
// Adapter for a library call that fills a single byte: the value is widened into the table's
// 16-bit mask, so 0x5A arrives as 0x005A. On failure the mask is left untouched.
int32_t g74(QvxHandle h, uint16_t *mask) {
    uint8_t lines = 0;
    if (!WTestG74Lumberg(h, &lines)) return 0;
    *mask = lines;
    return 1;
}
int32_t loop_back(QvxHandle h, uint16_t *mask) {
    uint8_t result = 0;
    if (!WTestLumbergLoopBack(h, &result)) return 0;
    *mask = result;
    return 1;
}
const Family families[] = {{"r62", WTestR62Lumberg},   {"hw52", WTestHW52Lumberg},
                           {"j68", WTestJ68Lumberg},   {"xj27", WTestXJ27Lumberg},
                           {"yj17", WTestYJ17Lumberg}, {"xj17", WTestXJ17Lumberg},
                           {"g74", g74},               {"n83", WTestN83Lumberg},
                           {"loopback", loop_back}};

} // namespace

void add_accessory_commands(CLI::App &app, const AddLeaf &leaf) {
    // Static because the option parser writes to it and the captureless callback reads it after
    // this function has returned; a local would be gone by then.
    static std::string family;
    auto *accessory = leaf(&app, "accessory", "accessory", "read the accessory connector's line states",
                           [](Context &c) {
                               const Family &f = pick(families, family, "MODEL");
                               uint16_t mask = 0;
                               if (!f.read(c.handle(), &mask)) library_failure("reading the connector lines");
                               c.report.fact("model", f.name, "model");
                               c.report.fact("mask", mask, "line states", hex4(mask));
                           });
    accessory->add_option("MODEL", family, "r62, hw52, j68, xj27, yj17, xj17, g74, n83 or loopback")->required();
}

} // namespace qvx_tool
