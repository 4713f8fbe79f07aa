/*
 * Sends one ping through the library and checks the answer twice: as WComReceive hands it out, and
 * as whole frames on the wire in both directions.
 */
#include "support/library_test.h"
#include "transport/errors.h"

namespace qvx::testing {
namespace {

class FrameSmokeTest : public PhoneTest {};

TEST_F(FrameSmokeTest, PingRoundTrip) {
    const uint8_t ping = 0x14;
    ASSERT_EQ(WComWrite(h, 0x02, 1, &ping), 1);
    uint8_t type = 0, n = 0, data[32] = {};
    ASSERT_EQ(WComReceive(h, 0x02, 0x14, &type, &n, data), 1);
    EXPECT_EQ(type, 0x02);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(data[1], 0xAA);
    EXPECT_EQ(sent(), frame(0x02, {0x14}));
    EXPECT_EQ(received(), frame(0x02, {0x14, 0xAA}));
}

} // namespace
} // namespace qvx::testing
