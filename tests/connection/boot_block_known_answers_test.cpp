// The boot block is pinned to the bytes in tests/data on both ends of the cable: the library
// sends exactly them (every boot test builds its expected transfer from the file), and the
// phone's boot ROM starts software only for them.
#include "connection/connection_test.h"

#include <optional>

namespace qvx::testing {
namespace {

using sim::connection::Software;

class BootBlockKnownAnswers : public ConnectionTest {
  protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        switch_off();
        line_for_boot_rom();
    }
};

TEST_F(BootBlockKnownAnswers, LibrarySendsTheStoredBlock) {
    const Bytes stored = stored_boot_block();
    ASSERT_EQ(stored.size(), 104u);
    ASSERT_EQ(WSendTriggerAndWaitForAck(h), 1);
    mark();
    EXPECT_EQ(WBoot(h, 0xFF, 0xFF, 0xFF), 1);
    EXPECT_EQ(hex(sent()), hex(boot_transfer(stored)));
}

TEST_F(BootBlockKnownAnswers, PhoneStartsSoftwareOnlyForTheStoredBlock) {
    EXPECT_EQ(hex(sim::connection::loader_program()), hex(stored_boot_block()));
    // Offsets outside the four parameters, a parameter's neighbours included.
    struct Case {
        std::optional<size_t> changed;
        Software software;
    } cases[] = {{std::nullopt, Software::service}, {0, Software::unknown_block},
                 {49, Software::unknown_block},     {51, Software::unknown_block},
                 {87, Software::unknown_block},     {103, Software::unknown_block}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.changed ? int(*c.changed) : -1);
        switch_off();
        Bytes block = boot_block(7, 128, 1);
        if (c.changed) block[*c.changed] ^= 0x01;
        ASSERT_EQ(WSendTriggerAndWaitForAck(h), 1);
        EXPECT_EQ(WSendBootBlock(h, static_cast<uint8_t>(block.size()), block.data()), 1);
        let_time_pass(300);
        EXPECT_EQ(life().software, c.software);
    }
}

} // namespace
} // namespace qvx::testing
