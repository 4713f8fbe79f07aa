// The slow level-1 services that lengthen the port's time-out only once their request has been
// written: a port that refuses the time-out still gets the request, and the call fails at
// once without waiting, the port's time-out as it was. (The ramp queries and the counted
// measurements, which set theirs before the write, are held to that in measure_test.cpp.)
#include "support/library_test.h"
#include "transport/errors.h"

#include <functional>

namespace qvx::testing {
namespace {

class TimeOutOrderTest : public PhoneTest {
  protected:
    uint32_t timeout() {
        uint32_t ms = 0;
        EXPECT_EQ(WComGetTimeOut(h, &ms), 1);
        return ms;
    }
};

TEST_F(TimeOutOrderTest, TimeOutIsSetOnlyOnceTheRequestIsWritten) {
    uint32_t out = 0x55555555;
    uint8_t contrast = 0x55;
    struct Case {
        const char *name;
        std::function<int32_t()> call;
        Bytes request; // the data of the one type-0x05 frame that goes out
    } cases[] = {
        {"WCameraTakePicture", [&] { return WCameraTakePicture(h, 0x01020304, &out); }, {0x85, 0x03, 0x04, 0x03, 0x02, 0x01}},
        {"WReadCameraID", [&] { return WReadCameraID(h, &out); }, {0x85, 0x02}},
        {"WFMRadioTest", [&] { return WFMRadioTest(h, &out); }, {0x86, 0x01}},
        {"WFMRadioWriteReg", [&] { return WFMRadioWriteReg(h, 0, 0); }, {0x86, 0x04, 0x29, 0xDB, 0x40, 0x10, 0x00}},
        {"WFMRadioReadReg",
         [&] {
             uint32_t band = 0x5555, flag = 0x5555;
             return WFMRadioReadReg(h, &band, &flag, &contrast);
         },
         {0x86, 0x03}},
        {"WReadFMRadioID", [&] { return WReadFMRadioID(h, &out); }, {0x86, 0x02}},
        {"WReadDisplayContrastValue", [&] { return WReadDisplayContrastValue(h, &contrast); }, {0x8E, 0x05}},
        {"WDisplayRWTest", [&] { return WDisplayRWTest(h, 0x12345678, &out); }, {0x8E, 0x04, 0x78, 0x56, 0x34, 0x12}},
        {"WBlueToothTest", [&] { return WBlueToothTest(h, &out); }, {0x72, 0x03}},
        {"WSwitchBlueTooth", [&] { return WSwitchBlueTooth(h, 1); }, {0x72, 0x05, 0x01}},
        {"WBlueToothContinuousWaveApp", [&] { return WBlueToothContinuousWaveApp(h, 39); }, {0x72, 0x06, 39}},
        {"WBlueToothDUTMode", [&] { return WBlueToothDUTMode(h); }, {0x72, 0x07}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        set_error(0, 0);
        phone->wire().pc_faults.timeouts = true;
        mark();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(sent_hex(), hex(frame(0x05, c.request)));
        // The write's own line time, and no wait for an answer.
        EXPECT_LT(elapsed_ms(), 5);
        EXPECT_EQ(WComGetLastError(), error_word(fid::WComSetTimeOut, err::set_timeouts_failed));
        phone->wire().pc_faults.timeouts = false;
        EXPECT_EQ(timeout(), 250u);
        // The answer the phone sent meanwhile is not left for the next case.
        phone->clock().advance(sim::from_ms(12000));
        ASSERT_EQ(WComSetTimeOut(h, 20), 1);
        uint8_t type = 0, length = 0, data[QVX_FRAME_DATA_SIZE];
        while (WComRead(h, &type, &length, data)) {
        }
        ASSERT_EQ(WComSetTimeOut(h, 250), 1);
    }
    EXPECT_EQ(out, 0x55555555u);
    EXPECT_EQ(contrast, 0x55);
}

} // namespace
} // namespace qvx::testing
