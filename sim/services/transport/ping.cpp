// The service-mode ping: type 0x02, command 0x14 alone, answered with 0xAA.
#include "sim/phone.h"

QVX_SIM_SERVICE(ping_service) {
    phone.serve(0x02, 0x14, [](qvx::sim::Phone &p, const qvx::sim::Frame &request) {
        if (request.data.size() == 1) p.reply(0x02, {0x14, 0xAA});
    });
}
