/*
 * Drives the library's exit-code, exit-list, flash-identifier, serial-number, freeze and burn-in
 * calls against a simulated phone, and checks results, output buffers and, in places, the bytes
 * sent. A case usually edits the phone's state through a fixture accessor or scripts a raw answer,
 * makes the call, then compares what came back with what the phone now holds. Output variables
 * start with marker values, so a write that is missing or goes too far shows up. Where frames
 * matter, mark() comes before the call, so that sent_frames() starts with that call's own traffic.
 */
#include "connection/connection_test.h"
#include "sim/services/info/info_model.h"
#include "sim/services/memory/phone_memory.h"
#include "sim/services/stores/block_stores.h"
#include "stores/block_service.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <cstring>
#include <string>

namespace qvx::testing {
namespace {

class ExitCodeTest : public PhoneTest {
  protected:
    // These accessors return references into the running phone's state, so a change made through
    // them is what the library's next request meets, and a block the library alters can be read
    // back here directly.
    sim::info::Identity &identity() { return phone->state<sim::info::Identity>(); }
    sim::PhoneMemory &memory() { return phone->state<sim::PhoneMemory>(); }
    sim::stores::BlockStore &eefull() { return phone->state<sim::stores::StoreModel>().eefull; }
    void settle() { phone->clock().advance(sim::from_ms(10)); }
};

// Builds an older exit block: text from byte 0, the code low byte first in bytes 10 to 13, and
// 0xFF elsewhere. The code 0x01020304 is stored as 04 03 02 01. It is written after the text, so
// characters beyond the tenth would be overwritten.
Bytes exit_code_block(const std::string &text, uint32_t code, size_t size = 32) {
    Bytes b(size, 0xFF);
    std::memcpy(b.data(), text.data(), std::min(text.size(), size));
    // The bound keeps small blocks legal: with size 13 just bytes 10 to 12 are written and the
    // code's top byte is dropped.
    for (int i = 0; i < 4 && 10u + i < size; ++i) b[10 + i] = static_cast<uint8_t>(code >> (8 * i));
    return b;
}

// The rows mark both edges of the accepted size: 14 bytes, just enough for text and code, and 32
// bytes succeed, while 13 and 33 fail. A failure still writes the outputs, ten 0xFF characters and
// the code 0xFFFFFFFF.
TEST_F(ExitCodeTest, OlderExitCode) {
    struct Row {
        const char *name;
        Bytes block; // empty: no block
        int32_t result;
        std::string text;
        uint32_t code;
    };
    // Parentheses matter here: with braces this would be a string of two characters, 10 and 0xFF,
    // not ten times 0xFF.
    const std::string failed(10, '\xFF');
    const Row rows[] = {
        {"32 bytes", exit_code_block("FINAL PASS", 0x01020304), 1, "FINAL PASS", 0x01020304},
        {"14 bytes", exit_code_block("RF  FAILED", 7, 14), 1, "RF  FAILED", 7},
        {"13 bytes", exit_code_block("RF  FAILED", 7, 13), 0, failed, 0xFFFFFFFF},
        {"33 bytes", exit_code_block("FINAL PASS", 7, 33), 0, failed, 0xFFFFFFFF},
        {"no block", {}, 0, failed, 0xFFFFFFFF},
    };
    for (const Row &row : rows) {
        // The store outlives the row, so without this the "no block" row would find the block of
        // the row before it.
        eefull().blocks.erase(5001);
        if (!row.block.empty()) eefull().put(5001, 1, row.block);
        char text[QVX_EXIT_TEXT_SIZE + 1];
        // The filling shows where writing stops: ten characters and the terminator take indexes 0
        // to 10, and index 11 must still be 'x'. The 5 in code likewise shows that a failing call
        // really writes 0xFFFFFFFF.
        std::memset(text, 'x', sizeof text);
        uint32_t code = 5;
        EXPECT_EQ(WGetExitCode(h, &code, text), row.result) << row.name;
        EXPECT_EQ(std::string(text), row.text) << row.name;
        EXPECT_EQ(text[11], 'x') << row.name;
        EXPECT_EQ(code, row.code) << row.name;
    }
    eefull().put(5001, 1, exit_code_block("FINAL PASS", 0));
    ASSERT_EQ(WDeleteExitCode(h), 1);
    // The older delete removes the block altogether; the _N83ff calls tested below put an empty
    // one in its place.
    EXPECT_FALSE(eefull().blocks.count(5001));
}

// Each clearing call handles a pair of blocks, a newer and an older one. A cleared block must come
// back with its old version and size and with every byte 0xFF. In the third row the store ends at
// 5100, below 5335, so just the older block is cleared, and that is enough for the result 1.
TEST_F(ExitCodeTest, ClearingRecreatesEachReachableBlockEmpty) {
    struct Row {
        const char *name;
        int32_t (*clear)(QvxHandle);
        uint16_t newer, older;
        uint16_t highest; // a block of this number is the highest
        int32_t result;
        bool newer_cleared, older_cleared;
    };
    const Row rows[] = {
        {"record", WDeleteExitCode_N83ff, 5335, 5001, 5400, 1, true, true},
        {"list", WDeleteExitList_N83ff, 5336, 5004, 5400, 1, true, true},
        {"record, store up to 5100", WDeleteExitCode_N83ff, 5335, 5001, 5100, 1, false, true},
    };
    for (const Row &row : rows) {
        eefull().blocks.clear();
        // The two blocks differ in version, size and filling, so a block re-created with the other
        // one's properties fails the comparison.
        eefull().put(row.older, 2, Bytes(40, 0x11));
        eefull().put(row.highest, 1, {0});
        // The newer block is added only if it fits below the row's highest number; otherwise it
        // would itself become the highest and undo the row's premise.
        if (row.highest >= row.newer) eefull().put(row.newer, 3, Bytes(200, 0x22));
        EXPECT_EQ(row.clear(h), row.result) << row.name;
        // at() throws if the block is gone, so a block that was deleted but not re-created ends
        // the test as a failure.
        const auto &older = eefull().blocks.at(row.older);
        EXPECT_EQ(older.version, 2) << row.name;
        EXPECT_EQ(older.bytes, Bytes(40, row.older_cleared ? 0xFF : 0x11)) << row.name;
        if (row.highest >= row.newer) {
            const auto &newer = eefull().blocks.at(row.newer);
            EXPECT_EQ(newer.version, 3) << row.name;
            EXPECT_EQ(newer.bytes, Bytes(200, row.newer_cleared ? 0xFF : 0x22)) << row.name;
        }
    }
    // Neither block there: nothing re-created.
    eefull().blocks.clear();
    // Block 5400 puts 5336 within the store's range, so the 0 comes from both blocks being absent
    // and not from a store that ends too early.
    eefull().put(5400, 1, {0});
    EXPECT_EQ(WDeleteExitList_N83ff(h), 0);
}

TEST_F(ExitCodeTest, NewerExitRecord) {
    Bytes record(160);
    // Each byte equals its own offset, so a copy that starts at the wrong place cannot match.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i);
    eefull().put(5335, 3, record);
    uint8_t out[QVX_EXIT_RECORD_SIZE + 1];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(WGetExitCode_N83ff(h, out), 1);
    EXPECT_EQ(Bytes(out, out + 124), Bytes(record.begin(), record.begin() + 124));
    // The block has 160 bytes but the caller gets the first 124; the marker behind them must
    // survive.
    EXPECT_EQ(out[124], 0xEE);

    // 100 bytes: the rest reads 0xFF; over 1000: refused.
    eefull().put(5335, 3, Bytes(record.begin(), record.begin() + 100));
    ASSERT_EQ(WGetExitCode_N83ff(h, out), 1);
    EXPECT_EQ(Bytes(out, out + 100), Bytes(record.begin(), record.begin() + 100));
    EXPECT_EQ(Bytes(out + 100, out + 124), Bytes(24, 0xFF));
    eefull().put(5335, 3, Bytes(1001, 0));
    EXPECT_EQ(WGetExitCode_N83ff(h, out), 0);
    EXPECT_EQ(GiveLastEeError(), 5u);
    // A store that ends below 5335 is not asked for the block.
    eefull().blocks.clear();
    eefull().put(5100, 1, {0});
    // One frame goes out in all. Asking for block 5335 as well would take a further one, so the
    // count proves that the call gave up before that.
    mark();
    EXPECT_EQ(WGetExitCode_N83ff(h, out), 0);
    EXPECT_EQ(sent_frames().size(), 1u);
}

// Builds a list of 22-byte entries with 0xFF behind them, which ends the list. Byte j of entry i
// is 0x10 * (i + 1) + j, so the first entry starts with 0x10 and the second with 0x20, and
// mixed-up entries differ.
Bytes exit_list(size_t entries, size_t size = 440) {
    // The buffer first takes all entries whole, even if size is smaller, and is cut afterwards.
    // exit_list(3, 60) fills 66 bytes and drops 6, which leaves 16 bytes of the third entry.
    Bytes b(std::max<size_t>(size, 22 * entries), 0xFF);
    for (size_t i = 0; i < entries; ++i) {
        for (size_t j = 0; j < 22; ++j) b[22 * i + j] = static_cast<uint8_t>(0x10 * (i + 1) + j);
        b[22 * i + 3] = 0x00; // bytes 2-3 are no end marker
    }
    b.resize(size);
    return b;
}

// The count returned is that of the entries copied: two entries with capacity 1 give 1. An empty
// list is a success with count 0, whereas a missing block gives 0 as result and leaves the count
// alone.
TEST_F(ExitCodeTest, NewerExitList) {
    struct Row {
        const char *name;
        Bytes block;
        uint32_t capacity;
        uint32_t count;
    };
    // A block without any end marker, filling the 1000 bytes: only its 45 whole entries.
    Bytes endless(1000);
    // The remainder stays between 0 and 250, so no byte is 0xFF and nothing looks like an end.
    // 1000 / 22 is 45 with 10 bytes left over, and these must not become an entry.
    for (size_t i = 0; i < endless.size(); ++i) endless[i] = static_cast<uint8_t>(i % 251);
    const Row rows[] = {
        {"two entries", exit_list(2), 10, 2},
        {"capacity 1", exit_list(2), 1, 1},
        {"empty", exit_list(0), 10, 0},
        {"no marker", endless, 100, 45},
        // The third entry is cut after 16 bytes: its rest reads 0xFF.
        {"short block", exit_list(3, 60), 10, 3},
    };
    for (const Row &row : rows) {
        eefull().put(5336, 3, row.block);
        Bytes expected = row.block;
        // Bytes behind the block's end count as 0xFF, so the expectation is padded the same way.
        // In the "short block" row this supplies bytes 60 to 65, the rest of the third entry.
        expected.resize(1000, 0xFF);
        // There is room for 101 entries, one more than the largest capacity in the rows, so a copy
        // past the capacity lands in the buffer and is seen.
        std::vector<uint8_t> list(22 * 101, 0xAB);
        uint32_t count = 77;
        ASSERT_EQ(WGetExitList_N83ff(h, list.data(), row.capacity, &count), 1) << row.name;
        EXPECT_EQ(count, row.count) << row.name;
        for (size_t i = 0; i < row.count; ++i) {
            EXPECT_EQ(list[22 * i], 0xAB) << row.name; // byte 0 is the caller's
            EXPECT_EQ(Bytes(list.begin() + 22 * i + 1, list.begin() + 22 * i + 22),
                      Bytes(expected.begin() + 22 * i + 1, expected.begin() + 22 * i + 22))
                << row.name;
        }
        // Nothing behind the entries copied.
        EXPECT_EQ(Bytes(list.begin() + 22 * row.count, list.end()), Bytes(list.size() - 22 * row.count, 0xAB)) << row.name;
    }
    eefull().blocks.clear();
    eefull().put(5335, 1, {0});
    uint32_t count = 77;
    uint8_t list[22];
    EXPECT_EQ(WGetExitList_N83ff(h, list, 1, &count), 0);
    EXPECT_EQ(count, 77u);
}

// The word at offset 0x24 selects the form. With 0x0010 the identifiers are words, low byte first,
// at 0x26 and 0x32: 17 88 reads 0x8817. With 0xFFFF they are single bytes at 0x18, widened to
// words. With 0x0011 the call fails. Places without an identifier read 0xFFFF, also after a
// failure.
TEST_F(ExitCodeTest, FlashIdentifiersInBothForms) {
    const uint32_t base = memory().software_record - 0x100;
    memory().write_u16(base + 0x24, 0x0010);
    memory().write(base + 0x26, {0x89, 0x00, 0x17, 0x88});
    memory().write(base + 0x32, {0x20, 0x00, 0x18, 0x88});
    uint16_t ids[QVX_FLASH_ID_WORDS];
    mark();
    ASSERT_EQ(WReadFlashIDs(h, ids), 1);
    EXPECT_EQ(std::vector<uint16_t>(ids, ids + 5), (std::vector<uint16_t>{0x0089, 0x8817, 0x0020, 0x8818, 0xFFFF}));
    EXPECT_EQ(hex(sent_frames()[0]), hex(frame(0x05, {0x3B})));

    memory().write_u16(base + 0x24, 0xFFFF);
    memory().write(base + 0x18, {0x89, 0x18});
    ASSERT_EQ(WReadFlashIDs(h, ids), 1);
    EXPECT_EQ(std::vector<uint16_t>(ids, ids + 5), (std::vector<uint16_t>{0x0089, 0x0018, 0xFFFF, 0xFFFF, 0xFFFF}));

    memory().write_u16(base + 0x24, 0x0011);
    EXPECT_EQ(WReadFlashIDs(h, ids), 0);
    EXPECT_EQ(std::vector<uint16_t>(ids, ids + 5), std::vector<uint16_t>(5, 0xFFFF));

    // No address (or one cut short): the record at 0x7FE00.
    memory().write_u16(0x7FE00 + 0x24, 0xFFFF);
    memory().write(0x7FE00 + 0x18, {0x01, 0x02});
    for (bool short_answer : {false, true}) {
        // Drops the first pass's silent handler, so that the second pass meets the cut answer,
        // which has just three bytes behind 0x3B.
        phone->clear_overrides();
        if (short_answer) phone->script(0x05, 0x3B, {sim::Frame{0x05, {0x3B, 0x00, 0x01, 0x10}}});
        else phone->override_answer(0x05, 0x3B, [](sim::Phone &, const sim::Frame &) {});
        mark();
        ASSERT_EQ(WReadFlashIDs(h, ids), 1);
        EXPECT_EQ(ids[0], 0x01);
        EXPECT_EQ(ids[1], 0x02);
        // The address 0x7FE00 + 0x24 = 0x7FE24 travels low byte first as 24 FE 07 00, followed by
        // 02 00 for the two bytes wanted.
        EXPECT_EQ(hex(sent_frames()[1]), hex(frame(0x02, {0x02, 0x24, 0xFE, 0x07, 0x00, 0x02, 0x00})));
    }
}

// Both calls read the number low byte first, C3 B2 A1 00 giving 0x00A1B2C3, and treat zero as a
// failure. They part on an answer one byte too long: WGetFlashSerialNumber ignores the extra byte,
// WGetBlnFlashSerialNumber refuses the answer.
TEST_F(ExitCodeTest, SerialNumbers) {
    struct Row {
        const char *name;
        Bytes answer;
        int32_t result, bln_result;
        uint32_t number, bln_number;
    };
    const Row rows[] = {
        {"number", {0x23, 0xC3, 0xB2, 0xA1, 0x00}, 1, 1, 0x00A1B2C3, 0x00A1B2C3},
        {"zero", {0x23, 0, 0, 0, 0}, 0, 0, 0, 0},
        {"one byte short", {0x23, 0xC3, 0xB2, 0xA1}, 0, 0, 0, 0},
        {"one byte more", {0x23, 0xC3, 0xB2, 0xA1, 0x00, 0x55}, 1, 0, 0x00A1B2C3, 0},
    };
    for (const Row &row : rows) {
        for (bool bln : {false, true}) {
            // A scripted answer serves one request, so it is set again for each of the two calls.
            phone->script(0x05, 0x23, {sim::Frame{0x05, row.answer}});
            uint32_t number = 9;
            uint8_t bytes[QVX_FLASH_SERIAL_SIZE + 1];
            std::memset(bytes, 0xEE, sizeof bytes);
            const int32_t result = bln ? WGetBlnFlashSerialNumber(h, &number, bytes) : WGetFlashSerialNumber(h, &number, bytes);
            EXPECT_EQ(result, bln ? row.bln_result : row.result) << row.name << bln;
            EXPECT_EQ(number, bln ? row.bln_number : row.number) << row.name << bln;
            if (result) {
                EXPECT_EQ(Bytes(bytes, bytes + 5), (Bytes{0xC3, 0xB2, 0xA1, 0x00, 0xEE})) << row.name;
            }
        }
    }
    uint8_t id[QVX_DALLAS_ID_SIZE];
    ASSERT_EQ(WGetDallasSerialNumber(h, id), 1);
    EXPECT_EQ(Bytes(id, id + 8), Bytes(identity().dallas_id.begin(), identity().dallas_id.end()));
    // Seven identifier bytes instead of eight: the short answer is refused.
    phone->script(0x05, 0x4C, {sim::Frame{0x05, {0x4C, 1, 2, 3, 4, 5, 6, 7}}});
    EXPECT_EQ(WGetDallasSerialNumber(h, id), 0);
}

// The request is 0x52, fifteen data bytes and the XOR of all sixteen; the answer is 0x52, a status
// word low byte first, and its own XOR. For status 0x1234 that is 0x52 ^ 0x34 ^ 0x12 = 0x74. A
// refused answer gives status 1, which is also a genuine status, so only the result tells them
// apart.
TEST_F(ExitCodeTest, FreezeSecurityData) {
    uint8_t data[QVX_FREEZE_DATA_SIZE];
    for (int i = 0; i < 15; ++i) data[i] = static_cast<uint8_t>(i + 1);
    uint8_t check = 0x52;
    // The XOR of 1 to 15 is 0, so the check byte for this data is 0x52 again.
    for (uint8_t b : data) check ^= b;
    struct Row {
        const char *name;
        Bytes answer;
        int32_t result;
        uint32_t status;
    };
    // In the "five bytes" row the last byte is a correct XOR, so it is the length alone that makes
    // the answer fail.
    const Row rows[] = {
        {"status 1", {0x52, 0x01, 0x00, 0x53}, 1, 1},
        {"status 0x1234", {0x52, 0x34, 0x12, 0x74}, 1, 0x1234},
        {"bad check", {0x52, 0x01, 0x00, 0x00}, 0, 1},
        {"five bytes", {0x52, 0x01, 0x00, 0x00, 0x53}, 0, 1},
        {"busy", {'P', 'P'}, 0, 1},
    };
    for (const Row &row : rows) {
        phone->script(0x14, 0x52, {sim::Frame{0x14, row.answer}});
        // The store-error number is set beforehand to show that this call leaves it alone, whether
        // it succeeds or fails.
        stores::set_store_error(3);
        uint32_t status = 9;
        mark();
        EXPECT_EQ(WFreezeSecurityData(h, data, &status), row.result) << row.name;
        EXPECT_EQ(status, row.status) << row.name;
        EXPECT_EQ(GiveLastEeError(), 3u) << row.name;
        // The header holds the type, the length and the XOR of the two: 1 + 15 + 1 = 17 = 0x11,
        // and 0x14 ^ 0x11 = 0x05.
        EXPECT_EQ(hex(sent_frames()[0]),
                  hex(concat({Bytes{0x14, 0x11, 0x05, 0x52}, Bytes(data, data + 15), Bytes{check}})))
            << row.name;
    }
    // The scripted answers are used up, so the simulated phone now handles the request itself and
    // keeps the data it was given.
    uint32_t status = 9;
    ASSERT_EQ(WFreezeSecurityData(h, data, &status), 1);
    EXPECT_EQ(identity().freezes.back(), Bytes(data, data + 15));
    EXPECT_EQ(WFreezeSecurityDataCOMMAND(h, nullptr), 0);
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComWrite, err::null_pointer));
}

// The newer phone's whole cycle: record and list read, cleared, read again.
TEST_F(LibraryTest, N83ExitRecordAndListClearedKeepTheirBlocks) {
    auto n83 = sim::make_phone("n83", sim::virtual_clock());
    ASSERT_TRUE(n83);
    n83->listen(115200);
    sim::plug("COM2", n83);
    // The port number counts from 0, so 1 opens COM2, where the phone was plugged in just before.
    const QvxHandle port = WComOpen(1, 115200);
    ASSERT_NE(port, QVX_INVALID_HANDLE);
    auto &eefull = n83->state<sim::stores::StoreModel>().eefull;
    // These are copies, not references: the clearing below changes the blocks, and the old size
    // and version are needed afterwards.
    const auto record_before = eefull.blocks.at(5335), list_before = eefull.blocks.at(5336);

    uint8_t record[QVX_EXIT_RECORD_SIZE];
    ASSERT_EQ(WGetExitCode_N83ff(port, record), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(record), 21), "N83 LINE 2 FINAL PASS");
    uint8_t list[10 * QVX_EXIT_ENTRY_SIZE];
    uint32_t count = 0;
    ASSERT_EQ(WGetExitList_N83ff(port, list, 10, &count), 1);
    EXPECT_EQ(count, 2u);

    ASSERT_EQ(WDeleteExitCode_N83ff(port), 1);
    ASSERT_EQ(WDeleteExitList_N83ff(port), 1);
    ASSERT_EQ(WGetExitList_N83ff(port, list, 10, &count), 1);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(WGetExitCode_N83ff(port, record), 1);
    EXPECT_EQ(Bytes(record, record + sizeof record), Bytes(sizeof record, 0xFF));
    uint32_t code = 0;
    char text[QVX_EXIT_TEXT_SIZE];
    // The cleared older block still exists, so this read succeeds. Its code 0xFFFFFFFF is the same
    // as after a failed read; only the result 1 shows the difference.
    EXPECT_EQ(WGetExitCode(port, &code, text), 1);
    EXPECT_EQ(code, 0xFFFFFFFFu);
    // Both pairs are checked, since each clearing call has to reach its older block as well as the
    // newer one.
    for (uint16_t id : {5001, 5004, 5335, 5336}) {
        uint16_t size = 0;
        uint8_t version = 0;
        ASSERT_EQ(WGiveEefullBlockVersionAndSize(port, id, &size, &version), 1) << id;
        EXPECT_EQ(Bytes(eefull.blocks.at(id).bytes), Bytes(size, 0xFF)) << id;
    }
    EXPECT_EQ(eefull.blocks.at(5335).size(), record_before.size());
    EXPECT_EQ(eefull.blocks.at(5335).version, record_before.version);
    EXPECT_EQ(eefull.blocks.at(5336).size(), list_before.size());
    EXPECT_EQ(eefull.blocks.at(5336).version, list_before.version);
    WComClose(port);
}

class BurnInTest : public ConnectionTest {};

// The library has to change the line for the boot ROM and put it back whatever happens: after
// success, after silence and after a wrong acknowledgement the line must be at 115200 baud without
// parity and with DTR off.
TEST_F(BurnInTest, BootRomDialogueThenTheLineRestored) {
    switch_off();
    ASSERT_EQ(WInitBurnInMode(h), 1);
    const Bytes all = sent();
    ASSERT_EQ(all.size(), 107u); // the wake-up byte and the boot block: no ping, no DSP
    EXPECT_EQ(all[0], 0x55);
    EXPECT_EQ(Bytes(all.begin() + 1, all.end()), boot_transfer(boot_block(8, 128, 1)));
    EXPECT_EQ(life().boot_blocks, std::vector<Bytes>{boot_block(8, 128, 1)});
    // Sent at 19200 baud with even parity: 11 bits a byte.
    const auto &log = phone->wire().log();
    // The distance between two neighbouring log entries is the time of one byte: 11 bits at 19200
    // baud, about 573 microseconds.
    EXPECT_EQ(log[log_start() + 3].time - log[log_start() + 2].time, rom_byte_ns);
    EXPECT_EQ(phone->wire().pc_uart.baud_rate, 115200u);
    EXPECT_EQ(phone->wire().pc_uart.parity, 0);
    EXPECT_FALSE(phone->wire().dtr);

    struct Row {
        const char *name;
        void (*setup)(sim::connection::Lifecycle &);
        uint32_t error;
    };
    const Row rows[] = {
        {"silent ROM", [](sim::connection::Lifecycle &l) { l.rom.answer_from = 0; },
         error_word(fid::WInitBurninMode, err::start_communication_failed)},
        {"no ack", [](sim::connection::Lifecycle &l) { l.rom.ack = 0x00; },
         error_word(fid::WInitBurninMode, err::boot_string_failed)},
    };
    for (const Row &row : rows) {
        switch_off();
        // Resets what the previous row changed; otherwise the ROM would still be silent in the "no
        // ack" row, and the wrong error would come back.
        life().rom = {};
        row.setup(life());
        EXPECT_EQ(WInitBurnInMode(h), 0) << row.name;
        EXPECT_EQ(WComGetLastError(), row.error) << row.name;
        EXPECT_EQ(phone->wire().pc_uart.baud_rate, 115200u) << row.name;
        EXPECT_EQ(phone->wire().pc_uart.parity, 0) << row.name;
        EXPECT_FALSE(phone->wire().dtr) << row.name;
    }
}

} // namespace
} // namespace qvx::testing
