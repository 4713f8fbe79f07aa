// qvx usb: the phone's USB check.
#include "hw_tests.h"

namespace qvx_tool {

void add_usb_commands(CLI::App &app, const AddLeaf &leaf) {
    leaf(&app, "usb", "usb", "run the phone's USB check and report its result", [](Context &c) {
        uint32_t result = 0;
        // A zero return means the call itself failed; the check's own outcome arrives in result
        // and is reported without being judged.
        if (!WUSBTest(c.handle(), &result)) library_failure("running the USB check");
        c.report.fact("result", result, "USB result", hex4(result));
    });
}

} // namespace qvx_tool
