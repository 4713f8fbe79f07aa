// One station's calibration of a phone, end to end on the simulated phone.
#include "rf/rf_test.h"

#include <array>

namespace qvx::testing {
namespace {

class CalibrationPass : public RfTest {};

// Runs all steps in one session on one phone, so an error, an allocation or a changed timeout left
// by one step is still there for the checks at the end.
TEST_F(CalibrationPass, TunesRampsControlsAndMeasures) {
    ASSERT_EQ(WSetBandWithChannel(h, 3, 600, 0, 1, 20), 1);
    ASSERT_EQ(radio().band_channels.size(), 1u);
    EXPECT_EQ(radio().band_channels[0].verdict, 0);

    // Every ramp of both R62 bands at 984, the largest top every shape takes.
    struct Band {
        // read works out the 32 points without a phone, set downloads the same ramp to one. The
        // top is the first argument of read but the last of set.
        int32_t (*read)(uint16_t, int32_t, int32_t, int32_t, uint16_t *);
        int32_t (*set)(QvxHandle, int32_t, int32_t, int32_t, uint16_t);
        int32_t first, last;
    } bands[] = {{WReadR62GSMRamp, WSetR62GSMRamp, 5, 19}, {WReadR62PCNRamp, WSetR62PCNRamp, 0, 15}};
    // 15 GSM levels and 16 PCN levels, with nine pairs of c1 and c2 each, make 279 downloads.
    size_t downloads = 0;
    for (const Band &band : bands)
        for (int32_t pcl = band.first; pcl <= band.last; ++pcl)
            for (int32_t c1 = 0; c1 <= 2; ++c1)
                for (int32_t c2 = 0; c2 <= 2; ++c2) {
                    SCOPED_TRACE(::testing::Message() << pcl << " " << c1 << " " << c2);
                    ASSERT_EQ(band.set(h, pcl, c1, c2, 984), 1);
                    std::array<uint16_t, 32> expected{};
                    ASSERT_EQ(band.read(984, pcl, c1, c2, expected.data()), 1);
                    // Each set must add exactly one ramp; the count rises inside the assertion and
                    // so keeps step with the loop.
                    ASSERT_EQ(radio().ramps.size(), ++downloads);
                    EXPECT_EQ(radio().ramps.back().points(),
                              std::vector<uint16_t>(expected.begin(), expected.end()));
                }
    EXPECT_EQ(radio().pa_comps.size(), downloads);
    EXPECT_EQ(WComGetLastError(), 0u);

    // Block 142 in its version-2 form, the TX PWM set and references written and read back.
    ASSERT_EQ(WWriteG74TXPWMBlockV2Cond(h), 0);
    ASSERT_EQ(WWriteG74TXPWMToEELite(h, 120, 60), 10);
    ASSERT_EQ(WWriteG74TXPWMRefsToEELite(h, 300, 1200), 4);
    ASSERT_EQ(WWriteG74HingeTXPWMConstToEELite(h, 1), 16);
    uint8_t a = 0, b = 0;
    uint16_t ref1 = 0, ref2 = 0;
    ASSERT_EQ(WReadG74TXPWMFromEELite(h, &a, &b), 1);
    ASSERT_EQ(WReadG74TXPWMRefsFromEELite(h, &ref1, &ref2), 1);
    EXPECT_EQ(a, 120);
    EXPECT_EQ(b, 60);
    EXPECT_EQ(ref1, 300);
    EXPECT_EQ(ref2, 1200);
    EXPECT_EQ(WWriteG74TXPWMBlockV2Cond(h), 1);
    EXPECT_EQ(WComGetLastError(), 0u);

    // A configured input, as each family reports it.
    struct Family {
        sim::RadioModel::Family family;
        int32_t (*measure)(QvxHandle, uint8_t, uint16_t *, double *);
    } families[] = {{sim::RadioModel::Family::standard, WGetPowerValues},
                    {sim::RadioModel::Family::d27x, WGetD27XPowerValues},
                    {sim::RadioModel::Family::j68, WGetJ68PowerValues},
                    {sim::RadioModel::Family::g74, WGetG74PowerValues},
                    {sim::RadioModel::Family::g74, WGetN83PowerValues}};
    // The model holds the level in sixteenths of a dB: -40 x 16 - 8 = -648, and -648 / 16 = -40.5.
    radio().input_level = -40 * 16 - 8; // -40.5 dB
    radio().second_word = 1000;
    for (const Family &f : families) {
        // The model has to answer as the family whose function is called next; g74 is listed twice
        // because two functions read it.
        radio().family = f.family;
        uint16_t raw = 0;
        double level = 0;
        ASSERT_EQ(f.measure(h, 20, &raw, &level), 1);
        EXPECT_EQ(level, -40.5);
    }
    uint16_t rx = 0;
    ASSERT_EQ(WGetNormalModeRXLevel(h, &rx), 1);
    EXPECT_EQ(rx, radio().rx_level);

    // No phone memory may stay allocated after the whole run, and the timeout must stand at 250.
    EXPECT_TRUE(memory().allocations().empty());
    EXPECT_EQ(memory().bad_frees(), 0u);
    EXPECT_EQ(timeout(), 250u);
}

} // namespace
} // namespace qvx::testing
