/*
 * Runs CheckBootcoreStatus against a simulated boot core and against signature files built byte by
 * byte, and compares the four status words for good, refused and broken input. The writer appends
 * sections in whatever order a test chains them; the fixture saves the result to a temporary file
 * and passes its path to the library. The phone's BootCoreModel works both ways: its fields choose
 * the answers to give and record what arrived. A check leaves the phone running, so it must be
 * powered off before the next one.
 */
#include "sim/services/connection/boot_core.h"
#include "sim/services/connection/lifecycle.h"
#include "support/library_test.h"

#include <cstdio>
#include <filesystem>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <fstream>
#include <unistd.h>

namespace qvx::testing {
namespace {

namespace fs = std::filesystem;
using sim::connection::BootCoreModel;

// Builds phone-software signature files from the format's parts, valid or broken.
class SignatureFileWriter {
  public:
    // On file an entry is the identifier, the low 24 bits of the value with the high byte first,
    // the skip count with the low byte first, and then that many filler bytes. {0x21, 0x00A1B2, 1}
    // becomes 21 00 A1 B2 01 00 EE.
    struct Entry {
        uint8_t identifier;
        uint32_t value;
        uint16_t skip = 0;
    };

    SignatureFileWriter &raw(const Bytes &b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    SignatureFileWriter &text(const std::string &t, bool zero) {
        bytes.insert(bytes.end(), t.begin(), t.end());
        if (zero) bytes.push_back(0);
        return *this;
    }
    SignatureFileWriter &signatures(const std::vector<Entry> &entries, bool end = true) {
        text("Norvane Mobile Phones Signature File", true);
        for (const Entry &e : entries) {
            raw({e.identifier, uint8_t(e.value >> 16), uint8_t(e.value >> 8), uint8_t(e.value),
                 uint8_t(e.skip), uint8_t(e.skip >> 8)});
            bytes.insert(bytes.end(), e.skip, 0xEE);
        }
        // An entry of six zero bytes closes the list.
        if (end) raw({0, 0, 0, 0, 0, 0});
        return *this;
    }
    // This marker ends with 0x1A and gets no closing zero, unlike the other two.
    SignatureFileWriter &software() { return text("Norvane Mobile Phones Software\x1A", false); }
    // The length counts the tag and the data, so the data may hold at most 254 bytes. The check is
    // the XOR of 0xFE, length, tag and data: an empty 0x52 record is FF FF FE 01 52 AD. With good
    // = false one bit of the check is flipped and nothing else changes.
    SignatureFileWriter &record(uint8_t tag, const Bytes &data, bool good = true) {
        const auto length = static_cast<uint8_t>(data.size() + 1);
        uint8_t check = static_cast<uint8_t>(0xFE ^ length ^ tag);
        for (uint8_t b : data) check ^= b;
        raw({0xFF, 0xFF, 0xFE, length, tag});
        raw(data);
        bytes.push_back(good ? check : static_cast<uint8_t>(check ^ 1));
        return *this;
    }
    // Header with the count, data records of `piece` bytes, end, end of records.
    SignatureFileWriter &parameters(const Bytes &p, size_t piece = 40, size_t declared = SIZE_MAX) {
        // A declared count replaces the true size, so that a file can contradict its own data. It
        // is written high byte first: 100 becomes 00 64.
        const size_t count = declared == SIZE_MAX ? p.size() : declared;
        record(0x50, {uint8_t(count >> 8), uint8_t(count)});
        // 100 bytes in pieces of 40 give records of 40, 40 and 20. The piece must not be 0, or the
        // loop would never end.
        for (size_t i = 0; i < p.size(); i += piece)
            record(0x51, Bytes(p.begin() + i, p.begin() + std::min(p.size(), i + piece)));
        record(0x52, {});
        return record(0x04, {});
    }
    SignatureFileWriter &hash(const Bytes &h) { return text("EXT_SIGNATURE_HASH_AREA", true).raw(h); }

    std::string save(const std::string &name) const {
        const std::string path =
            (fs::temp_directory_path() / ("qvx-sig-" + std::to_string(::getpid()) + "-" + name)).string();
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before its path is handed out.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    Bytes bytes;
};

// Neighbouring bytes differ, so a lost, doubled or swapped byte shows in a comparison. Values wrap
// after 0xFF: the last of 257 bytes is 0 again.
Bytes counting(size_t n, uint8_t from = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(from + i);
    return b;
}

const Bytes hash_bytes = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15};

// The two bytes in front belong to no section, so the reader has to search for the markers. Of the
// two entries, the second is the one the simulated phone reports unless a test changes it.
SignatureFileWriter good_file(const Bytes &parameters = counting(100)) {
    SignatureFileWriter f;
    f.raw({0x00, 0x42})
        .signatures({{0x05, 0x000001}, {0x21, 0x00A1B2}})
        .software()
        .parameters(parameters)
        .hash(hash_bytes);
    return f;
}

// A switched-off phone on a line at 19200 baud, even parity, as the callers set it.
class BootCoreTest : public PhoneTest {
  protected:
    void SetUp() override {
        PhoneTest::SetUp();
        sim::connection::power_off(*phone);
        ASSERT_EQ(WComConfigure(h, 19200), 1);
        ASSERT_EQ(WComParity(h, 2), 1);
    }
    void TearDown() override {
        for (const std::string &p : files) fs::remove(p);
        PhoneTest::TearDown();
    }
    // With the default name each save overwrites the one before; a test that needs two files at
    // once must name them.
    std::string file(const SignatureFileWriter &w, const std::string &name = "file") {
        files.push_back(w.save(name));
        return files.back();
    }
    std::array<uint32_t, 4> check(const std::string &path) {
        // Starting every word at 9 proves that a 0 or 1 in the result was really written by the
        // call.
        std::array<uint32_t, 4> status{9, 9, 9, 9};
        CheckBootcoreStatus(h, path.c_str(), status.data());
        return status;
    }
    BootCoreModel &core() { return phone->state<BootCoreModel>(); }
    std::vector<std::string> files;
};

using Status = std::array<uint32_t, 4>;

TEST_F(BootCoreTest, FullCheckUploadsParametersAndFindsTheSignature) {
    // The first word follows the phone's first status byte. The second is 0 on success and
    // otherwise a code for the step that failed. The third is 0 for failures up to the speed
    // change and 1 for later ones, and the fourth is 1 only when the signature was found.
    EXPECT_EQ(check(file(good_file())), (Status{2, 0, 1, 1}));
    EXPECT_EQ(core().announced_baud, 19200u);
    EXPECT_EQ(core().parameter_count, 100);
    EXPECT_EQ(core().parameters, counting(100));
    // The file holds records of 40, 40 and 20 bytes, but the phone got 63 and 37: the library
    // joins the records and divides the data anew.
    EXPECT_EQ(core().piece_sizes, (std::vector<size_t>{63, 37}));
    EXPECT_TRUE(core().parameters_ended);
    // Not a plain copy of the file's hash bytes: after a leading 01 come its bytes 0, 4, 5, 2 and
    // 3, counted from 0, while byte 1 (0x11) is left out.
    EXPECT_EQ(core().hash_area, (Bytes{0x01, 0x10, 0x14, 0x15, 0x12, 0x13}));
    EXPECT_TRUE(core().released);
    EXPECT_EQ(core().pc_answers, (Bytes{0x06, 0x06}));
    // The count packet as it went out: FF FF FF, length 3, 0x94, 64 00, check.
    const Bytes out = sent();
    // The phone gets the count low byte first, although the file stores it high byte first. The
    // check takes in a single FF, the length, the command and the count, which makes 0x0C.
    const Bytes count_packet = {0xFF, 0xFF, 0xFF, 0x03, 0x94, 0x64, 0x00, 0xFF ^ 0x03 ^ 0x94 ^ 0x64};
    EXPECT_NE(std::search(out.begin(), out.end(), count_packet.begin(), count_packet.end()), out.end());
}

TEST_F(BootCoreTest, BootRomAnswerEndsTheCheckWithoutOpeningAFile) {
    core().first_status = 0xA5;
    // The path does not exist, and a file that cannot be opened gives code 9. The 0 therefore
    // shows that opening was not even tried.
    EXPECT_EQ(check("/nonexistent/signature-file"), (Status{1, 0, 0, 0}));
}

TEST_F(BootCoreTest, FirstRequestPacketIsExact) {
    core().first_status = 0x15;
    EXPECT_EQ(check("/nonexistent/signature-file"), (Status{3, 9, 1, 0}));
    const Bytes out = sent();
    // After the wake-up bytes: length 36, the preamble, command 0x88, XOR check.
    Bytes packet = {36, 0xA5, 0x5A, 0xA5, 0xA5, 0xE6, 0x58, 0xA5, 0x00, 0x7E, 0xB6, 0x0D, 0xFF};
    // The length 36 is made up of 12 preamble bytes, these 23 characters and the command byte. The
    // length itself and the check are not counted.
    const std::string words = "NORVANE BOOT PARAMETER:";
    packet.insert(packet.end(), words.begin(), words.end());
    packet.push_back(0x88);
    uint8_t x = 0;
    // Starts at 1 because this packet's check leaves out the length, unlike that of the count
    // packet.
    for (size_t i = 1; i < packet.size(); ++i) x ^= packet[i];
    packet.push_back(x);
    auto at = std::search(out.begin(), out.end(), packet.begin(), packet.end());
    ASSERT_NE(at, out.end()) << hex(out);
    EXPECT_TRUE(std::all_of(out.begin(), at, [](uint8_t b) { return b == 0x55; }));
}

TEST_F(BootCoreTest, FailureCodes) {
    // The file is good in every case, so the code comes from the phone's behaviour alone. Codes 1
    // and 2 belong to the first contact, 5 to 7 to the speed change, 12 to the parameters, 15 and
    // 16 to the signature. A damaged speed reply counts like a missing one. The unlisted value
    // 0x00A1B3 is a single bit away from the listed 0x00A1B2.
    struct Case {
        const char *name;
        void (*phone)(BootCoreModel &, sim::Phone &);
        SignatureFileWriter file;
        Status status;
    } cases[] = {
        {"first status unknown", [](BootCoreModel &c, sim::Phone &) { c.first_status = 0x33; }, good_file(), {0, 2, 0, 0}},
        {"speed refused", [](BootCoreModel &c, sim::Phone &) { c.speed_status = 0x15; }, good_file(), {2, 5, 0, 0}},
        {"speed other status", [](BootCoreModel &c, sim::Phone &) { c.speed_status = 0x07; }, good_file(), {2, 6, 0, 0}},
        {"no speed reply", [](BootCoreModel &c, sim::Phone &) { c.confirm_speed = false; }, good_file(), {2, 7, 0, 0}},
        {"damaged speed reply", [](BootCoreModel &c, sim::Phone &) { c.damage_reply_check = true; }, good_file(), {2, 7, 0, 0}},
        {"boot ROM silent", [](BootCoreModel &, sim::Phone &p) { p.state<sim::connection::Lifecycle>().rom.answer_from = 0; }, good_file(), {0, 1, 0, 0}},
        {"parameters refused", [](BootCoreModel &c, sim::Phone &) { c.refuse_parameters = true; }, good_file(), {2, 12, 1, 0}},
        {"wrong signature kind", [](BootCoreModel &c, sim::Phone &) { c.signature_kind = 3; }, good_file(), {2, 15, 1, 0}},
        {"identifier not listed", [](BootCoreModel &c, sim::Phone &) { c.signature_identifier = 0x77; }, good_file(), {2, 16, 1, 0}},
        {"value not listed", [](BootCoreModel &c, sim::Phone &) { c.signature_value = 0x00A1B3; }, good_file(), {2, 16, 1, 0}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim::connection::power_off(*phone);
        core() = {};
        // This setting is not part of the boot core's model, so the reset above does not undo the
        // silent ROM case. The case's own change must come after both resets.
        phone->state<sim::connection::Lifecycle>().rom.answer_from = 1;
        c.phone(core(), *phone);
        EXPECT_EQ(check(file(c.file)), c.status);
    }
}

TEST_F(BootCoreTest, BrokenFilesGiveTheirCodes) {
    SignatureFileWriter no_marker;
    no_marker.software().parameters(counting(10)).hash(hash_bytes);
    SignatureFileWriter bad_check;
    bad_check.signatures({{0x21, 0xA1B2}}).software().record(0x50, {0, 4}).record(0x51, {1, 2, 3, 4}, false)
        .record(0x52, {}).hash(hash_bytes);
    SignatureFileWriter too_many;
    too_many.signatures({{0x21, 0xA1B2}}).software().parameters(counting(257)).hash(hash_bytes);
    SignatureFileWriter overlong_record; // a data record with more bytes than the count
    overlong_record.signatures({{0x21, 0xA1B2}}).software().parameters(counting(20), 20, 10).hash(hash_bytes);
    SignatureFileWriter no_end_record;
    // The 0x04 record comes without the 0x52 that should precede it. The hash area is missing as
    // well, so code 11 rather than 13 shows that the parameters are judged first.
    no_end_record.signatures({{0x21, 0xA1B2}}).software().record(0x50, {0, 2}).record(0x51, {1, 2}).record(0x04, {});
    SignatureFileWriter no_hash;
    no_hash.signatures({{0x21, 0xA1B2}}).software().parameters(counting(10));
    SignatureFileWriter short_hash;
    short_hash.signatures({{0x21, 0xA1B2}}).software().parameters(counting(10)).text("EXT_SIGNATURE_HASH_AREA", true).raw({1, 2, 3});
    SignatureFileWriter sixteen; // sixteen entries and no end within the table's size
    // The matching entry is the sixteenth and fills the table, leaving no room for the closing
    // entry. The whole list is then rejected, even though it contains the match.
    std::vector<SignatureFileWriter::Entry> entries(15, {0x01, 0x000001});
    entries.push_back({0x21, 0xA1B2});
    sixteen.signatures(entries).software().parameters(counting(10)).hash(hash_bytes);
    // The list comes last so that the file ends inside an entry, after two of its six bytes.
    SignatureFileWriter truncated_list;
    truncated_list.software().parameters(counting(10)).hash(hash_bytes).text("Norvane Mobile Phones Signature File", true).raw({0x21, 0x00});

    struct Case {
        const char *name;
        const SignatureFileWriter &file;
        Status status;
    } cases[] = {
        {"no signature marker", no_marker, {2, 10, 1, 0}},
        {"bad record check", bad_check, {2, 11, 1, 0}},
        {"count above 256", too_many, {2, 11, 1, 0}},
        {"record longer than the count", overlong_record, {2, 11, 1, 0}},
        {"no parameter end", no_end_record, {2, 11, 1, 0}},
        {"no hash area", no_hash, {2, 13, 1, 0}},
        {"hash area cut short", short_hash, {2, 13, 1, 0}},
        {"list without end in 16 entries", sixteen, {2, 16, 1, 0}},
        {"list cut short", truncated_list, {2, 16, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim::connection::power_off(*phone);
        core() = {};
        EXPECT_EQ(check(file(c.file, c.name)), c.status);
    }
    sim::connection::power_off(*phone);
    EXPECT_EQ(check("/nonexistent/signature-file"), (Status{2, 9, 1, 0}));
}

#if !defined(_WIN32)
TEST_F(BootCoreTest, OnlyARegularFileIsOpened) {
    // A FIFO would block the open until a writer came; a folder is no file either.
    const fs::path fifo = fs::temp_directory_path() / ("qvx-signature-fifo-" + std::to_string(::getpid()));
    // A file left under this name would make mkfifo fail.
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    files.push_back(fifo.string());
    EXPECT_EQ(check(fifo.string()), (Status{2, 9, 1, 0}));
    sim::connection::power_off(*phone);
    EXPECT_EQ(check(fs::temp_directory_path().string()), (Status{2, 9, 1, 0}));
}
#endif

TEST_F(BootCoreTest, MarkersAndSkipCountsAnywhereInTheFile) {
    // The sections come in another order than in good_file, so each has to be found by its own
    // marker. The 0x33 record is passed over although its last byte is not the XOR, which would be
    // 0x56. The wanted entry is the third, reached only if the three filler bytes after the first
    // are skipped.
    SignatureFileWriter f;
    f.hash(hash_bytes)
        .raw(Bytes(300, 0xFF))
        .software()
        .raw({0xFF, 0xFF, 0xFF, 0xFE, 0x02, 0x33, 0x99, 0x00}) // an unwanted record after extra FF
        .raw({0xFF})
        .record(0x50, {0x00, 0x05})
        .record(0x51, {1, 2, 3})
        .record(0x51, {4, 5})
        .record(0x52, {})
        .signatures({{0x01, 0x111111, 3}, {0x02, 0x222222, 0}, {0x21, 0x00A1B2, 1}});
    EXPECT_EQ(check(file(f)), (Status{2, 0, 1, 1}));
    EXPECT_EQ(core().parameters, (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(BootCoreTest, TwoChecksInARowReadTheirOwnFiles) {
    // The two files differ in name, length and byte values (0x10 to 0x2D against 0x80 to 0xC5), so
    // anything kept from the first check would show in the second.
    const std::string first = file(good_file(counting(30, 0x10)), "first");
    const std::string second = file(good_file(counting(70, 0x80)), "second");
    EXPECT_EQ(check(first), (Status{2, 0, 1, 1}));
    EXPECT_EQ(core().parameters, counting(30, 0x10));
    sim::connection::power_off(*phone);
    EXPECT_EQ(check(second), (Status{2, 0, 1, 1}));
    EXPECT_EQ(core().parameters, counting(70, 0x80));
}

TEST_F(BootCoreTest, ACommandPacketWithoutItsCommandIsRefused) {
    // A full check leaves the boot core taking commands, so a packet can be sent to it by hand.
    // The last FF is a correct check, FF ^ 00, so only the length can be the reason for the
    // refusal.
    ASSERT_EQ(check(file(good_file())), (Status{2, 0, 1, 1}));
    // Length 0 leaves no room for the command byte: the boot core refuses it as a bad packet.
    const Bytes empty_packet = {0xFF, 0xFF, 0xFF, 0x00, 0xFF};
    ASSERT_EQ(WComSendString(h, static_cast<uint8_t>(empty_packet.size()), empty_packet.data()), 1);
    uint8_t answer = 0;
    ASSERT_EQ(WComGetWithTimeOut(h, &answer, 100), 1);
    EXPECT_EQ(answer, 0x15);
}

} // namespace
} // namespace qvx::testing
