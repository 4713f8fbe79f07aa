/*
 * Tests how the library reads identity data, SIM data and states from a simulated phone, over AT
 * text, the information service and the customer IMEI commands. Answers come either from the
 * phone's own model, set through identity(), or from handlers that replace it for one type and
 * command. Such handlers stay until they are cleared, so a test that goes back to the model calls
 * clear_overrides() first. Buffers are filled beforehand to show what a call writes, what it pads
 * and what it leaves alone.
 */
#include "sim/services/info/info_model.h"
#include "sim/services/stores/block_stores.h"
#include "stores/block_service.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <cstring>
#include <functional>
#include <string>

namespace qvx::testing {
namespace {

class IdentityTest : public PhoneTest {
  protected:
    sim::info::Identity &identity() { return phone->state<sim::info::Identity>(); }
    void settle() { phone->clock().advance(sim::from_ms(10)); }
    // The phone answers the next AT commands with these frames of text (0xF0 first), one set
    // per command, then as its interpreter would.
    void at_answers(std::vector<std::vector<std::string>> answers) {
        // The handler outlives this function and may be copied, so the queue is shared: each copy
        // takes from the same list, and a set of answers is used once.
        auto queue = std::make_shared<std::vector<std::vector<std::string>>>(std::move(answers));
        phone->override_answer(0x06, 0xF0, [queue](sim::Phone &p, const sim::Frame &request) {
            // With no set left the request goes to the simulated interpreter, so a test needs to
            // supply only the answers it cares about.
            if (queue->empty()) {
                p.serve_normally(request);
                return;
            }
            // A copy is taken because the next line erases the element; a reference to it would be
            // left dangling.
            auto texts = queue->front();
            queue->erase(queue->begin());
            for (const std::string &t : texts) {
                Bytes data{0xF0};
                data.insert(data.end(), t.begin(), t.end());
                p.reply(0x06, data);
            }
        });
    }
    void silence(uint8_t type, uint8_t command) {
        // The empty handler takes the request and sends nothing, so the library sees a phone that
        // never answers.
        phone->override_answer(type, command, [](sim::Phone &, const sim::Frame &) {});
    }
};

Bytes at_frame(const std::string &text) {
    Bytes data{0xF0};
    data.insert(data.end(), text.begin(), text.end());
    return frame(0x06, data);
}

// Compares just the first frame of each call, since some calls may send more. The first two rows
// spell out the header by hand: for "AT+CGSN\r" the length is 0xF0 plus eight characters = 9, and
// 0x06 ^ 0x09 = 0x0F. The other rows build theirs with frame() or at_frame().
TEST_F(IdentityTest, RequestsOnTheWire) {
    char text[32];
    uint32_t state = 0;
    // The "set mode" row sends this 2, with the check byte 0x60 ^ 0x02 = 0x62. That call also
    // overwrites mode, which is why the "get mode" row after it assigns its own value.
    uint8_t mode = 2;
    struct Row {
        const char *name;
        std::function<int32_t()> call;
        Bytes first_frame;
    };
    const Row rows[] = {
        {"imei", [&] { return WReadIMEI(h, text); }, {0x06, 0x09, 0x0F, 0xF0, 0x41, 0x54, 0x2B, 0x43, 0x47, 0x53, 0x4E, 0x0D}},
        {"customer imei", [&] { return WReadCustomerIMEI(h, text); }, {0x14, 0x02, 0x16, 0x62, 0x62}},
        {"imsi", [&] { return WReadIMSI(h, text); }, at_frame("AT+CIMI\r")},
        {"sim id", [&] { return WReadSimCardId(h, text); }, at_frame("AT^SCID\r")},
        {"network", [&] { return WGetNetworkState(h, &state); }, at_frame("AT+CREG?\r")},
        {"pin", [&] { return WGetChipCardState(h, &state); }, at_frame("AT+CXXPIN\r")},
        {"get imei", [&] { return WGetIMEI(h, text); }, frame(0x0E, {0x0A})},
        {"serial number", [&] { return WReadSerialNumber(h, text); }, frame(0x0E, {0x0A})},
        {"init imei", [&] { return WInitIMEI(h); }, frame(0x05, {0xA0})},
        {"simulate chip card", [&] { return WSimulateChipCard(h); }, frame(0x05, {0x39})},
        {"set mode", [&] { return WSetCustomerIMEIMode(h, &mode); }, frame(0x14, {0x60, 0x02, 0x62})},
        {"get mode", [&] { mode = 1; return WGetCustomerIMEIMode(h, &mode); }, frame(0x14, {0x63, 0x01, 0x62})},
    };
    for (const Row &row : rows) {
        mark();
        EXPECT_EQ(row.call(), 1) << row.name;
        const auto frames = sent_frames();
        ASSERT_FALSE(frames.empty()) << row.name;
        EXPECT_EQ(hex(frames[0]), hex(row.first_frame)) << row.name;
    }
}

// The IMEI is taken from behind "+CGSN:" if that marker is present, without the blank and quote,
// and otherwise from position 2, behind CR and LF. At most 15 characters are copied, and they are
// not checked to be digits: the "short" row keeps its CR LF. An answer that ends too early gives
// an empty text but still the result 1.
TEST_F(IdentityTest, ImeiInEachFormTheInterpreterUses) {
    struct Row {
        const char *name;
        std::vector<std::string> answer;
        std::string imei;
    };
    const Row rows[] = {
        {"digits", {"\r\n351234567890124\r\n", "\r\nOK\r\n"}, "351234567890124"},
        {"prefixed", {"\r\n+CGSN: 351234567890124\r\n", "\r\nOK\r\n"}, "351234567890124"},
        {"quoted, 25 characters", {"+CGSN: \"351234567890124\"\r", "\r\nOK\r\n"}, "351234567890124"},
        {"short", {"\r\n3512\r\n"}, "3512\r\n"},
        {"marker at the end", {"\r\n+CGSN:"}, ""},
        {"nothing behind position 2", {"\r"}, ""},
    };
    for (const Row &row : rows) {
        at_answers({row.answer});
        char imei[QVX_IMEI_SIZE + 1];
        std::memset(imei, 'x', sizeof imei);
        EXPECT_EQ(WReadIMEI(h, imei), 1) << row.name;
        EXPECT_EQ(std::string(imei), row.imei) << row.name;
        // The text alone is not enough: the field is 16 bytes, and all behind the IMEI must be
        // zero. For "3512\r\n" that makes ten zero bytes.
        EXPECT_EQ(std::string(imei, 16), row.imei + std::string(16 - row.imei.size(), '\0')) << row.name;
        EXPECT_EQ(imei[16], 'x') << row.name;
    }
    // The simulated interpreter's own forms.
    for (auto form : {sim::info::ImeiForm::digits, sim::info::ImeiForm::prefixed, sim::info::ImeiForm::quoted}) {
        // Removes the queued answers' handler, so that the interpreter itself produces the form
        // chosen in the next line.
        phone->clear_overrides();
        identity().imei_form = form;
        char imei[QVX_IMEI_SIZE];
        ASSERT_EQ(WReadIMEI(h, imei), 1);
        EXPECT_EQ(std::string(imei), "351234567890124");
    }
}

TEST_F(IdentityTest, ImeiFromTheInformationServiceWhenTheInterpreterIsSilent) {
    silence(0x06, 0xF0);
    // This number differs from the one used in the interpreter tests, so a match shows that it
    // came from the information service's answer.
    identity().imei = "490154203237518";
    char imei[QVX_IMEI_SIZE];
    mark();
    ASSERT_EQ(WReadIMEI(h, imei), 1);
    EXPECT_EQ(std::string(imei), "490154203237518");
    EXPECT_EQ(sent_frames().back(), frame(0x0E, {0x0A}));

    // Only the characters that arrived; none at all fails.
    phone->script(0x0E, 0x0A, {sim::Frame{0x0E, {0x0A, 0x00, '4', '9', '0'}}});
    ASSERT_EQ(WReadIMEI(h, imei), 1);
    EXPECT_EQ(std::string(imei, 16), std::string("490") + std::string(13, '\0'));
    phone->script(0x0E, 0x0A, {sim::Frame{0x0E, {0x0A, 0x00}}});
    EXPECT_EQ(WReadIMEI(h, imei), 0);
    silence(0x0E, 0x0A);
    EXPECT_EQ(WReadIMEI(h, imei), 0);

    // WGetIMEI wants the whole answer; WReadSerialNumber takes what came.
    phone->clear_overrides();
    phone->script(0x0E, 0x0A, {sim::Frame{0x0E, {0x0A, 0x00, '1', '2', '3'}}});
    EXPECT_EQ(WGetIMEI(h, imei), 0);
    // The same answer is scripted a second time because the call above used up the first. The last
    // WGetIMEI, with nothing scripted, gets the full number from the model.
    phone->script(0x0E, 0x0A, {sim::Frame{0x0E, {0x0A, 0x00, '1', '2', '3'}}});
    ASSERT_EQ(WReadSerialNumber(h, imei), 1);
    EXPECT_EQ(std::string(imei), "123");
    ASSERT_EQ(WGetIMEI(h, imei), 1);
    EXPECT_EQ(std::string(imei), "490154203237518");
}

// The cut comes at the first character with a code below that of '0', such as CR, and after 20
// characters at the latest. Both reads give an empty text and the result 1 if the answer ends too
// early. A SIM card answer without its marker is different: the result is 0 and the caller's
// buffer stays untouched.
TEST_F(IdentityTest, ImsiAndSimCardIdAreCutAtTheFirstCharacterBelowZero) {
    struct Row {
        const char *name;
        bool sim_id;
        std::string answer;
        int32_t result;
        std::string text;
    };
    // Byte 0xB0 is negative as a signed character and so ends the IMSI after "26201". Its literal
    // is split in two because the digits behind it would otherwise be read as part of the hex
    // escape.
    const Row rows[] = {
        {"imsi", false, "\r\n262011234567890\r\n", 1, "262011234567890"},
        {"imsi with a high byte", false, "\r\n26201\xB0" "1234\r\n", 1, "26201"},
        {"imsi of 22 digits", false, "\r\n1234567890123456789012\r\n", 1, "12345678901234567890"},
        {"imsi past the text", false, "\r", 1, ""},
        {"sim id", true, "\r\n^SCID: 89490200001234567890\r\n", 1, "89490200001234567890"},
        {"sim id without marker", true, "\r\nERROR\r\n", 0, "previous"},
        {"sim id marker at the end", true, "\r\n^SCID:", 1, ""},
    };
    for (const Row &row : rows) {
        at_answers({{row.answer}});
        char text[QVX_SIM_TEXT_SIZE + 1];
        std::memset(text, 'x', sizeof text);
        // Goes after the memset, which would wipe it out. It shows whether a failing call leaves
        // the old text, while the 'x' at index 21 still shows an overrun.
        std::strcpy(text, "previous");
        EXPECT_EQ(row.sim_id ? WReadSimCardId(h, text) : WReadIMSI(h, text), row.result) << row.name;
        EXPECT_EQ(std::string(text), row.text) << row.name;
        EXPECT_EQ(text[21], 'x') << row.name;
    }
    // The simulated phone without SIM.
    phone->clear_overrides();
    // Empties the optional SIM identifier, which makes the simulated phone answer as if no card
    // were inserted.
    identity().sim_id.reset();
    char id[QVX_SIM_TEXT_SIZE] = "previous";
    EXPECT_EQ(WReadSimCardId(h, id), 0);
    EXPECT_EQ(std::string(id), "previous");
}

// A state is stored only if the number is acceptable and an OK follows; otherwise the caller's
// variable keeps its value. One frame may stand between the state and the OK, two are too many.
// The network state is the digit behind the comma: 5 is taken, 7 is not. For the PIN state 99 is
// reported as 19, and 20 is refused.
TEST_F(IdentityTest, NetworkAndPinStates) {
    struct Row {
        const char *name;
        bool pin;
        std::vector<std::string> answers; // frames, each an answer line
        int32_t result;
        uint32_t state;
    };
    const Row rows[] = {
        {"registered", false, {"\r\n+CREG: 0,1\r\n", "\r\nOK\r\n"}, 1, 1},
        {"out of range", false, {"\r\n+CREG: 0,7\r\n", "\r\nOK\r\n"}, 0, 99},
        {"OK one answer later", false, {"\r\n+CREG: 0,5\r\n", "\r\n", "\r\nOK\r\n"}, 1, 5},
        {"OK too late", false, {"\r\n+CREG: 0,5\r\n", "\r\n", "\r\n", "\r\nOK\r\n"}, 0, 99},
        {"no marker", false, {"\r\nERROR\r\n"}, 0, 99},
        {"not a digit", false, {"\r\n+CREG: 0,x\r\n", "\r\nOK\r\n"}, 0, 99},
        {"state past the text", false, {"\r\n+CREG: 0", "\r\nOK\r\n"}, 0, 99},
        {"pin 99", true, {"\r\n+CXXPIN: 99\r\n", "\r\nOK\r\n"}, 1, 19},
        {"pin 12", true, {"\r\n+CXXPIN: 12\r\n", "\r\nOK\r\n"}, 1, 12},
        {"pin 5", true, {"\r\n+CXXPIN: 5\r\n", "\r\nOK\r\n"}, 1, 5},
        {"pin 20", true, {"\r\n+CXXPIN: 20\r\n", "\r\nOK\r\n"}, 0, 99},
        {"pin past the text", true, {"\r\n+CXXPIN:", "\r\nOK\r\n"}, 0, 99},
        {"no OK", true, {"\r\n+CXXPIN: 5\r\n"}, 0, 99},
    };
    for (const Row &row : rows) {
        at_answers({row.answers});
        // 99 is no result that either call can return, since even a PIN state of 99 becomes 19, so
        // finding it afterwards proves that nothing was stored.
        uint32_t state = 99;
        EXPECT_EQ(row.pin ? WGetChipCardState(h, &state) : WGetNetworkState(h, &state), row.result) << row.name;
        EXPECT_EQ(state, row.state) << row.name;
        // Whatever is left goes before the next row.
        phone->clock().advance(sim::from_ms(100));
        // Frames the call did not read, such as the OK that came too late, would otherwise be
        // taken for the answer to the next row's command. The short time-out applies to the read
        // that finds nothing and ends the loop; it is set to 250 again for the next call.
        WComSetTimeOut(h, 20);
        uint8_t t, n, d[32];
        while (WComRead(h, &t, &n, d)) {
        }
        WComSetTimeOut(h, 250);
    }
    phone->clear_overrides();
    // The handler is gone, so both states now come from the simulated interpreter, and 99 has to
    // turn into 19 on this way too.
    identity().network_state = 2;
    identity().pin_state = 99;
    uint32_t state = 0;
    ASSERT_EQ(WGetNetworkState(h, &state), 1);
    EXPECT_EQ(state, 2u);
    ASSERT_EQ(WGetChipCardState(h, &state), 1);
    EXPECT_EQ(state, 19u);
}

TEST_F(IdentityTest, AChattyPhoneIsDrainedAtMost32Frames) {
    // After its answer the phone keeps talking, one frame every 5 ms, for ever.
    // The test holds the only strong reference: the phone's pending events hold weak ones,
    // so the chatter ends (and is freed) with the test.
    auto chatter = std::make_shared<std::function<void(sim::Phone &)>>();
    // The function captures this weak pointer to itself; a strong one would form a cycle and never
    // be freed.
    const std::weak_ptr<std::function<void(sim::Phone &)>> weak = chatter;
    *chatter = [weak](sim::Phone &p) {
        p.send_frame(0x06, {0xF0, '\r', '\n'});
        p.later(sim::from_ms(5), [&p, weak] {
            if (auto c = weak.lock()) (*c)(p);
        });
    };
    phone->override_answer(0x06, 0xF0, [weak](sim::Phone &p, const sim::Frame &) {
        p.reply(0x06, {0xF0, '\r', '\n', '2', '6', '2', '\r', '\n'});
        // The chatter starts 1 ms after the real answer, so the "262" frame is the first to
        // arrive.
        p.later(sim::from_ms(1), [&p, weak] {
            if (auto c = weak.lock()) (*c)(p);
        });
    });
    char imsi[QVX_SIM_TEXT_SIZE];
    mark();
    ASSERT_EQ(WReadIMSI(h, imsi), 1);
    EXPECT_EQ(std::string(imsi), "262");
    // Frames follow each other every 5 ms, so 32 of them take about 160 ms and stay below this
    // limit. Draining until the line is quiet would never end.
    EXPECT_LT(elapsed_ms(), 250);
    phone->go_silent();
    phone->clear_overrides();
}

TEST_F(IdentityTest, CustomerImeiAndItsMode) {
    auto &store = phone->state<sim::stores::StoreModel>();
    (void)store;
    // Each byte holds two digits, the low half first: 0x21 gives "12" and 0x09 gives "90". Seven
    // bytes make 14 digits, and the last byte, 0x5F, adds only the 5 from its upper half.
    phone->script(0x14, 0x62, {sim::Frame{0x14, sim::stores::with_check_byte({0x62, 0x21, 0x43, 0x65, 0x87, 0x09, 0x21, 0x43, 0x5F})}});
    char imei[QVX_IMEI_SIZE + 1];
    std::memset(imei, 'x', sizeof imei);
    ASSERT_EQ(WReadCustomerIMEI(h, imei), 1);
    EXPECT_EQ(std::string(imei), "123456789012345");
    EXPECT_EQ(imei[16], 'x');
    identity().customer_imei = "490154203237518";
    ASSERT_EQ(WReadCustomerIMEI(h, imei), 1);
    EXPECT_EQ(std::string(imei), "490154203237518");

    // A failed read leaves 0xFF and fifteen zeros, and the store-error number as it was.
    stores::set_store_error(7);
    phone->override_answer(0x14, 0x62, [](sim::Phone &, const sim::Frame &) {});
    EXPECT_EQ(WReadCustomerIMEI(h, imei), 0);
    EXPECT_EQ(Bytes(imei, imei + 16), concat({Bytes{0xFF}, Bytes(15, 0)}));
    EXPECT_EQ(GiveLastEeError(), 7u);
    phone->clear_overrides();

    uint8_t mode = 1;
    // The variable works both ways: it carries the mode to be set and comes back with the phone's
    // verdict, 0 for taken. The refused mode 9 comes back as 1, together with the result 0.
    ASSERT_EQ(WSetCustomerIMEIMode(h, &mode), 1);
    EXPECT_EQ(mode, 0); // byte 1: taken
    EXPECT_EQ(identity().customer_imei_mode, 1);
    mode = 9;
    EXPECT_EQ(WSetCustomerIMEIMode(h, &mode), 0);
    EXPECT_EQ(mode, 1);
    mode = 0;
    // The phone still reports mode 1, so the refused 9 did not replace it.
    ASSERT_EQ(WGetCustomerIMEIMode(h, &mode), 1);
    EXPECT_EQ(mode, 1);
    // Four bytes: the mode is stored, but the result is 0.
    phone->script(0x14, 0x63, {sim::Frame{0x14, sim::stores::with_check_byte({0x63, 0x02, 0x00})}});
    EXPECT_EQ(WGetCustomerIMEIMode(h, &mode), 0);
    EXPECT_EQ(mode, 2);
    // A busy phone is not waited for; the mode reads 0xFF.
    phone->script(0x14, 0x60, {sim::Frame{0x14, sim::stores::with_check_byte({'P'})}});
    mode = 1;
    EXPECT_EQ(WSetCustomerIMEIMode(h, &mode), 0);
    EXPECT_EQ(mode, 0xFF);
    EXPECT_EQ(GiveLastEeError(), 7u);

    mark();
    EXPECT_EQ(WSetCustomerIMEIMode(h, nullptr), 0);
    EXPECT_EQ(WGetCustomerIMEIMode(h, nullptr), 0);
    EXPECT_EQ(WReadCustomerIMEI(h, nullptr), 0);
    // Gives a byte that was sent time to reach the log. Only then does the empty log show that
    // null pointers are turned down before anything goes out.
    settle();
    EXPECT_EQ(sent(), Bytes{});
}

TEST_F(IdentityTest, ImeiPreparationAndChipCardSimulation) {
    ASSERT_EQ(WSimulateChipCard(h), 1);
    EXPECT_EQ(identity().chip_card_simulations, 1);
    ASSERT_EQ(WInitIMEI(h), 1);
    // The result follows the status in the phone's answer: a status other than 0 makes the call
    // fail although the phone did answer.
    identity().init_imei_status = 1;
    EXPECT_EQ(WInitIMEI(h), 0);
    // Here the status is 0 again, but one more byte follows it, and the answer is refused for its
    // length.
    phone->script(0x05, 0xA0, {sim::Frame{0x05, {0xA0, 0x00, 0x00}}});
    EXPECT_EQ(WInitIMEI(h), 0);
}

} // namespace
} // namespace qvx::testing
