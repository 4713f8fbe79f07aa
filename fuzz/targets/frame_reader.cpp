// The frame reader and the unframed readers fed arbitrary phone bytes: a few reads chosen
// by the input, then every byte the phone "sent", through a prepared peer on COM1.
// Seeds reach: WComRead
// Seeds reach: WComReceive
// Seeds reach: WComGetString
// Seeds reach: WComGetData
// Seeds reach: WComStartDebugging
#include "support/fuzz_support.h"

#include "sim/prepared_line.h"
#include "sim/sim.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace qvx;

// Plays the input's bytes as what a phone sent and pulls them through the library's framed and
// unframed read calls. The library is reset first, then a peer holding the bytes is plugged into
// COM1 and the port opened. One to twelve codes from the input pick the first calls, which share
// one stream of bytes; the frame reader then runs until the peer has nothing left. Calls that
// report a length are checked against the pattern behind it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::fresh_library();
    FuzzedDataProvider input(data, size);
    const bool traced = input.ConsumeBool();
    const std::vector<uint8_t> reads = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(1, 12));
    const std::vector<uint8_t> wire = input.ConsumeRemainingBytes<uint8_t>();
    sim::PreparedLine *peer = nullptr;
    // Returning line hands it over, and peer only watches it, so it is used before WComClose
    // alone. The captured wire has to live as long as the port is in use.
    sim::plug_line("COM1", [&wire, &peer] {
        auto line = std::make_unique<sim::PreparedLine>(wire.data(), wire.size(), sim::PreparedLine::Replay::once);
        peer = line.get();
        return line;
    });
    const QvxHandle h = WComOpen(0, 115200);
    fuzz::require(h != QVX_INVALID_HANDLE, "COM1 opens on the prepared peer");
    if (traced) WComStartDebugging(h, "/dev/null");

    for (uint8_t read : reads) {
        // The low three bits choose the call and the upper five its argument: 0x2D calls
        // WComGetData for 5 bytes.
        const uint8_t argument = static_cast<uint8_t>(read >> 3);
        switch (read & 7) {
        case 0:
        case 1: {
            uint8_t type = 0, length = 0;
            fuzz::GuardedBuffer buffer(QVX_FRAME_DATA_SIZE);
            if (WComRead(h, &type, &length, buffer.data()))
                fuzz::require(length >= 1 && length <= QVX_FRAME_DATA_SIZE && buffer.untouched_from(length),
                              "WComRead fills only the frame's length");
            break;
        }
        case 2:
        case 3: {
            uint8_t type = 0, length = 0;
            fuzz::GuardedBuffer buffer(QVX_FRAME_DATA_SIZE);
            // Code 0x2B asks for frames of type 5, while 0x2A passes 0 and takes any type, as does
            // an odd code whose argument is 0.
            const uint8_t wanted = (read & 1) ? argument : 0;
            if (WComReceive(h, wanted, 0, &type, &length, buffer.data()))
                fuzz::require(length <= QVX_FRAME_DATA_SIZE && buffer.untouched_from(length) &&
                                  (wanted == 0 || type == wanted),
                              "WComReceive gives a wanted frame within its length");
            break;
        }
        case 4: {
            fuzz::GuardedBuffer buffer(argument);
            WComGetString(h, argument, reinterpret_cast<char *>(buffer.data()));
            break;
        }
        case 5: {
            fuzz::GuardedBuffer buffer(argument);
            uint32_t received = 0;
            WComGetData(h, argument, buffer.data(), &received);
            fuzz::require(received <= argument && buffer.untouched_from(received),
                          "WComGetData fills only what it reports");
            break;
        }
        case 6: {
            uint8_t byte = 0;
            WComGetWithTimeOut(h, &byte, argument);
            break;
        }
        default: {
            uint8_t byte = 0;
            WComGet(h, &byte);
            break;
        }
        }
    }
    // Whatever is left goes through the frame reader.
    while (!peer->exhausted()) {
        uint8_t type = 0, length = 0;
        fuzz::GuardedBuffer buffer(QVX_FRAME_DATA_SIZE);
        if (WComRead(h, &type, &length, buffer.data()))
            fuzz::require(buffer.untouched_from(length), "WComRead fills only the frame's length");
    }
    if (traced) WComStopDebugging(h);
    WComClose(h);
    return 0;
}
