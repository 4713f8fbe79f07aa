// Type 0x02, command 0x14 carries two requests: the service-mode ping (0x14 alone, answered
// with 0xAA) and the application console (0x14, 0x02, text), told apart by length and
// second byte.
#include "sim/phone.h"
#include "sim/services/memory/app_data.h"

QVX_SIM_SERVICE(ping_service) {
    phone.serve(0x02, 0x14, [](qvx::sim::Phone &p, const qvx::sim::Frame &request) {
        if (request.data.size() == 1) p.reply(0x02, {0x14, 0xAA});
        else if (request.data.size() >= 2 && request.data[1] == 0x02) qvx::sim::console_request(p, request);
    });
}
