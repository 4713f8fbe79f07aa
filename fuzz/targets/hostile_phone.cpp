// Every exported reader of phone answers in a table, one row each, against a phone that answers
// each request as the input's script says: with its own answer, with frames the input chooses,
// or not at all (sim/hostile_phone.h). Caller buffers are exactly the size each function promises
// to stay within (on the heap, where AddressSanitizer sees a write past them) and filled with a
// pattern; where a function reports how much it filled, or promises to leave a buffer alone
// when it fails, nothing else may have changed after the call.
//
// Functions whose arguments are pointers have a row written for them: the memory, store, EES,
// DSP, connection, power and identity functions. Of the other subsystems (RF, UI tests,
// links, peripherals) only those that take nothing but numbers or fill single values have
// one so far.
//
// Input: the number of calls (1-4), a 16-bit row index for each (low byte first), a count of
// argument bytes and the bytes, then the phone's script.
// Seeds reach: qvx::sim::turn_hostile
#include "support/fuzz_support.h"

#include "sim/hostile_phone.h"
#include "sim/profiles/contents.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>

using namespace qvx;

namespace {

// Whole-block reads must take whatever size the phone reports.
constexpr size_t whole_block_buffer = 65535;
// An EES block's length stays below the store's 8192 bytes less its data-area start.
constexpr size_t ees_block_buffer = 8192;

// Reads one whole block with a fuzzed id from either store; eefull picks which. The calls of both
// stores take the same arguments and are held to the same promise, so a change to the check here
// covers both rows.
void read_whole_block(QvxHandle h, FuzzedDataProvider &in, bool eefull) {
    const uint16_t id = in.ConsumeIntegral<uint16_t>();
    // The size comes back in 16 bits, so 65535 bytes hold the largest one a phone can report.
    fuzz::GuardedBuffer buffer(whole_block_buffer);
    uint16_t size = 0;
    uint8_t version = 0;
    const int32_t ok = eefull ? WReadEefullBlock(h, id, &size, &version, buffer.data())
                              : WReadEeliteBlock(h, id, &size, &version, buffer.data());
    // After a success the bytes from size on must still hold the pattern: a size of 10 leaves 10
    // to 65534 to be looked at. After a failure the check starts at 0 whatever size says, so a
    // read that breaks off halfway may not leave part of a block behind.
    fuzz::require(buffer.untouched_from(ok ? size : 0), "a whole-block read fills only the size it reports");
}

// Reads a stretch of a block into a buffer of exactly the wanted length. The id, offset and length
// are drawn in separate statements, which fixes the order in which they use up the argument bytes.
void read_part(QvxHandle h, FuzzedDataProvider &in, bool eefull) {
    const uint16_t id = in.ConsumeIntegral<uint16_t>();
    const uint16_t offset = in.ConsumeIntegral<uint16_t>();
    // A length of 0 can be drawn and is also what used-up arguments give. The buffer then has no
    // bytes, and 0 is the one result that passes.
    const uint16_t length = in.ConsumeIntegralInRange<uint16_t>(0, 4096);
    fuzz::GuardedBuffer buffer(length);
    const int32_t got = eefull ? WReadEefull(h, id, offset, length, buffer.data())
                               : WReadEelite(h, id, offset, length, buffer.data());
    // A short count is refused: with a length of 100, a result of 40 stops the run. The call has
    // no other output that could tell the caller how much was filled.
    fuzz::require(got == 0 || got == length, "a part read gives its length or 0");
    // A success needs no such comparison, because the whole buffer was asked for; a write beyond
    // it is left to AddressSanitizer.
    if (!got) fuzz::require(buffer.untouched_from(0), "a failed part read leaves the buffer alone");
}

// The numbers a row passes, from the input's argument bytes.
uint8_t u8(FuzzedDataProvider &in) { return in.ConsumeIntegral<uint8_t>(); }
// FuzzedDataProvider takes integers from the end of its bytes, the last one becoming the high
// byte: arguments that end in 34 12 give 0x1234. With no bytes left the result is 0.
uint16_t u16(FuzzedDataProvider &in) { return in.ConsumeIntegral<uint16_t>(); }
// Takes up to four bytes in the same way, 78 56 34 12 giving 0x12345678. If fewer are left it
// makes do with those, so a lone 7F gives 0x7F.
uint32_t u32(FuzzedDataProvider &in) { return in.ConsumeIntegral<uint32_t>(); }
// The provider counts up from the smallest value, so the bytes are not the number's own bit
// pattern: 00 00 00 80 gives 0. With no bytes left the result is -2147483648 and not 0.
int32_t i32(FuzzedDataProvider &in) { return in.ConsumeIntegral<int32_t>(); }
// As in i32, the byte is a distance from the minimum: 0x80 gives 0, 0xFF gives 127, and 0x00 or
// used-up arguments give -128.
int8_t i8(FuzzedDataProvider &in) { return in.ConsumeIntegral<int8_t>(); }

// One value a function fills through a pointer, alone on the heap so that a write past it shows.
template <typename T> class Out {
  public:
    // The cast relies on the heap array being aligned for T, which holds for the plain integers
    // used in this table. The bytes start as the pattern, so a uint32_t that the call leaves alone
    // reads 0xA7A7A7A7 and not 0.
    T *get() { return reinterpret_cast<T *>(bytes_.data()); }

  private:
    // One allocation for each value: a call that stores two bytes through an Out<uint8_t> leaves
    // the allocation at once instead of landing in a neighbouring output.
    fuzz::GuardedBuffer bytes_{sizeof(T)};
};

// One entry of the table. All rows have the same signature, so the driver can pick one by index
// and know nothing of the function's own arguments; the row draws those itself.
struct Row {
    // The label the row's calls are counted under. Nothing ties it to the function that is really
    // called, so a copied row needs both changed.
    const char *name;
    // A plain function pointer. A lambda converts to it only while it captures nothing, so
    // whatever a row needs must come from the handle, the provider or its own body.
    void (*call)(QvxHandle, FuzzedDataProvider &);
};

// A seed names a row by its position, so a row inserted or removed in the middle moves all later
// ones, and old seeds then call other functions. A row added at the end leaves the earlier
// positions alone; only indices beyond the old count wrap differently. Unless a row checks a
// promise, it drops the return value, since a refusal is a proper outcome with this phone.
const Row rows[] = {
    {"WPeekByte", [](QvxHandle h, FuzzedDataProvider &in) {
         uint8_t value = 0;
         WPeekByte(h, in.ConsumeIntegral<uint32_t>(), &value);
     }},
    {"WPeekWord", [](QvxHandle h, FuzzedDataProvider &in) {
         uint16_t value = 0;
         WPeekWord(h, in.ConsumeIntegral<uint32_t>(), &value);
     }},
    {"WPeekMemory", [](QvxHandle h, FuzzedDataProvider &in) {
         // The end address is treated as exclusive, so the range covers count bytes, the size of
         // the buffer. The sum wraps at 32 bits: start 0xFFFFFFF0 with count 0x20 gives an end of
         // 0x10, so the call is also tried with an end below its start.
         const uint32_t start = in.ConsumeIntegral<uint32_t>();
         const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 2048);
         fuzz::GuardedBuffer buffer(count);
         WPeekMemory(h, start, start + count, buffer.data());
     }},
    {"WReadAppData", [](QvxHandle h, FuzzedDataProvider &in) {
         // The start is needed twice, so it is drawn once into a local. A count of 0 makes start
         // and end equal and leaves the call no byte to write.
         const uint32_t start = in.ConsumeIntegral<uint32_t>();
         const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 2048);
         fuzz::GuardedBuffer buffer(count);
         WReadAppData(h, start, start + count, buffer.data());
     }},
    {"WReadMemory", [](QvxHandle h, FuzzedDataProvider &in) {
         // The call is given no buffer, so there is nothing to compare afterwards; only a crash, a
         // time-out or a sanitizer report can fail this row.
         WReadMemory(h, in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegralInRange<uint16_t>(0, 40));
     }},
    {"ReadAppMemoryBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         ReadAppMemoryBlock(h, in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegralInRange<uint16_t>(0, 40));
     }},
    {"WDirectReadEEPROM", [](QvxHandle h, FuzzedDataProvider &in) {
         WDirectReadEEPROM(h, in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegralInRange<uint16_t>(0, 40));
     }},
    {"WRead_T61_Otp", [](QvxHandle h, FuzzedDataProvider &in) {
         // Only a failed call is compared byte by byte. A success reports no length, so there the
         // exact 32-byte allocation is the whole test.
         fuzz::GuardedBuffer buffer(32);
         if (!WRead_T61_Otp(h, buffer.data()))
             fuzz::require(buffer.untouched_from(0), "a failed WRead_T61_Otp leaves the buffer alone");
     }},
    {"WReadAppOtp", [](QvxHandle h, FuzzedDataProvider &in) {
         // The size is this function's own, 30 bytes against the 32 of WRead_T61_Otp. A buffer
         // rounded up to a common size would hide a write of one or two bytes too many.
         fuzz::GuardedBuffer buffer(30);
         if (!WReadAppOtp(h, buffer.data()))
             fuzz::require(buffer.untouched_from(0), "a failed WReadAppOtp leaves the buffer alone");
     }},
    {"WReadAppDataField", [](QvxHandle h, FuzzedDataProvider &in) {
         fuzz::GuardedBuffer buffer(20);
         if (!WReadAppDataField(h, buffer.data()))
             fuzz::require(buffer.untouched_from(0), "a failed WReadAppDataField leaves the buffer alone");
     }},
    {"WTestBoardToBoard", [](QvxHandle h, FuzzedDataProvider &in) {
         uint8_t result = 0x5A;
         WTestBoardToBoard(h, in.ConsumeIntegral<uint8_t>(), &result);
     }},
    {"WPokeByte", [](QvxHandle h, FuzzedDataProvider &in) {
         // The address has a statement of its own because C++ leaves open the order in which a
         // call's arguments are evaluated. Drawn inside the call, address and value could swap
         // their argument bytes from one compiler to the next.
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         WPokeByte(h, address, in.ConsumeIntegral<uint8_t>());
     }},
    {"WPokeWord", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         WPokeWord(h, address, in.ConsumeIntegral<uint16_t>());
     }},
    {"WAWriteMemoryByte", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         WAWriteMemoryByte(h, address, in.ConsumeIntegral<uint8_t>());
     }},
    {"WAWriteMemoryWord", [](QvxHandle h, FuzzedDataProvider &in) {
         // Nothing aligns or limits the address: an odd one such as 0x1001 goes into the 16-bit
         // write as well.
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         WAWriteMemoryWord(h, address, in.ConsumeIntegral<uint16_t>());
     }},
    {"WPokeMemory", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t start = in.ConsumeIntegral<uint32_t>();
         // The fill is constant, so only the address and the length cost argument bytes. With a
         // length of 0 the range is empty and data.data() may be null.
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint32_t>(0, 200), 0x3C);
         WPokeMemory(h, start, start + static_cast<uint32_t>(data.size()), data.data());
     }},
    {"WWriteAppData", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t start = in.ConsumeIntegral<uint32_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint32_t>(0, 200), 0x3C);
         // The end is worked out from the vector's size and not drawn again, so the range and the
         // data describe the same number of bytes: 200 bytes from 0x1000 end at 0x10C8.
         WWriteAppData(h, start, start + static_cast<uint32_t>(data.size()), data.data());
     }},
    {"WAWriteMemoryBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         // The vector's size is the only record of the drawn length and is what the call is told,
         // so the two cannot drift apart when the limit is changed.
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 25), 0x3C);
         WAWriteMemoryBlock(h, address, static_cast<uint16_t>(data.size()), data.data());
     }},
    {"WriteAppMemoryBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 25), 0x3C);
         WriteAppMemoryBlock(h, address, static_cast<uint16_t>(data.size()), data.data());
     }},
    {"WAWriteFlashBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t address = in.ConsumeIntegral<uint32_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 25), 0x3C);
         WAWriteFlashBlock(h, address, static_cast<uint16_t>(data.size()), data.data());
     }},
    {"WDirectWriteEEPROM", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint16_t address = in.ConsumeIntegral<uint16_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint8_t>(0, 25), 0x3C);
         // The length parameter has 8 bits here, where the memory and flash block calls take 16.
         // The limit of the draw therefore has to stay at 255 or below; a vector of 300 bytes
         // would be announced as 44.
         WDirectWriteEEPROM(h, address, static_cast<uint8_t>(data.size()), data.data());
     }},
    {"WWriteAppOtp", [](QvxHandle h, FuzzedDataProvider &in) {
         // The text is fixed and nothing is drawn, so what varies between runs of this row is how
         // the phone answers.
         WWriteAppOtp(h, "QVX 4.72");
     }},
    {"WWriteAppDataField", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteAppDataField(h, "QVX 4.72");
     }},
    {"WWriteAppTextConsole", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteAppTextConsole(h, "QVX 4.72");
     }},
    {"WGbsAllocMem", [](QvxHandle h, FuzzedDataProvider &in) {
         uint32_t address = 0;
         WGbsAllocMem(h, in.ConsumeIntegral<uint16_t>(), &address);
     }},
    {"WGbsAlloc", [](QvxHandle h, FuzzedDataProvider &in) {
         WGbsAlloc(h, in.ConsumeIntegral<uint16_t>());
     }},
    {"WGbsFreeMem", [](QvxHandle h, FuzzedDataProvider &in) {
         // The address is fuzzed and need not be one that WGbsAllocMem handed out, so the call is
         // also asked to free memory that was never allocated.
         WGbsFreeMem(h, in.ConsumeIntegral<uint32_t>());
     }},
    {"WGbsFree", [](QvxHandle h, FuzzedDataProvider &in) {
         WGbsFree(h, in.ConsumeIntegral<uint32_t>());
     }},
    {"WGbsRedirect", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint8_t a = in.ConsumeIntegral<uint8_t>();
         WGbsRedirect(h, a, in.ConsumeIntegral<uint8_t>());
     }},
    {"WGetSpeechGroupInfo", [](QvxHandle h, FuzzedDataProvider &in) {
         // The call gets no size and reports no text length, so it has to keep to 17 bytes by
         // itself; a write to byte 17 already falls outside the allocation.
         fuzz::GuardedBuffer text(17);
         uint32_t status = 0;
         WGetSpeechGroupInfo(h, reinterpret_cast<char *>(text.data()), &status);
     }},
    {"WReadEeliteBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         // false selects WReadEeliteBlock in the shared helper.
         read_whole_block(h, in, false);
     }},
    {"WReadEelite", [](QvxHandle h, FuzzedDataProvider &in) {
         read_part(h, in, false);
     }},
    {"WGiveEeliteBlockVersionAndSize", [](QvxHandle h, FuzzedDataProvider &in) {
         uint16_t size = 0;
         uint8_t version = 0;
         WGiveEeliteBlockVersionAndSize(h, in.ConsumeIntegral<uint16_t>(), &size, &version);
     }},
    {"WGiveEeliteMaxBlockId", [](QvxHandle h, FuzzedDataProvider &in) {
         uint16_t id = 0;
         WGiveEeliteMaxBlockId(h, &id);
     }},
    {"WGiveSpaceInfoEelite", [](QvxHandle h, FuzzedDataProvider &in) {
         uint32_t a = 0, b = 0, c = 0;
         WGiveSpaceInfoEelite(h, &a, &b, &c);
     }},
    {"WWriteEeliteBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint16_t id = in.ConsumeIntegral<uint16_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 300), 0x3C);
         // The version is always 1, so this row varies the id, the length and the phone's answers
         // only.
         WWriteEeliteBlock(h, id, static_cast<uint16_t>(data.size()), 1, data.data());
     }},
    {"WWriteEelite", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint16_t id = in.ConsumeIntegral<uint16_t>();
         // Offset and length are drawn apart, and their sum may pass the end of the block and even
         // 16 bits: offset 65500 with 100 bytes reaches 65600.
         const uint16_t offset = in.ConsumeIntegral<uint16_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 300), 0x3C);
         WWriteEelite(h, id, offset, static_cast<uint16_t>(data.size()), data.data());
     }},
    {"WGenerateEmptyEeliteBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint16_t id = in.ConsumeIntegral<uint16_t>();
         // The size needs no data to go with it, so it may take any 16-bit value, up to 65535,
         // while the rows that write contents stop at 300.
         WGenerateEmptyEeliteBlock(h, id, in.ConsumeIntegral<uint16_t>(), 1);
     }},
    {"WDeleteEeliteDataBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         WDeleteEeliteDataBlock(h, in.ConsumeIntegral<uint16_t>());
     }},
    {"WComWriteUsedBlocksFromEeliteToFile", [](QvxHandle h, FuzzedDataProvider &in) {
         // The backup goes to a temporary file that the C library removes when it is closed, so
         // nothing stays on disk from one input to the next.
         std::FILE *file = std::tmpfile();
         // Without a file the row ends before the library is called, though it has been counted
         // already, since the driver counts a row before running it.
         if (!file) return;
         // What was written is not looked at: with a phone that may answer anything, there is no
         // expected backup to compare it with.
         WComWriteUsedBlocksFromEeliteToFile(h, file, nullptr);
         std::fclose(file);
     }},
    {"WComWriteFromFileToEelite", [](QvxHandle h, FuzzedDataProvider &in) {
         // A small backup restored: two blocks, each written, read back and compared.
         static const char text[] = "BLOCK_NUMBER = 7\nBLOCK_SIZE = 3\nBLOCK_VERSION = 1\n"
                                    "DATA_BYTES = 1 2 3\nBLOCK_NUMBER = 5011\nBLOCK_SIZE = 2\n"
                                    "DATA_BYTES = 9 8\n";
         // Nothing in the text is drawn from the input. The second block gives no BLOCK_VERSION,
         // so the restore also meets a block without one.
         std::FILE *file = std::tmpfile();
         if (!file) return;
         std::fputs(text, file);
         // After fputs the stream stands at its end, and C allows reading after writing only with
         // a repositioning in between. Without the rewind the restore would find no text.
         std::rewind(file);
         WComWriteFromFileToEelite(h, file, nullptr);
         std::fclose(file);
     }},
    {"WReadEefullBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         // true sends the shared helper to WReadEefullBlock, so the largest-size buffer and the
         // rule for failed reads hold for this store too.
         read_whole_block(h, in, true);
     }},
    {"WReadEefull", [](QvxHandle h, FuzzedDataProvider &in) {
         read_part(h, in, true);
     }},
    {"WGiveEefullBlockVersionAndSize", [](QvxHandle h, FuzzedDataProvider &in) {
         uint16_t size = 0;
         uint8_t version = 0;
         WGiveEefullBlockVersionAndSize(h, in.ConsumeIntegral<uint16_t>(), &size, &version);
     }},
    {"WGiveEefullMaxBlockId", [](QvxHandle h, FuzzedDataProvider &in) {
         uint16_t id = 0;
         WGiveEefullMaxBlockId(h, &id);
     }},
    {"WGiveSpaceInfoEefull", [](QvxHandle h, FuzzedDataProvider &in) {
         uint32_t a = 0, b = 0, c = 0;
         WGiveSpaceInfoEefull(h, &a, &b, &c);
     }},
    {"WWriteEefullBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         // The draws and their limits are those of WWriteEeliteBlock, so argument bytes made for
         // one store serve the other when only the row index is changed.
         const uint16_t id = in.ConsumeIntegral<uint16_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 300), 0x3C);
         WWriteEefullBlock(h, id, static_cast<uint16_t>(data.size()), 1, data.data());
     }},
    {"WWriteEefull", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint16_t id = in.ConsumeIntegral<uint16_t>();
         const uint16_t offset = in.ConsumeIntegral<uint16_t>();
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 300), 0x3C);
         WWriteEefull(h, id, offset, static_cast<uint16_t>(data.size()), data.data());
     }},
    {"WGenerateEmptyEefullBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint16_t id = in.ConsumeIntegral<uint16_t>();
         WGenerateEmptyEefullBlock(h, id, in.ConsumeIntegral<uint16_t>(), 1);
     }},
    {"WDeleteEefullDataBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         WDeleteEefullDataBlock(h, in.ConsumeIntegral<uint16_t>());
     }},
    {"WComWriteUsedBlocksFromEefullToFile", [](QvxHandle h, FuzzedDataProvider &in) {
         std::FILE *file = std::tmpfile();
         if (!file) return;
         WComWriteUsedBlocksFromEefullToFile(h, file, nullptr);
         std::fclose(file);
     }},
    {"WComWriteFromFileToEefull", [](QvxHandle h, FuzzedDataProvider &in) {
         // A small backup restored: two blocks, each written, read back and compared.
         static const char text[] = "BLOCK_NUMBER = 7\nBLOCK_SIZE = 3\nBLOCK_VERSION = 1\n"
                                    "DATA_BYTES = 1 2 3\nBLOCK_NUMBER = 5011\nBLOCK_SIZE = 2\n"
                                    "DATA_BYTES = 9 8\n";
         std::FILE *file = std::tmpfile();
         if (!file) return;
         std::fputs(text, file);
         std::rewind(file);
         // The stream belongs to the row: it opens the file, lends it to the call and closes it
         // afterwards, so the call must leave it open.
         WComWriteFromFileToEefull(h, file, nullptr);
         std::fclose(file);
     }},
    {"WGiveSpaceInfo4Eelite", [](QvxHandle h, FuzzedDataProvider &in) {
         // Two outputs, where WGiveSpaceInfoEelite fills three. Both start at 0, so they hold
         // defined values even if the call fails without writing them.
         uint32_t a = 0, b = 0;
         WGiveSpaceInfo4Eelite(h, &a, &b);
     }},
    {"WInvalidateUserDataInstance", [](QvxHandle h, FuzzedDataProvider &in) {
         WInvalidateUserDataInstance(h, in.ConsumeIntegral<uint8_t>());
     }},
    {"WEesInit", [](QvxHandle h, FuzzedDataProvider &in) {
         // The store's opening reads its header and directory; a read follows if it opened.
         if (!WEesInit(h)) return;
         // The provider takes only as many bytes as the range needs, so this 16-bit number costs a
         // single argument byte. A byte of 150 gives block 50, the remainder by 100.
         const uint16_t block = in.ConsumeIntegralInRange<uint16_t>(0, 99);
         fuzz::GuardedBuffer buffer(ees_block_buffer);
         uint16_t length = 0;
         // The length means something only after a success. Unlike the whole-block reads of the
         // other stores, a failed read is not compared here.
         if (WEesReadBlock(h, block, &length, buffer.data()))
             fuzz::require(buffer.untouched_from(length), "an EES read fills only the length it reports");
         uint16_t free_entries = 0, free_bytes = 0;
         // The call takes no handle, so it has to work from what WEesInit left in the library and
         // belongs before WEesDeact.
         WEesGiveMaxSpaceValues(&free_entries, &free_bytes);
         // A row that opened the store also closes it, so another EES row later in the same input
         // does its own opening from a closed store.
         WEesDeact();
     }},
    {"WEesWriteBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         // WEesDeact is paired only with a successful WEesInit, hence the plain return. The draws
         // come after it, so a failed opening leaves the argument bytes to the next row.
         if (!WEesInit(h)) return;
         const uint16_t block = in.ConsumeIntegralInRange<uint16_t>(0, 99);
         // The range needs two argument bytes: 58 02 gives 600, and 59 02 wraps to 0.
         const std::vector<uint8_t> data(in.ConsumeIntegralInRange<uint16_t>(0, 600), 0x5A);
         WEesWriteBlock(h, block, static_cast<uint16_t>(data.size()), data.data());
         WEesDeact();
     }},
    {"WEesDeleteBlock", [](QvxHandle h, FuzzedDataProvider &in) {
         if (!WEesInit(h)) return;
         WEesDeleteBlock(h, in.ConsumeIntegralInRange<uint16_t>(0, 99));
         WEesDeact();
     }},
    {"WEesDeleteBlockWithPhysicalNr", [](QvxHandle h, FuzzedDataProvider &in) {
         if (!WEesInit(h)) return;
         // Physical numbers are drawn from 0 to 300, wider than the 0 to 99 of the logical blocks,
         // so numbers beyond those the other EES rows use are tried too.
         WEesDeleteBlockWithPhysicalNr(h, in.ConsumeIntegralInRange<uint16_t>(0, 300));
         WEesDeact();
     }},
    {"WReadDSPFirmwareVersion", [](QvxHandle h, FuzzedDataProvider &in) {
         uint16_t version = 0;
         WReadDSPFirmwareVersion(h, &version);
     }},
    {"WBootDSP", [](QvxHandle h, FuzzedDataProvider &) { WBootDSP(h, DSP_VP0_Len, DSP_VP0_Prog); }},
    {"WBootCommandDSP", [](QvxHandle h, FuzzedDataProvider &in) {
         WBootCommandDSP(h, in.ConsumeIntegral<uint32_t>());
     }},
    {"WSendCommandDSP", [](QvxHandle h, FuzzedDataProvider &in) {
         // The length counts 16-bit words and not bytes: 20 words are 40 bytes. The vector holds
         // uint16_t, so its size is already in the unit the call wants.
         const std::vector<uint16_t> words(in.ConsumeIntegralInRange<uint16_t>(0, 20), 0x1234);
         WSendCommandDSP(h, static_cast<uint16_t>(words.size()), words.data());
     }},
    {"WCommandDSP", [](QvxHandle h, FuzzedDataProvider &in) {
         const std::vector<uint16_t> words(in.ConsumeIntegralInRange<uint16_t>(0, 20), 0x1234);
         WCommandDSP(h, static_cast<uint16_t>(words.size()), words.data());
     }},
    {"WInitDSP", [](QvxHandle h, FuzzedDataProvider &in) {
         // Only the first number is fuzzed. The seven others are fixed at 2 to 8, so the row costs
         // two argument bytes.
         WInitDSP(h, in.ConsumeIntegral<uint16_t>(), 2, 3, 4, 5, 6, 7, 8);
     }},
    {"WSetDSPFactoryMode", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetDSPFactoryMode(h, in.ConsumeIntegral<uint16_t>());
     }},
    {"WSendI2CCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         // The braces set the whole record to zero. The row fills in just two fields, and without
         // them the library would read stack leftovers in the rest.
         QvxI2CRequest record{};
         // The range starts at 1, so this row never sends operation 0. Used-up arguments give
         // operation 1 with a count of 0.
         record.operation = in.ConsumeIntegralInRange<uint32_t>(1, 5);
         record.count = in.ConsumeIntegralInRange<uint8_t>(0, 26);
         WSendI2CCommand(h, &record);
         // The same record goes on to the answer call, which thus starts from whatever the send
         // left in it.
         WReadI2CAnswer(h, &record);
     }},
    {"WReadI2CAnswer", [](QvxHandle h, FuzzedDataProvider &in) {
         // Asks for an answer although this row sent no request, with an all-zero record, so
         // operation 0 reaches the library here.
         QvxI2CRequest record{};
         WReadI2CAnswer(h, &record);
     }},
    {"WConfigureRequest", [](QvxHandle h, FuzzedDataProvider &in) {
         // The index range 0 to 4 is written out by hand and has to follow the table: a sixth
         // speed would never be picked without a change to it, and a larger range would read past
         // the last entry.
         static constexpr uint32_t speeds[] = {57600, 115200, 230400, 460800, 921600};
         WConfigureRequest(h, speeds[in.ConsumeIntegralInRange<size_t>(0, 4)]);
     }},
    {"WMobileComConfigure", [](QvxHandle h, FuzzedDataProvider &in) {
         static constexpr uint32_t speeds[] = {57600, 115200, 230400, 460800, 921600};
         // Drawing the old speed first keeps the order of the two fixed. Nothing keeps them apart,
         // so a change from 115200 to 115200 is tried as well.
         const uint32_t old_speed = speeds[in.ConsumeIntegralInRange<size_t>(0, 4)];
         WMobileComConfigure(h, old_speed, speeds[in.ConsumeIntegralInRange<size_t>(0, 4)]);
     }},
    {"WTestServiceMode", [](QvxHandle h, FuzzedDataProvider &in) {
         int32_t answer = 0;
         WTestServiceMode(h, &answer);
     }},
    {"WTestQVXSecurityMode", [](QvxHandle h, FuzzedDataProvider &in) {
         int32_t answer = 0;
         WTestQVXSecurityMode(h, &answer);
     }},
    {"WReadOperateAndTalkTime", [](QvxHandle h, FuzzedDataProvider &in) {
         uint32_t operating = 0, talk = 0;
         WReadOperateAndTalkTime(h, &operating, &talk);
     }},
    {"WSUCCheckAbort", [](QvxHandle h, FuzzedDataProvider &in) {
         // The block goes in without a length, so the function has to know its 64 bytes by itself.
         fuzz::GuardedBuffer block(64);
         WSUCCheckAbort(h, block.data());
     }},
    {"WSUCSetReq", [](QvxHandle h, FuzzedDataProvider &in) {
         fuzz::GuardedBuffer block(64);
         WSUCSetReq(h, block.data());
     }},
    {"WSendOpenSecurityStringwithDelayValue", [](QvxHandle h, FuzzedDataProvider &in) {
         const int32_t delay = WSendOpenSecurityStringwithDelayValue(h, "open");
         // The result is signed, with -1 allowed next to 0 to 255; 256 or -2 would stop the run.
         fuzz::require(delay >= -1 && delay <= 255, "the delay value is a byte, 1 or -1");
     }},
    {"WSendOpenSecurityString", [](QvxHandle h, FuzzedDataProvider &in) {
         WSendOpenSecurityString(h, in.ConsumeBool() ? "open" : "");
     }},
    {"WSendCloseSecurityString", [](QvxHandle h, FuzzedDataProvider &in) {
         WSendCloseSecurityString(h, in.ConsumeBool() ? "open" : "");
     }},
    {"SetCpuSpeed", [](QvxHandle h, FuzzedDataProvider &in) {
         SetCpuSpeed(h, in.ConsumeIntegral<uint8_t>());
     }},
    {"WInitServiceModeFast", [](QvxHandle h, FuzzedDataProvider &in) {
         // Finding the phone already in service mode, it checks it with frames.
         WInitServiceModeFast(h, in.ConsumeBool(), 0);
     }},
    {"WPowerSwitch", [](QvxHandle h, FuzzedDataProvider &in) {
         const int32_t number = in.ConsumeIntegralInRange<int32_t>(0, 8);
         // ConsumeBool looks at the lowest bit of one byte: an odd byte gives true, an even one or
         // used-up arguments false.
         WPowerSwitch(h, number, in.ConsumeBool());
     }},
    {"WSetPowerManagement", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint8_t mode = in.ConsumeIntegral<uint8_t>();
         WSetPowerManagement(h, mode, in.ConsumeIntegral<uint16_t>());
     }},
    {"WConfigPowerSaverInQVXMode", [](QvxHandle h, FuzzedDataProvider &in) {
         WConfigPowerSaverInQVXMode(h, in.ConsumeIntegral<uint8_t>());
     }},
    {"WPingMobile", [](QvxHandle h, FuzzedDataProvider &) { WPingMobile(h); }},
    {"WPingMobileFast", [](QvxHandle h, FuzzedDataProvider &) { WPingMobileFast(h); }},
    {"WPingApp", [](QvxHandle h, FuzzedDataProvider &) { WPingApp(h); }},
    {"WForceGarbageCollectionEefull", [](QvxHandle h, FuzzedDataProvider &) {
         // Rows that leave the provider unnamed draw nothing, so the next chosen row finds the
         // argument bytes just as they were.
         WForceGarbageCollectionEefull(h);
     }},
    {"WEraseCompleteEelite", [](QvxHandle h, FuzzedDataProvider &) { WEraseCompleteEelite(h); }},
    {"WEraseCompleteEefull", [](QvxHandle h, FuzzedDataProvider &) { WEraseCompleteEefull(h); }},
    {"WDSPPrepareToBoot", [](QvxHandle h, FuzzedDataProvider &) { WDSPPrepareToBoot(h); }},
    {"WActivateTimingCommand", [](QvxHandle h, FuzzedDataProvider &) {
         WActivateTimingCommand(h);
     }},
    {"WReadDSPFirmwareVersionCommand", [](QvxHandle h, FuzzedDataProvider &) {
         WReadDSPFirmwareVersionCommand(h);
     }},
    {"WActivateTiming", [](QvxHandle h, FuzzedDataProvider &) { WActivateTiming(h); }},
    {"WRebootDSPAudioTest", [](QvxHandle h, FuzzedDataProvider &) { WRebootDSPAudioTest(h); }},
    {"WSwitchFromSMIToNormalMode", [](QvxHandle h, FuzzedDataProvider &) {
         WSwitchFromSMIToNormalMode(h);
     }},
    {"WSwitchFromSMIToGsmMode", [](QvxHandle h, FuzzedDataProvider &) {
         WSwitchFromSMIToGsmMode(h);
     }},
    {"WSwitchFromSMIToTdmaMode", [](QvxHandle h, FuzzedDataProvider &) {
         WSwitchFromSMIToTdmaMode(h);
     }},
    {"WSwitchSMI", [](QvxHandle h, FuzzedDataProvider &) { WSwitchSMI(h); }},
    {"WMobileOff", [](QvxHandle h, FuzzedDataProvider &) { WMobileOff(h); }},
    {"WKillMobile", [](QvxHandle h, FuzzedDataProvider &) { WKillMobile(h); }},
    {"WMobileEnablePciSapi", [](QvxHandle h, FuzzedDataProvider &) { WMobileEnablePciSapi(h); }},
    {"WMobileDisablePciSapi", [](QvxHandle h, FuzzedDataProvider &) { WMobileDisablePciSapi(h); }},
    {"WSetComQVXMode", [](QvxHandle h, FuzzedDataProvider &) { WSetComQVXMode(h); }},
    {"WDeleteExitCode_N83ff", [](QvxHandle h, FuzzedDataProvider &) { WDeleteExitCode_N83ff(h); }},
    {"WWrite_T61_Otp", [](QvxHandle h, FuzzedDataProvider &) { WWrite_T61_Otp(h); }},

    // ---- Identity, versions, flash identifiers, exit codes, call tests ----
    {"WGetSoftwareVersion", [](QvxHandle h, FuzzedDataProvider &in) {
         // Selectors 5-15 fill the long text, the others the short one.
         const uint8_t selector = in.ConsumeIntegralInRange<uint8_t>(0, 16);
         // Selectors 0 to 4 and 16 lie on either side of the long range. This test has to follow
         // the library's own split, because a long buffer given to a short selector would hide a
         // write past the short size.
         const bool long_text = selector >= 5 && selector <= 15;
         fuzz::GuardedBuffer text(long_text ? QVX_LONG_VERSION_TEXT_SIZE : QVX_VERSION_TEXT_SIZE);
         WGetSoftwareVersion(h, selector, reinterpret_cast<char *>(text.data()));
     }},
    {"WGetHardwareVersion", [](QvxHandle h, FuzzedDataProvider &in) {
         // The selector may be any byte, known to the phone or not, while the buffer keeps one
         // size: no selector may bring a text longer than that.
         fuzz::GuardedBuffer text(QVX_VERSION_TEXT_SIZE);
         WGetHardwareVersion(h, in.ConsumeIntegral<uint8_t>(), reinterpret_cast<char *>(text.data()));
     }},
    {"WGetPciVersion", [](QvxHandle h, FuzzedDataProvider &in) {
         fuzz::GuardedBuffer text(QVX_PCI_TEXT_SIZE);
         WGetPciVersion(h, in.ConsumeIntegral<uint8_t>(), reinterpret_cast<char *>(text.data()));
     }},
    {"WReadIntSWVersionLabel", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer text(QVX_LABEL_TEXT_SIZE);
         WReadIntSWVersionLabel(h, reinterpret_cast<char *>(text.data()));
     }},
    {"WReadSWVersion", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer date(QVX_SW_DATE_TEXT_SIZE);
         WReadSWVersion(h, reinterpret_cast<char *>(date.data()));
     }},
    {"WReadD27XSWVersion", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer date(QVX_SW_DATE_TEXT_SIZE);
         WReadD27XSWVersion(h, reinterpret_cast<char *>(date.data()));
     }},
    {"WGetGoldVersion", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t value = 0;
         WGetGoldVersion(h, &value);
     }},
    {"WGetHardwareIdentification", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t value = 0;
         WGetHardwareIdentification(h, &value);
     }},
    {"WGetHardwareInfo", [](QvxHandle h, FuzzedDataProvider &in) {
         uint32_t value = 0;
         WGetHardwareInfo(h, in.ConsumeIntegral<uint8_t>(), &value);
     }},
    {"WGetHardwareData", [](QvxHandle h, FuzzedDataProvider &in) {
         uint32_t length = 0;
         fuzz::GuardedBuffer data(QVX_HARDWARE_DATA_SIZE);
         // The length is held to the buffer's size first, and && goes on to the pattern only if
         // that holds. A length equal to the size leaves nothing to compare and passes.
         if (WGetHardwareData(h, in.ConsumeIntegral<uint8_t>(), &length, data.data()))
             fuzz::require(length <= QVX_HARDWARE_DATA_SIZE && data.untouched_from(length),
                           "hardware data fills only the length it reports");
     }},
    {"WReadCameraID", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t value = 0;
         WReadCameraID(h, &value);
     }},
    {"WReadFMRadioID", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t value = 0;
         WReadFMRadioID(h, &value);
     }},
    {"WGetMobileInformation", [](QvxHandle h, FuzzedDataProvider &) {
         // No length comes back, so bytes that were filled cannot be told from those left alone;
         // this row catches writes past the end only.
         fuzz::GuardedBuffer info(QVX_MOBILE_INFO_SIZE);
         WGetMobileInformation(h, info.data());
     }},
    {"WGetD27XMobileInformation", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer info(QVX_MOBILE_INFO_SIZE);
         WGetD27XMobileInformation(h, info.data());
     }},
    {"WGet_HW_Properties", [](QvxHandle h, FuzzedDataProvider &in) {
         // The function wants a pointer to the selector, so the drawn byte needs a variable to
         // live in.
         uint8_t selector = in.ConsumeIntegral<uint8_t>();
         fuzz::GuardedBuffer out(QVX_HW_PROPERTIES_SIZE);
         WGet_HW_Properties(h, &selector, out.data());
     }},
    {"WGet_FFS_Info", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t same = 0;
         // Two allocations and not one of both sizes: in a shared one, too much written to stored
         // would land in current and go unseen.
         fuzz::GuardedBuffer stored(QVX_FFS_STORED_SIZE), current(QVX_FFS_CURRENT_SIZE);
         WGet_FFS_Info(h, &same, stored.data(), current.data());
     }},
    {"WReadBatteryID", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer battery(QVX_BATTERY_ID_SIZE);
         WReadBatteryID(h, battery.data());
     }},
    {"WGetIEList", [](QvxHandle h, FuzzedDataProvider &in) {
         // The capacity counts elements of two bytes, so 40 elements take 80 bytes. A capacity of
         // 0 gives an empty buffer, and then the call may not write to it at all.
         const uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(0, 40);
         fuzz::GuardedBuffer list(capacity * 2u);
         uint32_t count = 0;
         // The count is in elements and the pattern check in bytes, hence the factor: after 3
         // elements everything from byte 6 on must be untouched.
         if (WGetIEList(h, capacity, &count, reinterpret_cast<uint16_t *>(list.data())))
             fuzz::require(count <= capacity && list.untouched_from(count * 2u), "the element list stays in its capacity");
     }},
    {"WGetSingleIE", [](QvxHandle h, FuzzedDataProvider &in) {
         // The variable passed by pointer starts as the drawn number and not as 0, so the input
         // decides what the call finds there.
         uint16_t value = in.ConsumeIntegral<uint16_t>();
         WGetSingleIE(h, &value);
     }},
    {"WGetGprsBLERCounter", [](QvxHandle h, FuzzedDataProvider &) {
         uint16_t first = 0, second = 0;
         WGetGprsBLERCounter(h, &first, &second);
     }},
    {"WReadIMEI", [](QvxHandle h, FuzzedDataProvider &) {
         // WReadIMEI, WReadSerialNumber and WReadCustomerIMEI are all given QVX_IMEI_SIZE bytes.
         // If one of them ever promises another size, its row needs that size too.
         fuzz::GuardedBuffer imei(QVX_IMEI_SIZE);
         WReadIMEI(h, reinterpret_cast<char *>(imei.data()));
     }},
    {"WReadSerialNumber", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer imei(QVX_IMEI_SIZE);
         WReadSerialNumber(h, reinterpret_cast<char *>(imei.data()));
     }},
    {"WReadCustomerIMEI", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer imei(QVX_IMEI_SIZE);
         WReadCustomerIMEI(h, reinterpret_cast<char *>(imei.data()));
     }},
    {"WGetCustomerIMEIMode", [](QvxHandle h, FuzzedDataProvider &in) {
         uint8_t mode = in.ConsumeIntegral<uint8_t>();
         WGetCustomerIMEIMode(h, &mode);
     }},
    {"WReadIMSI", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer text(QVX_SIM_TEXT_SIZE);
         WReadIMSI(h, reinterpret_cast<char *>(text.data()));
     }},
    {"WReadSimCardId", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer text(QVX_SIM_TEXT_SIZE);
         WReadSimCardId(h, reinterpret_cast<char *>(text.data()));
     }},
    {"WGetNetworkState", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t state = 0;
         WGetNetworkState(h, &state);
     }},
    {"WGetChipCardState", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t state = 0;
         WGetChipCardState(h, &state);
     }},
    {"WGetExitCode", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t code = 0;
         fuzz::GuardedBuffer text(QVX_EXIT_TEXT_SIZE);
         WGetExitCode(h, &code, reinterpret_cast<char *>(text.data()));
     }},
    {"WGetExitCode_N83ff", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer record(QVX_EXIT_RECORD_SIZE);
         WGetExitCode_N83ff(h, record.data());
     }},
    {"WGetExitList_N83ff", [](QvxHandle h, FuzzedDataProvider &in) {
         const uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(0, 60);
         fuzz::GuardedBuffer list(capacity * QVX_EXIT_ENTRY_SIZE);
         uint32_t count = 0;
         // This call takes the list before its capacity and the count last, while WGetIEList wants
         // capacity and count before the list. An entry is QVX_EXIT_ENTRY_SIZE bytes, so the
         // pattern check starts at count times that.
         if (WGetExitList_N83ff(h, list.data(), capacity, &count))
             fuzz::require(count <= capacity && list.untouched_from(count * QVX_EXIT_ENTRY_SIZE),
                           "the exit list stays in its capacity");
     }},
    {"WReadFlashIDs", [](QvxHandle h, FuzzedDataProvider &) {
         // QVX_FLASH_ID_WORDS counts 16-bit words, hence the factor 2. Without it the buffer would
         // be half as long, and a correct call would be reported as a write past its end.
         fuzz::GuardedBuffer ids(QVX_FLASH_ID_WORDS * 2);
         WReadFlashIDs(h, reinterpret_cast<uint16_t *>(ids.data()));
     }},
    {"WGetFlashSerialNumber", [](QvxHandle h, FuzzedDataProvider &) {
         uint32_t number = 0;
         fuzz::GuardedBuffer bytes(QVX_FLASH_SERIAL_SIZE);
         WGetFlashSerialNumber(h, &number, bytes.data());
     }},
    {"WGetDallasSerialNumber", [](QvxHandle h, FuzzedDataProvider &) {
         fuzz::GuardedBuffer dallas(QVX_DALLAS_ID_SIZE);
         WGetDallasSerialNumber(h, dallas.data());
     }},
    {"WFreezeSecurityData", [](QvxHandle h, FuzzedDataProvider &) {
         // Here the array is what the call reads and not what it fills; it has exactly the
         // promised size, so reading too far leaves the array.
         const uint8_t data[QVX_FREEZE_DATA_SIZE] = {};
         uint32_t status = 0;
         WFreezeSecurityData(h, data, &status);
     }},
    {"WStartCall_Bln_Return", [](QvxHandle h, FuzzedDataProvider &) {
         uint8_t length = 0;
         fuzz::GuardedBuffer answer(QVX_CALL_ANSWER_SIZE);
         // The answer's length comes back in one byte but is not compared, so for this row only
         // the end of the allocation counts.
         WStartCall_Bln_Return(h, "112", &length, reinterpret_cast<char *>(answer.data()));
     }},
    {"WStartMoni_Bln_Return", [](QvxHandle h, FuzzedDataProvider &) {
         uint8_t length = 0, monitor_length = 0;
         fuzz::GuardedBuffer monitor(QVX_MONITOR_TEXT_SIZE), pin(QVX_CALL_ANSWER_SIZE);
         // Both lengths go in before both buffers, the monitor text first in each pair.
         WStartMoni_Bln_Return(h, &monitor_length, &length, reinterpret_cast<char *>(monitor.data()),
                               reinterpret_cast<char *>(pin.data()));
     }},
    // The functions of the other subsystems that take nothing but numbers (RF, UI tests,
    // links, the command twins), their arguments from the input.
    // ---- commands.h ----
    {"WClickBrennerKey", [](QvxHandle h, FuzzedDataProvider &in) {
         // The draws stand in the call itself, and C++ does not fix their order, so which argument
         // byte reaches which parameter depends on the compiler. A row that needs a fixed order
         // takes its values into locals first, as WPokeByte does.
         WClickBrennerKey(h, u8(in), u8(in), u8(in));
     }},
    {"WConfigurePowerSaving", [](QvxHandle h, FuzzedDataProvider &in) {
         WConfigurePowerSaving(h, u8(in));
     }},
    {"WControlBarom", [](QvxHandle h, FuzzedDataProvider &) { WControlBarom(h); }},
    {"WControlLightCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WControlLightCommand(h, u8(in), u8(in));
     }},
    {"WDisablePciSapi", [](QvxHandle h, FuzzedDataProvider &) { WDisablePciSapi(h); }},
    {"WDispType", [](QvxHandle h, FuzzedDataProvider &) { WDispType(h); }},
    {"WDispUpdate", [](QvxHandle h, FuzzedDataProvider &in) {
         // Four 16-bit numbers use eight argument bytes. If fewer are left, the missing ones come
         // out as 0 and the call is made all the same.
         WDispUpdate(h, u16(in), u16(in), u16(in), u16(in));
     }},
    {"WEnablePciSapi", [](QvxHandle h, FuzzedDataProvider &) { WEnablePciSapi(h); }},
    {"WEndShortCycleMeasure", [](QvxHandle h, FuzzedDataProvider &) { WEndShortCycleMeasure(h); }},
    {"WGenerateDispPattern", [](QvxHandle h, FuzzedDataProvider &in) {
         WGenerateDispPattern(h, u8(in));
     }},
    {"WGetBaromCalData", [](QvxHandle h, FuzzedDataProvider &) { WGetBaromCalData(h); }},
    {"WGetBaromData", [](QvxHandle h, FuzzedDataProvider &) { WGetBaromData(h); }},
    {"WGetBaromRawData", [](QvxHandle h, FuzzedDataProvider &) { WGetBaromRawData(h); }},
    {"WGetBaromStatus", [](QvxHandle h, FuzzedDataProvider &) { WGetBaromStatus(h); }},
    {"WGetDispBuffAdr", [](QvxHandle h, FuzzedDataProvider &) { WGetDispBuffAdr(h); }},
    {"WGetDispColorAdr", [](QvxHandle h, FuzzedDataProvider &) { WGetDispColorAdr(h); }},
    {"WGetGprsBLERCounterCommand", [](QvxHandle h, FuzzedDataProvider &) {
         // This form has no outputs, while WGetGprsBLERCounter fills two counters, so the row has
         // nothing to compare and only makes the call.
         WGetGprsBLERCounterCommand(h);
     }},
    {"WGetHardwareDat", [](QvxHandle h, FuzzedDataProvider &in) { WGetHardwareDat(h, u8(in)); }},
    {"WGetHardwareIdent", [](QvxHandle h, FuzzedDataProvider &) { WGetHardwareIdent(h); }},
    {"WGetHardwareInf", [](QvxHandle h, FuzzedDataProvider &in) { WGetHardwareInf(h, u8(in)); }},
    {"WGetIEListCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WGetIEListCommand(h, u16(in));
     }},
    {"WGetIQDriftValuesCommand", [](QvxHandle h, FuzzedDataProvider &) {
         WGetIQDriftValuesCommand(h);
     }},
    {"WGetIQMeanValuesCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WGetIQMeanValuesCommand(h, u8(in));
     }},
    {"WGetL1Trace", [](QvxHandle h, FuzzedDataProvider &) { WGetL1Trace(h); }},
    {"WGetMobileMode", [](QvxHandle h, FuzzedDataProvider &) { WGetMobileMode(h); }},
    {"WGetNormalModeRXLevelCommand", [](QvxHandle h, FuzzedDataProvider &) {
         WGetNormalModeRXLevelCommand(h);
     }},
    {"WGetPciInf", [](QvxHandle h, FuzzedDataProvider &in) { WGetPciInf(h, u8(in)); }},
    {"WGetPowerValuesCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WGetPowerValuesCommand(h, u8(in));
     }},
    {"WGetPseudoRegAddress", [](QvxHandle h, FuzzedDataProvider &) { WGetPseudoRegAddress(h); }},
    {"WGetSMIQValuesCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WGetSMIQValuesCommand(h, u8(in));
     }},
    {"WGetSingleIECommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WGetSingleIECommand(h, u16(in));
     }},
    {"WPing", [](QvxHandle h, FuzzedDataProvider &) { WPing(h); }},
    {"WReadAfcNewCommand", [](QvxHandle h, FuzzedDataProvider &) { WReadAfcNewCommand(h); }},
    {"WReadPowerAsicProjectCommand", [](QvxHandle h, FuzzedDataProvider &) {
         WReadPowerAsicProjectCommand(h);
     }},
    {"WReadSensors", [](QvxHandle h, FuzzedDataProvider &) { WReadSensors(h); }},
    {"WRedirectDisp", [](QvxHandle h, FuzzedDataProvider &) { WRedirectDisp(h); }},
    {"WResetGprsBLERCounterCommand", [](QvxHandle h, FuzzedDataProvider &) {
         WResetGprsBLERCounterCommand(h);
     }},
    {"WRestoreDisp", [](QvxHandle h, FuzzedDataProvider &) { WRestoreDisp(h); }},
    {"WSendCpuSpeedCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WSendCpuSpeedCommand(h, u8(in));
     }},
    {"WSendKillMobile", [](QvxHandle h, FuzzedDataProvider &) { WSendKillMobile(h); }},
    {"WSendTestVibra", [](QvxHandle h, FuzzedDataProvider &in) { WSendTestVibra(h, u8(in)); }},
    {"WSetActiveDisp", [](QvxHandle h, FuzzedDataProvider &in) { WSetActiveDisp(h, u8(in)); }},
    {"WSetAfcNewCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetAfcNewCommand(h, u16(in));
     }},
    {"WSetContrast", [](QvxHandle h, FuzzedDataProvider &in) { WSetContrast(h, u8(in)); }},
    {"WSetEnvTemp", [](QvxHandle h, FuzzedDataProvider &in) { WSetEnvTemp(h, u16(in)); }},
    {"WSetKeyValueRampCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetKeyValueRampCommand(h, u16(in));
     }},
    {"WSetMonBandWithChannelCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         // Five argument bytes, for one 16-bit and three 8-bit numbers;
         // WSetRxTxBandWithChannelCommand takes the same list.
         WSetMonBandWithChannelCommand(h, u8(in), u16(in), u8(in), u8(in));
     }},
    {"WSetMonChannelCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetMonChannelCommand(h, u16(in), u8(in));
     }},
    {"WSetPaCompCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetPaCompCommand(h, u8(in));
     }},
    {"WSetPowerManagementCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetPowerManagementCommand(h, u8(in), u16(in));
     }},
    {"WSetPowerModeCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetPowerModeCommand(h, u8(in));
     }},
    {"WSetRampBidCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetRampBidCommand(h, u32(in));
     }},
    {"WSetRxTxBandWithChannelCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetRxTxBandWithChannelCommand(h, u8(in), u16(in), u8(in), u8(in));
     }},
    {"WSetRxTxChannelCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetRxTxChannelCommand(h, u16(in), u8(in));
     }},
    {"WSetTXPWMCommand", [](QvxHandle h, FuzzedDataProvider &in) { WSetTXPWMCommand(h, u8(in)); }},
    {"WSetTimingScenarioCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetTimingScenarioCommand(h, u32(in));
     }},
    {"WSetTxProgrammingWordCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetTxProgrammingWordCommand(h, u16(in));
     }},
    {"WSetV28RampBidCommand1", [](QvxHandle h, FuzzedDataProvider &in) {
         // Three single bytes, a 16-bit and a 32-bit number make nine argument bytes;
         // WSetV28RampBidCommand2 needs only four.
         WSetV28RampBidCommand1(h, u8(in), u8(in), u8(in), u16(in), u32(in));
     }},
    {"WSetV28RampBidCommand2", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetV28RampBidCommand2(h, u8(in), u8(in), u16(in));
     }},
    {"WSetVelaTXPWMCommand", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetVelaTXPWMCommand(h, u16(in), u8(in));
     }},
    {"WStartShortCycleMeasure", [](QvxHandle h, FuzzedDataProvider &) {
         WStartShortCycleMeasure(h);
     }},
    {"WSwitchMobileOff", [](QvxHandle h, FuzzedDataProvider &) { WSwitchMobileOff(h); }},
    {"WSwitchOffDisp", [](QvxHandle h, FuzzedDataProvider &) { WSwitchOffDisp(h); }},
    // ---- dsp_sensors.h ----
    {"WSimulateEnvTemp", [](QvxHandle h, FuzzedDataProvider &in) { WSimulateEnvTemp(h, i32(in)); }},
    {"WTestTemp25", [](QvxHandle h, FuzzedDataProvider &) { WTestTemp25(h); }},
    {"WWriteZ9LightSensorDataToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteZ9LightSensorDataToEELite(h, u16(in), u16(in));
     }},
    // ---- info.h ----
    {"WDeleteExitCode", [](QvxHandle h, FuzzedDataProvider &) { WDeleteExitCode(h); }},
    {"WDeleteExitList_N83ff", [](QvxHandle h, FuzzedDataProvider &) { WDeleteExitList_N83ff(h); }},
    {"WInitIMEI", [](QvxHandle h, FuzzedDataProvider &) { WInitIMEI(h); }},
    {"WResetGprsBLERCounter", [](QvxHandle h, FuzzedDataProvider &) { WResetGprsBLERCounter(h); }},
    {"WSimulateChipCard", [](QvxHandle h, FuzzedDataProvider &) { WSimulateChipCard(h); }},
    // ---- links.h ----
    {"WAcceptConnection", [](QvxHandle h, FuzzedDataProvider &) { WAcceptConnection(h); }},
    {"WActivateBluetoothMapper", [](QvxHandle h, FuzzedDataProvider &) {
         WActivateBluetoothMapper(h);
     }},
    {"WBlueToothContinuousWaveApp", [](QvxHandle h, FuzzedDataProvider &in) {
         WBlueToothContinuousWaveApp(h, u8(in));
     }},
    {"WBlueToothDUTMode", [](QvxHandle h, FuzzedDataProvider &) { WBlueToothDUTMode(h); }},
    {"WCallToTester", [](QvxHandle h, FuzzedDataProvider &in) { WCallToTester(h, u16(in)); }},
    {"WContinuousWave", [](QvxHandle h, FuzzedDataProvider &in) { WContinuousWave(h, u8(in)); }},
    {"WCopyBtDataFromBtDeviceToEelite", [](QvxHandle h, FuzzedDataProvider &) {
         WCopyBtDataFromBtDeviceToEelite(h);
     }},
    {"WCopyBtDataFromEeliteToBtDevice", [](QvxHandle h, FuzzedDataProvider &) {
         // The driver loads factory contents before the first row, so the copy starts from a
         // filled store, unless a row called earlier in the same input has changed it.
         WCopyBtDataFromEeliteToBtDevice(h);
     }},
    {"WEnableDebugEvents", [](QvxHandle h, FuzzedDataProvider &in) {
         // A row without argument bytes passes -2147483648 here and not 0, because i32 falls back
         // to the minimum.
         WEnableDebugEvents(h, i32(in));
     }},
    {"WEnableTestMode", [](QvxHandle h, FuzzedDataProvider &) { WEnableTestMode(h); }},
    {"WInitDevice", [](QvxHandle h, FuzzedDataProvider &) { WInitDevice(h); }},
    {"WInitIrDA", [](QvxHandle h, FuzzedDataProvider &) { WInitIrDA(h); }},
    {"WReadDataFromBtDevice", [](QvxHandle h, FuzzedDataProvider &) { WReadDataFromBtDevice(h); }},
    {"WSendDefaultBDData", [](QvxHandle h, FuzzedDataProvider &) { WSendDefaultBDData(h); }},
    {"WSetBtPowerLine", [](QvxHandle h, FuzzedDataProvider &in) { WSetBtPowerLine(h, i32(in)); }},
    {"WSetBtToLowPowerMode", [](QvxHandle h, FuzzedDataProvider &) { WSetBtToLowPowerMode(h); }},
    {"WSetManufactureMode", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetManufactureMode(h, i32(in));
     }},
    {"WSwitchBlueTooth", [](QvxHandle h, FuzzedDataProvider &in) { WSwitchBlueTooth(h, i32(in)); }},
    {"WTrimSingleChannel", [](QvxHandle h, FuzzedDataProvider &in) {
         WTrimSingleChannel(h, u8(in), u8(in));
     }},
    {"WWriteMobileInternalDataToBtDevice", [](QvxHandle h, FuzzedDataProvider &) {
         WWriteMobileInternalDataToBtDevice(h);
     }},
    {"WWriteScanEnable", [](QvxHandle h, FuzzedDataProvider &in) { WWriteScanEnable(h, u8(in)); }},
    // ---- peripherals.h ----
    {"WCameraSetParametersGeneric", [](QvxHandle h, FuzzedDataProvider &in) {
         // Six 32-bit numbers take 24 argument bytes. The input's count byte can announce up to
         // 255, so even four such calls, 96 bytes in all, can be fully supplied.
         WCameraSetParametersGeneric(h, u32(in), u32(in), u32(in), u32(in), u32(in), u32(in));
     }},
    {"WFMRadioWriteReg", [](QvxHandle h, FuzzedDataProvider &in) {
         WFMRadioWriteReg(h, i32(in), u32(in));
     }},
    // ---- rf.h ----
    {"WCorrectV28PrechargeBlock", [](QvxHandle h, FuzzedDataProvider &) {
         WCorrectV28PrechargeBlock(h);
     }},
    {"WResetBCCHInfo", [](QvxHandle h, FuzzedDataProvider &) { WResetBCCHInfo(h); }},
    {"WSetAFC", [](QvxHandle h, FuzzedDataProvider &in) { WSetAFC(h, u16(in)); }},
    {"WSetAfcNew", [](QvxHandle h, FuzzedDataProvider &in) { WSetAfcNew(h, u16(in)); }},
    {"WSetBCCHInfo", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetBCCHInfo(h, u32(in), u16(in));
     }},
    {"WSetBandWithChannel", [](QvxHandle h, FuzzedDataProvider &in) {
         // Four signed 32-bit numbers and a 16-bit one take 18 argument bytes. The signed ones
         // count from the minimum, so small values such as 0 or 1 need 0x80 as their last byte.
         WSetBandWithChannel(h, i32(in), u16(in), i32(in), i32(in), i32(in));
     }},
    {"WSetChannelHitachi", [](QvxHandle h, FuzzedDataProvider &in) {
         // This row and the four channel rows after it, up to WSetChannelSmartiPlus, take the same
         // list of two u32, a u16 and an i32. The same 14 argument bytes therefore fit all five.
         WSetChannelHitachi(h, u32(in), u32(in), u16(in), i32(in));
     }},
    {"WSetChannelHitachiIV", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetChannelHitachiIV(h, u32(in), u32(in), u16(in), i32(in));
     }},
    {"WSetChannelHitachiIVPlus", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetChannelHitachiIVPlus(h, u32(in), u32(in), u16(in), i32(in));
     }},
    {"WSetChannelSmarti", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetChannelSmarti(h, u32(in), u32(in), u16(in), i32(in));
     }},
    {"WSetChannelSmartiPlus", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetChannelSmartiPlus(h, u32(in), u32(in), u16(in), i32(in));
     }},
    {"WSetConexantVCXOCapA", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetConexantVCXOCapA(h, u8(in));
     }},
    {"WSetIPCoefficientsConexant", [](QvxHandle h, FuzzedDataProvider &in) {
         // With no argument bytes left all four numbers are -128, so a bare call tries the lower
         // extreme and not zeros.
         WSetIPCoefficientsConexant(h, i8(in), i8(in), i8(in), i8(in));
     }},
    {"WSetIPCoefficientsXJ3x", [](QvxHandle h, FuzzedDataProvider &in) {
         // Eight signed bytes, the same list that WWriteIPCoefficientsXJ3xToEELite takes, so one
         // set of arguments serves both.
         WSetIPCoefficientsXJ3x(h, i8(in), i8(in), i8(in), i8(in), i8(in), i8(in), i8(in), i8(in));
     }},
    {"WSetIPCorrectionConexant", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetIPCorrectionConexant(h, u8(in));
     }},
    {"WSetKeyValueRamp", [](QvxHandle h, FuzzedDataProvider &in) { WSetKeyValueRamp(h, u16(in)); }},
    {"WSetPaComp", [](QvxHandle h, FuzzedDataProvider &in) { WSetPaComp(h, u8(in)); }},
    {"WSetR62GSMRamp", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetR62GSMRamp(h, i32(in), i32(in), i32(in), u16(in));
     }},
    {"WSetR62PCNRamp", [](QvxHandle h, FuzzedDataProvider &in) {
         // Takes the same 14 argument bytes as WSetR62GSMRamp: three i32 and a u16.
         WSetR62PCNRamp(h, i32(in), i32(in), i32(in), u16(in));
     }},
    {"WSetRXTXTiming", [](QvxHandle h, FuzzedDataProvider &in) { WSetRXTXTiming(h, i32(in)); }},
    {"WSetTXPWM", [](QvxHandle h, FuzzedDataProvider &in) { WSetTXPWM(h, u8(in)); }},
    {"WSetTxProgrammingWord", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetTxProgrammingWord(h, u16(in));
     }},
    {"WSetVelaTXPWM", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetVelaTXPWM(h, u16(in), u8(in));
     }},
    {"WSetXJ27PreChargeRampValue", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetXJ27PreChargeRampValue(h, u8(in));
     }},
    {"WWriteD27XIQOffsetAmplToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteD27XIQOffsetAmplToEELite(h, u16(in), u16(in), u8(in), u8(in));
     }},
    {"WWriteG74HingeTXPWMConstToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteG74HingeTXPWMConstToEELite(h, u8(in));
     }},
    {"WWriteG74IQOffsetAmplToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteG74IQOffsetAmplToEELite(h, u16(in), u16(in), u16(in), u16(in), u8(in), u8(in));
     }},
    {"WWriteG74TXPWMBlockV2Cond", [](QvxHandle h, FuzzedDataProvider &) {
         WWriteG74TXPWMBlockV2Cond(h);
     }},
    {"WWriteG74TXPWMRefsToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteG74TXPWMRefsToEELite(h, u16(in), u16(in));
     }},
    {"WWriteG74TXPWMToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteG74TXPWMToEELite(h, u8(in), u8(in));
     }},
    {"WWriteIPCoefficientsConexantToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteIPCoefficientsConexantToEELite(h, i8(in), i8(in), i8(in), i8(in));
     }},
    {"WWriteIPCoefficientsXJ3xToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteIPCoefficientsXJ3xToEELite(h, i8(in), i8(in), i8(in), i8(in), i8(in), i8(in),
                                          i8(in), i8(in));
     }},
    {"WWriteIQOffsetAmplToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteIQOffsetAmplToEELite(h, u16(in), u16(in), u16(in), u16(in), u8(in), u8(in));
     }},
    {"WWriteJ68TXPWMConstToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteJ68TXPWMConstToEELite(h, u8(in));
     }},
    {"WWriteN83IQOffsetAmplToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         // Six 16-bit and two 8-bit numbers, 14 argument bytes. The G74, XJ37 and plain IQ rows
         // have four 16-bit ones and D27X has two; the row that reads the N83 values back lists
         // the same eight as outputs.
         WWriteN83IQOffsetAmplToEELite(h, u16(in), u16(in), u16(in), u16(in), u16(in), u16(in),
                                       u8(in), u8(in));
     }},
    {"WWriteN83TXPWMRefsToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteN83TXPWMRefsToEELite(h, u16(in), u16(in));
     }},
    {"WWriteN83TXPWMToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteN83TXPWMToEELite(h, u8(in), u8(in), u8(in));
     }},
    {"WWriteR62RampToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         // Four i32 and a u16 take 18 argument bytes, one i32 more than the rows that set a ramp,
         // so bytes made for those do not fit here.
         WWriteR62RampToEELite(h, i32(in), i32(in), i32(in), i32(in), u16(in));
     }},
    {"WWriteTXPWMToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteTXPWMToEELite(h, u8(in), u8(in));
     }},
    {"WWriteVelaTXPWMToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         // The i32 here has its match in WReadVelaTXPWMFromEELite, which also takes an i32 and
         // gives a uint16_t back.
         WWriteVelaTXPWMToEELite(h, i32(in), u16(in));
     }},
    {"WWriteXJ37IQOffsetAmplToEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteXJ37IQOffsetAmplToEELite(h, u16(in), u16(in), u16(in), u16(in), u8(in), u8(in));
     }},
    // ---- ui_tests.h ----
    {"WActivateNFControl", [](QvxHandle h, FuzzedDataProvider &) { WActivateNFControl(h); }},
    {"WActivateNFDebugger", [](QvxHandle h, FuzzedDataProvider &) { WActivateNFDebugger(h); }},
    {"WAudiMeasurement", [](QvxHandle h, FuzzedDataProvider &in) {
         WAudiMeasurement(h, u32(in), u32(in), u32(in), u32(in));
     }},
    {"WAudoMeasurement", [](QvxHandle h, FuzzedDataProvider &in) {
         // Uses 16 argument bytes like WAudiMeasurement, but splits them into three 32-bit and two
         // 16-bit numbers where that one has four of 32 bits.
         WAudoMeasurement(h, u32(in), u32(in), u32(in), u16(in), u16(in));
     }},
    {"WClickABrennerKey", [](QvxHandle h, FuzzedDataProvider &in) {
         WClickABrennerKey(h, u8(in), u8(in), u8(in));
     }},
    {"WControlLight", [](QvxHandle h, FuzzedDataProvider &in) {
         WControlLight(h, u8(in), u8(in));
     }},
    {"WDeactivateNFControl", [](QvxHandle h, FuzzedDataProvider &) { WDeactivateNFControl(h); }},
    {"WDeleteVoiceMemoOnRestart", [](QvxHandle h, FuzzedDataProvider &) {
         WDeleteVoiceMemoOnRestart(h);
     }},
    {"WDisplayState", [](QvxHandle h, FuzzedDataProvider &in) { WDisplayState(h, u8(in)); }},
    {"WGenerateDisplayPattern", [](QvxHandle h, FuzzedDataProvider &in) {
         WGenerateDisplayPattern(h, u8(in));
     }},
    {"WGetAudioGaimShadowCommand", [](QvxHandle h, FuzzedDataProvider &) {
         // Takes no output; WGetAudioGaimShadow, among the rows with pointers, is the form that
         // fills a uint16_t.
         WGetAudioGaimShadowCommand(h);
     }},
    {"WLightOff", [](QvxHandle h, FuzzedDataProvider &) { WLightOff(h); }},
    {"WPlayTone", [](QvxHandle h, FuzzedDataProvider &in) {
         // Five argument bytes, the same list as WToneOn. WPlayTone_OV and WToneOV form a like
         // pair with three.
         WPlayTone(h, u16(in), u16(in), u8(in));
     }},
    {"WPlayTone_OV", [](QvxHandle h, FuzzedDataProvider &in) { WPlayTone_OV(h, u16(in), u8(in)); }},
    {"WPressKey", [](QvxHandle h, FuzzedDataProvider &in) { WPressKey(h, u8(in)); }},
    {"WReconfigureNFControl", [](QvxHandle h, FuzzedDataProvider &in) {
         WReconfigureNFControl(h, u8(in), u8(in), u8(in));
     }},
    {"WRedirectDisplay", [](QvxHandle h, FuzzedDataProvider &) { WRedirectDisplay(h); }},
    {"WRedirectKey", [](QvxHandle h, FuzzedDataProvider &) { WRedirectKey(h); }},
    {"WRedirectKeypad", [](QvxHandle h, FuzzedDataProvider &) { WRedirectKeypad(h); }},
    {"WRestoreDisplay", [](QvxHandle h, FuzzedDataProvider &) { WRestoreDisplay(h); }},
    {"WRestoreKey", [](QvxHandle h, FuzzedDataProvider &) { WRestoreKey(h); }},
    {"WRestoreKeypad", [](QvxHandle h, FuzzedDataProvider &) { WRestoreKeypad(h); }},
    {"WSetActiveDisplay", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetActiveDisplay(h, u8(in));
     }},
    {"WSetAudioLoop", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetAudioLoop(h, u32(in), u32(in), u32(in));
     }},
    {"WSetDisplayContrast", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetDisplayContrast(h, u8(in));
     }},
    {"WSetLight", [](QvxHandle h, FuzzedDataProvider &in) { WSetLight(h, u8(in)); }},
    {"WSetNFScaling", [](QvxHandle h, FuzzedDataProvider &in) {
         WSetNFScaling(h, u16(in), u16(in));
     }},
    {"WSpeechOff", [](QvxHandle h, FuzzedDataProvider &) { WSpeechOff(h); }},
    {"WStartNFControl", [](QvxHandle h, FuzzedDataProvider &) { WStartNFControl(h); }},
    {"WStartScanKeypadZ9", [](QvxHandle h, FuzzedDataProvider &) { WStartScanKeypadZ9(h); }},
    {"WStopNFControl", [](QvxHandle h, FuzzedDataProvider &) { WStopNFControl(h); }},
    {"WStopTone", [](QvxHandle h, FuzzedDataProvider &) { WStopTone(h); }},
    {"WStoreAppIllumination", [](QvxHandle h, FuzzedDataProvider &in) {
         WStoreAppIllumination(h, u16(in));
     }},
    {"WSwitchOffDisplay", [](QvxHandle h, FuzzedDataProvider &) { WSwitchOffDisplay(h); }},
    {"WTestD27VibraCall", [](QvxHandle h, FuzzedDataProvider &in) {
         // The vibra parameter is signed for D27 and V28 and unsigned for G74, N83 and R62. The
         // difference shows when the arguments run out: the signed rows pass -2147483648, the
         // unsigned ones 0.
         WTestD27VibraCall(h, i32(in));
     }},
    {"WTestG74VibraCall", [](QvxHandle h, FuzzedDataProvider &in) {
         WTestG74VibraCall(h, u32(in));
     }},
    {"WTestN83VibraCall", [](QvxHandle h, FuzzedDataProvider &in) {
         WTestN83VibraCall(h, u32(in));
     }},
    {"WTestR62VibraCall", [](QvxHandle h, FuzzedDataProvider &in) {
         WTestR62VibraCall(h, u32(in));
     }},
    {"WTestV28VibraCall", [](QvxHandle h, FuzzedDataProvider &in) {
         WTestV28VibraCall(h, i32(in));
     }},
    {"WTestV28VibraCallPWM", [](QvxHandle h, FuzzedDataProvider &in) {
         WTestV28VibraCallPWM(h, i32(in));
     }},
    {"WTestXJ27ChargePin", [](QvxHandle h, FuzzedDataProvider &in) {
         WTestXJ27ChargePin(h, i32(in));
     }},
    {"WToneOV", [](QvxHandle h, FuzzedDataProvider &in) { WToneOV(h, u16(in), u8(in)); }},
    {"WToneOff", [](QvxHandle h, FuzzedDataProvider &) { WToneOff(h); }},
    {"WToneOn", [](QvxHandle h, FuzzedDataProvider &in) { WToneOn(h, u16(in), u16(in), u8(in)); }},
    {"WWriteD27DisplayPattern", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteD27DisplayPattern(h, u32(in));
     }},
    {"WWriteD27XIsVibraAssembledToEElite", [](QvxHandle h, FuzzedDataProvider &in) {
         // The number is not cut down to 0 or 1, so the call also gets values that are neither.
         WWriteD27XIsVibraAssembledToEElite(h, u32(in));
     }},
    {"WWriteDisplayContrastToEEFull", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteDisplayContrastToEEFull(h, u8(in));
     }},
    {"WWriteDisplayPattern", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteDisplayPattern(h, u32(in), u32(in));
     }},
    {"WWriteE19DisplayPattern", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteE19DisplayPattern(h, u32(in));
     }},
    {"WWriteF19DisplayPattern", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteF19DisplayPattern(h, u32(in));
     }},
    {"WWriteGenericDisplayPattern", [](QvxHandle h, FuzzedDataProvider &in) {
         // Eight argument bytes like WWriteDisplayPattern, but the second half is two 16-bit
         // numbers.
         WWriteGenericDisplayPattern(h, u32(in), u16(in), u16(in));
     }},
    {"WWriteVRefForDisplayContrastToEefull", [](QvxHandle h, FuzzedDataProvider &in) {
         WWriteVRefForDisplayContrastToEefull(h, u16(in));
     }},
    // Those that fill single values through pointers, each value on the heap on its own.
    {"WAmcGetAnalogDataValue", [](QvxHandle h, FuzzedDataProvider &in) {
         // Nothing is compared after the call, since this phone may bring any value; what the row
         // tests is that the write keeps to the width of the output.
         Out<uint32_t> out_result;
         WAmcGetAnalogDataValue(h, u8(in), u8(in), out_result.get());
     }},
    {"WAmcGetRawSampleValue", [](QvxHandle h, FuzzedDataProvider &in) {
         Out<uint32_t> out_result;
         WAmcGetRawSampleValue(h, u8(in), u8(in), out_result.get());
     }},
    {"WBlueToothTest", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint32_t> out_result;
         WBlueToothTest(h, out_result.get());
     }},
    {"WCameraGetStatusGeneric", [](QvxHandle h, FuzzedDataProvider &in) {
         // The type given to Out sets both the pointer's type and the size of the allocation, so a
         // narrow output cannot be given a larger buffer by mistake.
         Out<uint32_t> out_status;
         Out<uint16_t> out_value;
         WCameraGetStatusGeneric(h, u32(in), out_status.get(), out_value.get());
     }},
    {"WCameraTakePicture", [](QvxHandle h, FuzzedDataProvider &in) {
         // Only a size comes back and not the picture, so the row needs no picture buffer however
         // large a size the phone claims.
         Out<uint32_t> out_size;
         WCameraTakePicture(h, u32(in), out_size.get());
     }},
    {"WCameraTakePictureGeneric", [](QvxHandle h, FuzzedDataProvider &in) {
         Out<uint32_t> out_size;
         WCameraTakePictureGeneric(h, u32(in), u32(in), out_size.get());
     }},
    {"WCameraTest", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint32_t> out_result;
         WCameraTest(h, out_result.get());
     }},
    {"WCheckN83KoiShortCircuit", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_shorted;
         WCheckN83KoiShortCircuit(h, out_shorted.get());
     }},
    {"WDisplayRWTest", [](QvxHandle h, FuzzedDataProvider &in) {
         Out<uint32_t> out_result;
         WDisplayRWTest(h, u32(in), out_result.get());
     }},
    {"WFMRadioReadReg", [](QvxHandle h, FuzzedDataProvider &) {
         // Two outputs of four bytes and one of a single byte. Had they been fields of one struct,
         // a level written as 16 bits could vanish in its padding.
         Out<uint32_t> out_band;
         Out<uint32_t> out_flag;
         Out<uint8_t> out_level;
         WFMRadioReadReg(h, out_band.get(), out_flag.get(), out_level.get());
     }},
    {"WFMRadioTest", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint32_t> out_result;
         WFMRadioTest(h, out_result.get());
     }},
    {"WGetAudioGaimShadow", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_value;
         WGetAudioGaimShadow(h, out_value.get());
     }},
    {"WGetBatteryPinStatus", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint32_t> out_status;
         WGetBatteryPinStatus(h, out_status.get());
     }},
    {"WGetBdDataAddress", [](QvxHandle h, FuzzedDataProvider &) {
         // The address is whatever the phone's answer brings; the row lets it go and reads no
         // memory through it.
         Out<uint32_t> out_address;
         WGetBdDataAddress(h, out_address.get());
     }},
    {"WGetCameraInfo", [](QvxHandle h, FuzzedDataProvider &in) {
         Out<uint32_t> out_value;
         WGetCameraInfo(h, u32(in), u8(in), out_value.get());
     }},
    {"WGetDisplay", [](QvxHandle h, FuzzedDataProvider &) {
         // Four single bytes, each allocated alone. A call that stored all four as one 32-bit word
         // through the first pointer would leave that allocation at its second byte.
         Out<uint8_t> out_a;
         Out<uint8_t> out_b;
         Out<uint8_t> out_c;
         Out<uint8_t> out_d;
         WGetDisplay(h, out_a.get(), out_b.get(), out_c.get(), out_d.get());
     }},
    {"WGetDisplayBufferAddress", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint32_t> out_address;
         WGetDisplayBufferAddress(h, out_address.get());
     }},
    {"WGetIQMeanValues", [](QvxHandle h, FuzzedDataProvider &in) {
         // Draws the same single byte as WGetIQMeanValuesCommand, the form without outputs.
         Out<uint16_t> out_i;
         Out<uint16_t> out_q;
         WGetIQMeanValues(h, u8(in), out_i.get(), out_q.get());
     }},
    {"WGetMMCStatus", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint32_t> out_result;
         WGetMMCStatus(h, out_result.get());
     }},
    {"WGetNormalModeRXLevel", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_level;
         WGetNormalModeRXLevel(h, out_level.get());
     }},
    {"WGetR62DisplayType", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint8_t> out_type;
         WGetR62DisplayType(h, out_type.get());
     }},
    {"WGetRampConditions", [](QvxHandle h, FuzzedDataProvider &in) {
         Out<uint8_t> out_condition;
         WGetRampConditions(h, u8(in), u8(in), out_condition.get());
     }},
    {"WGetRampNumber", [](QvxHandle h, FuzzedDataProvider &in) {
         // Five single bytes go in and a 16-bit number comes out, while WGetRampConditions fills
         // only one byte.
         Out<uint16_t> out_number;
         WGetRampNumber(h, u8(in), u8(in), u8(in), u8(in), u8(in), out_number.get());
     }},
    {"WIsD27VibraAssembled", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint32_t> out_state;
         WIsD27VibraAssembled(h, out_state.get());
     }},
    {"WReadAFC", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_value;
         WReadAFC(h, out_value.get());
     }},
    {"WReadAfcNew", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_value;
         WReadAfcNew(h, out_value.get());
     }},
    {"WReadBlueToothID", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint32_t> out_id;
         WReadBlueToothID(h, out_id.get());
     }},
    {"WReadD27XIQOffsetAmplFromEELite", [](QvxHandle h, FuzzedDataProvider &) {
         // The order has to be that of the function's parameters. Swapping two outputs of
         // different width would not compile, but swapping the two offsets would go unnoticed.
         Out<uint16_t> out_offset1;
         Out<uint16_t> out_offset2;
         Out<uint8_t> out_ampl1;
         Out<uint8_t> out_ampl2;
         WReadD27XIQOffsetAmplFromEELite(h, out_offset1.get(), out_offset2.get(), out_ampl1.get(),
                                         out_ampl2.get());
     }},
    {"WReadD27XIsVibraAssembledFromEElite", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint32_t> out_state;
         WReadD27XIsVibraAssembledFromEElite(h, out_state.get());
     }},
    {"WReadDisplayContrastValue", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint8_t> out_value;
         WReadDisplayContrastValue(h, out_value.get());
     }},
    {"WReadG74IQOffsetAmplFromEELite", [](QvxHandle h, FuzzedDataProvider &) {
         // All six objects are freed when the row returns. If the library kept one of these
         // pointers and wrote through it later, AddressSanitizer would report a use after free.
         Out<uint16_t> out_offset1;
         Out<uint16_t> out_offset2;
         Out<uint16_t> out_offset3;
         Out<uint16_t> out_offset4;
         Out<uint8_t> out_ampl1;
         Out<uint8_t> out_ampl2;
         WReadG74IQOffsetAmplFromEELite(h, out_offset1.get(), out_offset2.get(), out_offset3.get(),
                                        out_offset4.get(), out_ampl1.get(), out_ampl2.get());
     }},
    {"WReadG74TXPWMFromEELite", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint8_t> out_a;
         Out<uint8_t> out_b;
         WReadG74TXPWMFromEELite(h, out_a.get(), out_b.get());
     }},
    {"WReadG74TXPWMRefsFromEELite", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_ref1;
         Out<uint16_t> out_ref2;
         WReadG74TXPWMRefsFromEELite(h, out_ref1.get(), out_ref2.get());
     }},
    {"WReadIQOffsetAmplFromEELite", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_offset1;
         Out<uint16_t> out_offset2;
         Out<uint16_t> out_offset3;
         Out<uint16_t> out_offset4;
         Out<uint8_t> out_ampl1;
         Out<uint8_t> out_ampl2;
         WReadIQOffsetAmplFromEELite(h, out_offset1.get(), out_offset2.get(), out_offset3.get(),
                                     out_offset4.get(), out_ampl1.get(), out_ampl2.get());
     }},
    {"WReadN83IQOffsetAmplFromEELite", [](QvxHandle h, FuzzedDataProvider &) {
         // A call that fails may have filled some of the eight outputs and not others; the row
         // makes no claim about that, as it drops the result and compares nothing.
         Out<uint16_t> out_offset1;
         Out<uint16_t> out_offset2;
         Out<uint16_t> out_offset3;
         Out<uint16_t> out_offset4;
         Out<uint16_t> out_offset5;
         Out<uint16_t> out_offset6;
         Out<uint8_t> out_ampl1;
         Out<uint8_t> out_ampl2;
         WReadN83IQOffsetAmplFromEELite(h, out_offset1.get(), out_offset2.get(), out_offset3.get(),
                                        out_offset4.get(), out_offset5.get(), out_offset6.get(),
                                        out_ampl1.get(), out_ampl2.get());
     }},
    {"WReadN83TXPWMFromEELite", [](QvxHandle h, FuzzedDataProvider &) {
         // Three single bytes, as many as WWriteN83TXPWMToEELite stores; the G74 rows have two in
         // both directions.
         Out<uint8_t> out_p1;
         Out<uint8_t> out_p2;
         Out<uint8_t> out_p3;
         WReadN83TXPWMFromEELite(h, out_p1.get(), out_p2.get(), out_p3.get());
     }},
    {"WReadN83TXPWMRefsFromEELite", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_ref1;
         Out<uint16_t> out_ref2;
         WReadN83TXPWMRefsFromEELite(h, out_ref1.get(), out_ref2.get());
     }},
    {"WReadTXPWMFromEELite", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint8_t> out_a;
         Out<uint8_t> out_b;
         WReadTXPWMFromEELite(h, out_a.get(), out_b.get());
     }},
    {"WReadVelaTXPWMFromEELite", [](QvxHandle h, FuzzedDataProvider &in) {
         Out<uint16_t> out_value;
         WReadVelaTXPWMFromEELite(h, i32(in), out_value.get());
     }},
    {"WReadWriteMMCTest", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint32_t> out_result;
         WReadWriteMMCTest(h, out_result.get());
     }},
    {"WReadXJ27PreChargeRampValue", [](QvxHandle h, FuzzedDataProvider &) {
         // Three bytes come back, although WSetXJ27PreChargeRampValue takes only one.
         Out<uint8_t> out_out1;
         Out<uint8_t> out_out2;
         Out<uint8_t> out_out3;
         WReadXJ27PreChargeRampValue(h, out_out1.get(), out_out2.get(), out_out3.get());
     }},
    {"WReadXJ37IQOffsetAmplFromEELite", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_offset1;
         Out<uint16_t> out_offset2;
         Out<uint16_t> out_offset3;
         Out<uint16_t> out_offset4;
         Out<uint8_t> out_ampl1;
         Out<uint8_t> out_ampl2;
         WReadXJ37IQOffsetAmplFromEELite(h, out_offset1.get(), out_offset2.get(),
                                         out_offset3.get(), out_offset4.get(), out_ampl1.get(),
                                         out_ampl2.get());
     }},
    {"WTestG74Lumberg", [](QvxHandle h, FuzzedDataProvider &) {
         // The mask has one byte here and two in the HW52, J68, N83, R62, XJ17, XJ27 and YJ17
         // rows. The compiler refuses a copied row with the wrong width, since uint8_t * and
         // uint16_t * do not convert into each other.
         Out<uint8_t> out_mask;
         WTestG74Lumberg(h, out_mask.get());
     }},
    {"WTestHW52Lumberg", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_mask;
         WTestHW52Lumberg(h, out_mask.get());
     }},
    {"WTestJ68Lumberg", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_mask;
         WTestJ68Lumberg(h, out_mask.get());
     }},
    {"WTestLumbergLoopBack", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint8_t> out_result;
         WTestLumbergLoopBack(h, out_result.get());
     }},
    {"WTestN83Lumberg", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_mask;
         WTestN83Lumberg(h, out_mask.get());
     }},
    {"WTestR62Lumberg", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_mask;
         WTestR62Lumberg(h, out_mask.get());
     }},
    {"WTestSliderKeyState", [](QvxHandle h, FuzzedDataProvider &) {
         // Two separate 32-bit outputs, so a call that wrote both through the first pointer, as an
         // array, would be caught at byte 4.
         Out<uint32_t> out_first;
         Out<uint32_t> out_second;
         WTestSliderKeyState(h, out_first.get(), out_second.get());
     }},
    {"WTestXJ17Lumberg", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_mask;
         WTestXJ17Lumberg(h, out_mask.get());
     }},
    {"WTestXJ27Lumberg", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_mask;
         WTestXJ27Lumberg(h, out_mask.get());
     }},
    {"WTestYJ17Lumberg", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint16_t> out_mask;
         WTestYJ17Lumberg(h, out_mask.get());
     }},
    {"WUSBTest", [](QvxHandle h, FuzzedDataProvider &) {
         Out<uint32_t> out_result;
         WUSBTest(h, out_result.get());
     }},
};
// Taken from the table itself, so a new row can be picked at once. The driver's 16-bit index
// reaches every row as long as there are no more than 65536.
constexpr size_t row_count = sizeof rows / sizeof rows[0];

// Hands out the one set of counters for this table. It is built on the first call, which the
// reference below makes at load, and the driver then adds to the same set.
fuzz::EntryCounts &counts() {
    // The lambda is called on the spot to build the list of names for the constructor. A local
    // static is initialised once, so this happens a single time.
    static fuzz::EntryCounts c([] {
        std::vector<std::string> names;
        // The names go in in table order, so a row's index is also the index of its counter.
        // Reading the table during load works because it is defined earlier in this same source.
        for (const Row &row : rows) names.emplace_back(row.name);
        return names;
    }());
    // Returned by reference: increments made on a copy would never reach the shared counts.
    return c;
}
// Made at load, so that the counts are printed even for a corpus that never picks a row.
[[maybe_unused]] const fuzz::EntryCounts &made_at_load = counts();

} // namespace

// Cuts the input into its parts from front to back and runs the chosen rows against one phone. An
// input starting 01 05 00 02 01 makes two calls, of row 5 and of index 258 reduced by the row
// count, and the next byte is the count of argument bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t at = 0;
    // Past the end of the input each read gives 0 and the position stays put. An empty input is
    // thus still a full run: one call of row 0, WPeekByte, without arguments and with an empty
    // script.
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    // The remainder brings any byte into 1 to 4: a first byte of 7 gives 4 calls and 8 gives 1.
    const size_t calls = 1 + next() % 4;
    std::vector<size_t> chosen;
    for (size_t i = 0; i < calls; ++i) {
        // The low byte is read in a statement of its own because the two sides of | are evaluated
        // in no set order; with both reads in one expression the bytes could change places.
        const size_t low = next();
        // The shift binds tighter than |, so 02 01 becomes 2 + 256 * 1 = 258 before the remainder
        // makes it a valid row. The same row may be chosen more than once.
        chosen.push_back((low | size_t{next()} << 8) % row_count);
    }
    const size_t argument_count = std::min<size_t>(next(), size - std::min(at, size));
    const std::vector<uint8_t> arguments(data + at, data + at + argument_count);
    at += argument_count;
    // Whatever follows the arguments is the script, possibly nothing. It is handed over once for
    // the whole run, so what the first row's requests use up decides which answers the later rows
    // meet.
    const std::vector<uint8_t> script(data + std::min(at, size), data + size);

    // The port is opened while the phone still answers properly; turning it hostile comes last, so
    // the script is kept for the rows' own requests.
    fuzz::PhoneOnCom1 port = fuzz::open_phone_on_com1();
    // Fills the phone before the rows run, so requests it answers by itself find contents to
    // answer from.
    sim::profiles::load_factory_contents(*port.phone);
    sim::turn_hostile(*port.phone, script);
    // The provider keeps a pointer into arguments and copies nothing, so the vector has to outlive
    // it. All rows draw from this one provider: the second gets what the first left over.
    FuzzedDataProvider args(arguments.data(), arguments.size());
    for (size_t row : chosen) {
        // Counts that a row was chosen, not that its call succeeded, which is why it comes before
        // the call.
        counts().called(row);
        // Nothing is reset between the rows of one input, so a changed speed or a rewritten block
        // carries over into the next call.
        rows[row].call(port.handle, args);
    }
    // port still holds its share of the phone here, so the phone outlives both the closing and the
    // reset.
    WComClose(port.handle);
    // Ports, stores and plugs changed by these rows are dropped at the end of the run, so a
    // failure found by the next input does not depend on this one.
    fuzz::fresh_library();
    return 0;
}
