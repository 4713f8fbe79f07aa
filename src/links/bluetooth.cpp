// The Bluetooth module behind the phone (pass-through channel on frame type 0x28), the
// phone's own Bluetooth service (type 0x05, command 0x72), and the module's configuration in
// EELITE block 218.
#include "commands/level1.h"
#include "commands/message.h"
#include "commands/protocol.h"
#include "core/bytes.h"
#include "qvx/qvx.h"
#include "stores/block_service.h"
#include "transport/boundary.h"
#include "transport/errors.h"
#include "transport/serial_port.h"

#include <array>
#include <cstring>
#include <optional>

namespace qvx::links {
namespace {

using commands::request::bluetooth_module;
using commands::request::bluetooth;

// The request's command byte opens the frames in both directions and is part of the check sum, so
// a message and its check byte cannot be built without it.
constexpr uint8_t channel_lead = bluetooth_module.command;
// An operation judged by acknowledgement succeeds on this value in the first payload byte and on
// no other.
constexpr uint8_t acknowledged = 0x01;
// Lead, message and check byte share one frame.
constexpr uint8_t max_message = QVX_FRAME_DATA_SIZE - 2;
// Everything behind the lead byte, the check byte included: 31 of a frame's 32 bytes.
constexpr uint8_t max_payload = QVX_FRAME_DATA_SIZE - 1;

constexpr uint16_t data_block = 218;
constexpr uint16_t data_block_size = 60;
constexpr uint8_t data_block_version = 1;
// The address takes the first six bytes of block 218 and can be written without the other 54.
constexpr uint16_t address_size = 6;
constexpr uint32_t module_data_size = 59;

// ---- The module channel -------------------------------------------------------------------

struct Reply {
    std::array<uint8_t, max_payload> payload{};
    // The count includes the check byte. An accepted reply has at least 3 bytes with its lead, so
    // the count is 2 or more and payload[0] may be read without a test.
    uint8_t count = 0;
};

// Frames a message as lead, message, check byte and sends it without waiting for the reply. A
// length of 0 is allowed, and then the message pointer may be null.
int32_t write_message(QvxHandle handle, const uint8_t *message, uint8_t length) {
    // The limit is 30: with lead and check byte that fills the 32 bytes of a frame exactly. The
    // refusal is recorded under WComWrite although nothing has been sent.
    if (length > max_message) {
        set_error(fid::WComWrite, err::length_overflow);
        return 0;
    }
    if (length && !message) {
        set_error(fid::WComWrite, err::null_pointer);
        return 0;
    }
    // The check byte makes the XOR over the whole frame zero. For the message 00 01 it is the lead
    // XOR 0x01, and XORing lead, 00, 01 and that byte gives 0, the same rule read_reply applies.
    const uint8_t check = static_cast<uint8_t>(channel_lead ^ xor_of(message, length));
    return commands::send(handle, bluetooth_module, commands::Raw{message, length}, check);
}

// One reply frame within the port's time-out, judged: lead byte, at least one payload byte
// and the check byte, and the XOR of everything (check byte included) zero.
constexpr level1::Row module_reply{.request = bluetooth_module, .length = level1::at_least(3)};

bool read_reply(QvxHandle handle, Reply &reply) {
    level1::Answer answer;
    // Only receives: the request has already left through write_message, so the two have to be
    // called in that order on the same port.
    if (!level1::receive(handle, module_reply, answer)) return false;
    if (xor_of(answer.bytes(0), answer.length) != 0) return false;
    // The lead byte is dropped and the check byte kept, so a reply of lead, 01, check gives a
    // count of 2.
    reply.count = static_cast<uint8_t>(answer.length - 1);
    std::memcpy(reply.payload.data(), answer.bytes(1), reply.count);
    return true;
}

// ---- The module operations ------------------------------------------------------------------

enum class Decode : uint8_t { acknowledgement, firmware, address };
// What the port waits for the module's reply: its own time-out, a fixed one, or the
// operation's wait argument plus 100 ms.
enum class Wait : uint8_t { port, fixed, argument_plus_100 };

struct ModuleOperation {
    uint8_t code;
    uint8_t arguments; // message bytes after the code
    Wait wait;
    // Looked at for Wait::fixed only. The 0 in the other rows does not mean a time-out of zero.
    uint32_t timeout_ms;
    Decode decode;
};

// The values index the operations table, so both must keep the same order. They are not the codes
// sent: default_bd_data is 4 here and its code is 0x05. An enumerator added without a row shifts
// nothing at compile time; the table's last row is then silently all zero.
enum Op : uint8_t {
    power_line, init_device, manufacture_mode, low_power, default_bd_data, scan_enable,
    accept_connection, test_mode, hci_command, take_over_data, read_data, firmware, data_address,
    call_tester, debug_events, trim_channel, continuous_wave, copy_from_eelite, copy_to_eelite,
    operation_count
};

// clang-format off
constexpr std::array<ModuleOperation, operation_count> operations = {{
    {0x00, 1, Wait::port, 0, Decode::acknowledgement},
    {0x01, 0, Wait::fixed, 5000, Decode::acknowledgement},
    {0x02, 1, Wait::fixed, 500, Decode::acknowledgement},
    {0x03, 0, Wait::port, 0, Decode::acknowledgement},
    {0x05, 0, Wait::port, 0, Decode::acknowledgement},
    {0x07, 1, Wait::port, 0, Decode::acknowledgement},
    {0x08, 0, Wait::port, 0, Decode::acknowledgement},
    {0x09, 0, Wait::port, 0, Decode::acknowledgement},
    {0x0C, 0, Wait::port, 0, Decode::acknowledgement}, // the HCI bytes come from the caller
    {0x0F, 0, Wait::port, 0, Decode::acknowledgement},
    {0x10, 0, Wait::port, 0, Decode::acknowledgement},
    {0x12, 0, Wait::port, 0, Decode::firmware},
    {0x13, 0, Wait::port, 0, Decode::address},
    {0x14, 2, Wait::argument_plus_100, 0, Decode::acknowledgement},
    {0x15, 1, Wait::port, 0, Decode::acknowledgement},
    {0x16, 2, Wait::port, 0, Decode::acknowledgement},
    {0x17, 1, Wait::port, 0, Decode::acknowledgement},
    {0x18, 0, Wait::port, 0, Decode::acknowledgement},
    {0x19, 0, Wait::port, 0, Decode::acknowledgement},
}};
// clang-format on

// Decoded fields must lie before the reply's check byte.
constexpr uint8_t firmware_count = 1 + 12 + 1;
// The counts they are compared with include the check byte, so a 4-byte address needs 5. The
// firmware words need 14: one byte before them, 12 bytes of words and the check byte.
constexpr uint8_t address_count = 4 + 1;

// Both targets may stay null. The reply is judged all the same, and the value is simply not handed
// out.
struct Outputs {
    uint32_t *firmware = nullptr; // three words
    uint32_t *address = nullptr;
};

// Exactly 1 means on. Any other value, 2 or -1 included, is sent as 0, so callers cannot rely on
// nonzero being true.
uint8_t flag(int32_t on) { return on == 1 ? 1 : 0; }

// Runs one module operation: sets the wait its table row asks for, sends code and arguments, reads
// one reply, puts the time-out back and decodes by the row. It returns 1 on success and 0 on any
// failure, and the outputs are written only once the reply is long enough.
int32_t run(QvxHandle handle, Op op, const uint8_t *arguments, uint8_t count,
            Outputs out = {}) {
    const ModuleOperation &row = operations[op];
    // One of the 30 message bytes is the operation's code, which leaves 29 for arguments.
    if (count > max_message - 1) {
        set_error(fid::WComWrite, err::length_overflow);
        return 0;
    }
    if (count && !arguments) {
        set_error(fid::WComWrite, err::null_pointer);
        return 0;
    }
    // Stays empty for rows that wait with the port's own time-out, so those never touch the port's
    // setting.
    std::optional<transport::ScopedTimeout> timeout;
    if (row.wait != Wait::port) {
        // A wait argument of 5000 gives 5100 ms, so the port outlasts the wait handed to the
        // module. The sum is made in 32 bits and cannot overflow at 65535. Rows of this kind need
        // two argument bytes, which WCallToTester supplies.
        const uint32_t ms = row.wait == Wait::fixed
                                ? row.timeout_ms
                                : static_cast<uint32_t>(get_u16(arguments)) + 100u;
        timeout.emplace(handle, ms);
        // Without the intended time-out nothing is sent, so no reply is left behind on the port.
        if (!timeout->applied()) return 0;
    }
    uint8_t message[max_message];
    message[0] = row.code;
    // With a count of 0 the arguments may be null, and memcpy must not be given a null pointer
    // even for no bytes.
    if (count) std::memcpy(message + 1, arguments, count);
    if (!write_message(handle, message, static_cast<uint8_t>(count + 1))) return 0;
    Reply reply;
    // The outcome is only kept here, because the time-out has to go back whether or not a reply
    // came.
    const bool replied = read_reply(handle, reply);
    // A time-out that cannot be put back fails the operation even if the module replied.
    if (timeout && !timeout->restore()) return 0;
    if (!replied) return 0;
    switch (row.decode) {
    case Decode::acknowledgement:
        return reply.payload[0] == acknowledged ? 1 : 0;
    case Decode::firmware:
        if (reply.count < firmware_count) return 0;
        // The words start at payload offsets 1, 5 and 9, behind one byte that is not passed on.
        // The caller's array needs room for three.
        if (out.firmware)
            for (int i = 0; i < 3; ++i) out.firmware[i] = WGetLong(&reply.payload[1 + 4 * i]);
        return 1;
    case Decode::address:
        if (reply.count < address_count) return 0;
        if (out.address) *out.address = WGetLong(&reply.payload[0]);
        return 1;
    }
    return 0;
}

int32_t run(QvxHandle handle, Op op) { return run(handle, op, nullptr, 0); }
// The argument is a local copy, and its address stays valid until the inner call returns. That is
// long enough, since run copies it into the message.
int32_t run(QvxHandle handle, Op op, uint8_t argument) { return run(handle, op, &argument, 1); }

// ---- The phone's Bluetooth service ----------------------------------------------------------

constexpr uint32_t service_timeout_ms = 2000;

// The answer repeats 0x72 and the sub-command (and the argument where there is one); no
// pair of its own on any failure. The 2000 ms are in force only once the request went out.
struct ServiceOperation {
    // Sent behind the command byte and expected back in the same place.
    uint8_t sub;
    level1::Row row;
};
// The service's rows differ in answer length alone. The length is exact, so a longer answer is
// refused just like a shorter one.
constexpr level1::Row service_row(uint8_t answer_length) {
    return {.request = bluetooth,
            .length = level1::exactly(answer_length),
            .timeout_ms = service_timeout_ms};
}
// The lengths count command and sub-command first. The self test adds a two-byte result for 4, the
// operations with an argument add its echo for 3, and dut_mode has neither, for 2.
constexpr ServiceOperation self_test{0x03, service_row(4)};
constexpr ServiceOperation switch_bluetooth{0x05, service_row(3)};
constexpr ServiceOperation wave_app{0x06, service_row(3)};
constexpr ServiceOperation dut_mode{0x07, service_row(2)};

bool service_exchange(QvxHandle handle, const ServiceOperation &op, level1::Answer &answer) {
    return level1::exchange(handle, op.row, commands::send(handle, bluetooth, op.sub),
                            answer, {op.sub});
}
bool service_exchange(QvxHandle handle, const ServiceOperation &op, uint8_t argument,
                      level1::Answer &answer) {
    // The argument belongs to the expected echo too, so an answer about another channel or switch
    // position does not pass for this one.
    return level1::exchange(handle, op.row,
                            commands::send(handle, bluetooth, op.sub, argument), answer,
                            {op.sub, argument});
}

} // namespace
} // namespace qvx::links

using namespace qvx;
using namespace qvx::links;

// ---- Channel primitives -----------------------------------------------------------------------

extern "C" QVX_API int32_t QVX_CALL WWriteToBTDevice(QvxHandle handle, const uint8_t *message,
                                                     uint8_t length) QVX_GUARD {
    // Leaves the module's reply on the port, to be collected with WReadFromBtDevice before the
    // next operation reads.
    return write_message(handle, message, length);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadFromBtDevice(QvxHandle handle, uint8_t *payload,
                                                      uint8_t *count) QVX_GUARD {
    Reply reply;
    if (!read_reply(handle, reply)) return 0;
    // The caller gets the check byte as well, up to 31 bytes in all. Either pointer may be null,
    // and both targets stay unchanged when no valid reply came.
    if (payload) std::memcpy(payload, reply.payload.data(), reply.count);
    if (count) *count = reply.count;
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSendToBTDeviceAndReceiveAck(QvxHandle handle,
                                                                 const uint8_t *message,
                                                                 uint8_t length) QVX_GUARD {
    if (!write_message(handle, message, length)) return 0;
    Reply reply;
    // The port's own time-out applies, whatever the message's code. A result of 0 does not tell a
    // missing reply from one that declined.
    return read_reply(handle, reply) && reply.payload[0] == acknowledged ? 1 : 0;
} QVX_GUARD_END

// ---- Module operations ------------------------------------------------------------------------

extern "C" QVX_API int32_t QVX_CALL WSetBtPowerLine(QvxHandle handle, int32_t on) QVX_GUARD {
    return run(handle, power_line, flag(on));
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WInitDevice(QvxHandle handle) QVX_GUARD { return run(handle, init_device); } QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSetManufactureMode(QvxHandle handle, int32_t on) QVX_GUARD {
    return run(handle, manufacture_mode, flag(on));
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSetBtToLowPowerMode(QvxHandle handle) QVX_GUARD {
    return run(handle, low_power);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSendDefaultBDData(QvxHandle handle) QVX_GUARD {
    return run(handle, default_bd_data);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WWriteScanEnable(QvxHandle handle, uint8_t mode) QVX_GUARD {
    return run(handle, scan_enable, mode);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WAcceptConnection(QvxHandle handle) QVX_GUARD {
    return run(handle, accept_connection);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WEnableTestMode(QvxHandle handle) QVX_GUARD {
    return run(handle, test_mode);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WSendHCICommand(QvxHandle handle, const uint8_t *bytes,
                                                    uint8_t length) QVX_GUARD {
    // The bytes follow the code 0x0C unchanged. At most 29 fit, and null is accepted with length 0
    // only.
    return run(handle, hci_command, bytes, length);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WWriteMobileInternalDataToBtDevice(QvxHandle handle) QVX_GUARD {
    return run(handle, take_over_data);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WReadDataFromBtDevice(QvxHandle handle) QVX_GUARD {
    return run(handle, read_data);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WReadFirmware(QvxHandle handle, uint32_t *out) QVX_GUARD {
    Outputs outputs;
    outputs.firmware = out;
    return run(handle, firmware, nullptr, 0, outputs);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WGetBdDataAddress(QvxHandle handle, uint32_t *address) QVX_GUARD {
    Outputs outputs;
    outputs.address = address;
    return run(handle, data_address, nullptr, 0, outputs);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WCallToTester(QvxHandle handle, uint16_t wait) QVX_GUARD {
    // Low byte first. The same two bytes go to the module and give run its time-out.
    const uint8_t arguments[2] = {static_cast<uint8_t>(wait), static_cast<uint8_t>(wait >> 8)};
    return run(handle, call_tester, arguments, 2);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WEnableDebugEvents(QvxHandle handle, int32_t on) QVX_GUARD {
    return run(handle, debug_events, flag(on));
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WTrimSingleChannel(QvxHandle handle, uint8_t a, uint8_t b) QVX_GUARD {
    const uint8_t arguments[2] = {a, b};
    return run(handle, trim_channel, arguments, 2);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WContinuousWave(QvxHandle handle, uint8_t value) QVX_GUARD {
    return run(handle, continuous_wave, value);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WCopyBtDataFromEeliteToBtDevice(QvxHandle handle) QVX_GUARD {
    return run(handle, copy_from_eelite);
} QVX_GUARD_END
extern "C" QVX_API int32_t QVX_CALL WCopyBtDataFromBtDeviceToEelite(QvxHandle handle) QVX_GUARD {
    return run(handle, copy_to_eelite);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteDataToBtDevice(QvxHandle handle, const uint8_t *data) QVX_GUARD {
    if (!data) return 0;
    uint32_t address = 0;
    // The address is asked for on each call, as the data goes to wherever the module says its
    // buffer lies.
    if (!WGetBdDataAddress(handle, &address)) return 0;
    // The end address is exclusive, so 59 bytes are written and data must supply as many.
    const int32_t poked = WPokeMemory(handle, address, address + module_data_size, data);
    // The module is told to take the data over even when the poke failed.
    const int32_t taken = WWriteMobileInternalDataToBtDevice(handle);
    // Success needs both steps: an accepted take-over does not hide a failed poke.
    return poked && taken ? 1 : 0;
} QVX_GUARD_END

// ---- The phone's Bluetooth service --------------------------------------------------------------

extern "C" QVX_API int32_t QVX_CALL WBlueToothTest(QvxHandle handle, uint32_t *result) QVX_GUARD {
    level1::Answer answer;
    if (!service_exchange(handle, self_test, answer)) return 0;
    // The result is the word behind command and sub-command, at offsets 2 and 3.
    if (result) *result = answer.word(2);
    return 1;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WSwitchBlueTooth(QvxHandle handle, int32_t on) QVX_GUARD {
    level1::Answer answer;
    // The switch position is reduced to 0 or 1 before it is sent, and the reduced value is what
    // the answer must repeat.
    return service_exchange(handle, switch_bluetooth, flag(on), answer) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WBlueToothContinuousWaveApp(QvxHandle handle,
                                                                uint8_t channel) QVX_GUARD {
    level1::Answer answer;
    return service_exchange(handle, wave_app, channel, answer) ? 1 : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WBlueToothDUTMode(QvxHandle handle) QVX_GUARD {
    level1::Answer answer;
    return service_exchange(handle, dut_mode, answer) ? 1 : 0;
} QVX_GUARD_END

// ---- Block 218 ----------------------------------------------------------------------------------

extern "C" QVX_API int32_t QVX_CALL WWriteBtDataToEeLite(QvxHandle handle, const uint8_t *data) QVX_GUARD {
    // Writes the whole block under version 1, so data must supply all 60 bytes, one more than the
    // module itself is given by WWriteDataToBtDevice.
    return WWriteEeliteBlock(handle, data_block, data_block_size, data_block_version, data);
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WReadBtDataFromEeLite(QvxHandle handle, uint8_t *buffer) QVX_GUARD {
    if (!buffer) return 0;
    return stores::read_block(handle, stores::Store::eelite, data_block, buffer, data_block_size,
                              nullptr, nullptr)
               ? 1
               : 0;
} QVX_GUARD_END

extern "C" QVX_API int32_t QVX_CALL WWriteBtAddressToEelite(QvxHandle handle,
                                                            const uint8_t *address) QVX_GUARD {
    if (!address) return 0;
    // The call's result has to equal all six bytes; a smaller count is a failure.
    return WWriteEelite(handle, data_block, 0, address_size, address) == address_size ? 1 : 0;
} QVX_GUARD_END
