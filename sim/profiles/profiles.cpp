// The phones a port name can ask for ("sim:PROFILE", "sim:fast:PROFILE"): a starting state
// and the contents of the stores. Every profile but "blank" carries the same phone, one that
// has been through the factory: calibrated blocks in both stores, a formatted EES area with
// the station's records, a software image in flash and its identity on the AT interpreter.
#include "sim/profiles/contents.h"

#include "sim/services/connection/lifecycle.h"
#include "sim/services/rf/g74_calibration.h"
#include "sim/services/rf/radio_model.h"
#include "sim/sim.h"

#include <memory>

namespace qvx::sim::profiles {

using connection::Software;

// In service mode, as a phone on the service cable after a boot by the station.
QVX_SIM_PROFILE(service_profile, "") { load_factory_contents(phone); }
QVX_SIM_PROFILE(service_named_profile, "service") { load_factory_contents(phone); }

// A V28 phone in service mode: a 6-byte ramp request (0x33) is its mode-2 ramp setting.
QVX_SIM_PROFILE(v28_profile, "v28") {
    load_factory_contents(phone);
    phone.state<RadioModel>().v28 = true;
}

// Switched off: only the boot route (ignition pulse, boot ROM, boot block) brings it up.
QVX_SIM_PROFILE(off_profile, "off") {
    load_factory_contents(phone);
    connection::power_off(phone);
}

// Running its normal software: AT commands on the line until it is asked to speak QVX.
QVX_SIM_PROFILE(running_profile, "running") {
    load_factory_contents(phone);
    connection::run_software(phone, Software::normal);
}

// A phone of the N83 generation, in service mode: the factory contents and its exit record
// and list.
QVX_SIM_PROFILE(n83_profile, "n83") {
    load_factory_contents(phone);
    load_n83_blocks(phone);
}

// A calibrated G74 in service mode: the factory contents and the radio calibration in EELITE
// (ramps, key values, AGC, GainDevPgc, IQ, IP), one ramp stored in a block of the wrong size.
QVX_SIM_PROFILE(g74_profile, "g74") {
    load_factory_contents(phone);
    rf::load_g74_calibration(phone);
}

// A phone fresh from assembly, in service mode: empty block stores, erased EES area.
QVX_SIM_PROFILE(blank_profile, "blank") {
    (void)phone;
}

// In service mode, but the cable comes loose after the first forty requests: from then on
// the phone hears nothing it answers. For the failures of a phone that stops answering.
QVX_SIM_PROFILE(dropout_profile, "dropout") {
    load_factory_contents(phone);
    auto answered = std::make_shared<int>(0);
    for (int type = 0; type < 256; ++type)
        phone.override_answer(static_cast<uint8_t>(type), std::nullopt, [answered](Phone &p, const Frame &request) {
            if (++*answered > 40) {
                p.go_silent();
                return;
            }
            p.serve_normally(request);
        });
}

} // namespace qvx::sim::profiles
