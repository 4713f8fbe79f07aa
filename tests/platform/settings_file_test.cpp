/*
 * Checks how port mappings and stored values are read from and written to a registry-style text
 * file, both through the settings calls and through the library's own open and registry functions.
 * The fixture gives a test its own folder and file path; the test writes raw text with put(),
 * makes its calls, and compares the results or the whole text from file(). The path travels in an
 * environment variable, which belongs to the whole process, so it is set before a test and cleared
 * after it. Refusals count as much as successes: a store that cannot be read or fully parsed must
 * come out unchanged.
 */
#include "platform/platform.h"
#include "platform/settings_file.h"
#include "support/library_test.h"
#include "transport/errors.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qvx::testing {
namespace {

namespace fs = std::filesystem;
using platform::settings::Kind;
using platform::settings::Value;
namespace settings = platform::settings;

// Each test gets its own settings file through $QVX_SETTINGS.
class SettingsFileTest : public LibraryTest {
  protected:
    // Process number and test name together keep parallel runs apart, and removing the folder
    // first clears what an aborted run with the same number left. The file itself is not made, so
    // a test starts without one.
    void SetUp() override {
        LibraryTest::SetUp();
        dir = fs::temp_directory_path() /
              ("qvx-settings-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "settings.reg").string();
        ::setenv("QVX_SETTINGS", path.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QVX_SETTINGS");
        fs::remove_all(dir);
        LibraryTest::TearDown();
    }
    // Binary mode keeps the line ends as given; text mode on Windows would turn each LF into CR LF
    // and break the exact comparisons.
    void put(const std::string &content) { std::ofstream(path, std::ios::binary) << content; }
    // A file that does not exist gives an empty string, not a failure.
    std::string file() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir;
    std::string path;
};

// Numbers are hexadecimal, so 0001C200 is 115200, and strings escape backslash and quote: COM3
// reads back as C:\odd "name". The CR LF ends and the comment line are there for the test that a
// write leaves them alone.
const char *sample = "Windows Registry Editor Version 5.00\r\n"
                     "\r\n"
                     "; the test station's port\r\n"
                     "[QVX_Library]\r\n"
                     "\"ComPort\"=hex:01\r\n"
                     "\"Baudrate\"=dword:0001C200\r\n"
                     "\"SerialCard\"=dword:00000002\r\n"
                     "\r\n"
                     "[QVX_Library\\Ports]\r\n"
                     "\"COM1\"=\"/dev/ttyUSB0\"\r\n"
                     "\"COM2\"=\"sim:fast\"\r\n"
                     "\"COM3\"=\"C:\\\\odd \\\"name\\\"\"\r\n";

TEST_F(SettingsFileTest, ReadsEveryKindWithSectionsAndNamesInAnyCase) {
    put(sample);
    // Section and name are asked for in another case than the file has them.
    auto port = settings::read("qvx_library", "comport");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->kind, Kind::binary);
    EXPECT_EQ(port->bytes, Bytes{0x01});
    auto baud = settings::read("QVX_LIBRARY", "Baudrate");
    ASSERT_TRUE(baud);
    EXPECT_EQ(baud->kind, Kind::dword);
    EXPECT_EQ(baud->number, 115200u);
    EXPECT_EQ(settings::port_mapping("COM1"), "/dev/ttyUSB0");
    EXPECT_EQ(settings::port_mapping("com2"), "sim:fast");
    EXPECT_EQ(settings::port_mapping("COM3"), "C:\\odd \"name\"");
    EXPECT_FALSE(settings::port_mapping("COM4"));
    EXPECT_TRUE(settings::key_exists("QVX_Library\\Ports"));
    EXPECT_FALSE(settings::key_exists("Other"));
}

TEST_F(SettingsFileTest, HeaderLineIsOptional) {
    // The second round starts directly with the section. The value is hexadecimal: 00009600 is
    // 38400, so the check compares with 0x9600.
    for (const char *first : {"REGEDIT4\n", ""}) {
        put(std::string(first) + "[QVX_Library]\n\"Baudrate\"=dword:00009600\n");
        auto v = settings::read("QVX_Library", "Baudrate");
        ASSERT_TRUE(v) << first;
        EXPECT_EQ(v->number, 0x9600u);
    }
}

TEST_F(SettingsFileTest, LineThatDoesNotParseIsAbsentAndTheFileIsNeverRewritten) {
    const std::string content = "[QVX_Library]\n"
                                "\"Baudrate\"=dword:1c200\n"       // seven digits
                                "\"SerialCard\"=dword:00000003\n"
                                "\"ComPort\"=hex:1,02\n"            // not a byte pair
                                "\"Name\"=\"unterminated\n"
                                "garbage line\n";
    put(content);
    EXPECT_FALSE(settings::read("QVX_Library", "Baudrate"));
    EXPECT_FALSE(settings::read("QVX_Library", "ComPort"));
    EXPECT_FALSE(settings::read("QVX_Library", "Name"));
    // A bad line costs only its own value when reading; the good line between the bad ones is
    // still found.
    ASSERT_TRUE(settings::read("QVX_Library", "SerialCard"));
    EXPECT_EQ(settings::read("QVX_Library", "SerialCard")->number, 3u);
    Value v;
    v.kind = Kind::dword;
    v.number = 1;
    // For writing, one line that does not parse is enough to refuse, even though SerialCard itself
    // is fine. A rewrite might otherwise lose text the parser did not understand.
    EXPECT_FALSE(settings::write("QVX_Library", "SerialCard", v));
    EXPECT_FALSE(settings::create_key("New"));
    EXPECT_EQ(file(), content);
}

TEST_F(SettingsFileTest, StoredValuesThatDidNotGoInAreNotReportedAsStored) {
    const std::string content = "[QVX_Library]\n\"ComPort\"=hex:03\ngarbage line\n";
    put(content);
    // A marker that the calls below must leave in place; if either set an error of its own, the
    // later comparison would show it.
    set_error(7, 7);
    EXPECT_EQ(WComWriteRegistryEx(3, 460800, 2), 0);
    EXPECT_EQ(WComWriteRegistry(3, 460800), 0);
    EXPECT_EQ(WComGetLastError(), error_word(7, 7)) << "the registry functions set no error word";
    EXPECT_EQ(file(), content);
}

TEST_F(SettingsFileTest, AStoreThatExistsButCannotBeReadIsNeitherUsedNorReplaced) {
    // A folder where the file should be stands for a file the process may not read, which a
    // test running as root cannot make.
    fs::create_directories(path);
    // Clears the error word, so the open_failed checked below must come from this open.
    set_error(0, 0);
    EXPECT_EQ(WComOpen(0, 115200), QVX_INVALID_HANDLE) << "not the default device either";
    EXPECT_EQ(WComGetLastError(), error_word(fid::WComOpen, err::open_failed));
    int32_t port = 0;
    uint32_t speed = 0, card = 0;
    EXPECT_EQ(WComReadRegistryEx(&port, &speed, &card), 0);
    EXPECT_EQ(WComWriteRegistryEx(3, 460800, 2), 0);
    // A write that replaced the path with a new file would fail here.
    EXPECT_TRUE(fs::is_directory(path));
#if !defined(_WIN32)
    fs::remove(path);
    put("[QVX_Library\\Ports]\n\"COM1\"=\"sim:fast\"\n");
    ::chmod(path.c_str(), 0);
    // Root passes over the permission bits and would read the file anyway, so the checks run for
    // other users only. Mode 0600 must be back before file() can read the content.
    if (::geteuid() != 0) {
        EXPECT_EQ(WComOpen(0, 115200), QVX_INVALID_HANDLE);
        EXPECT_EQ(WComReadRegistryEx(&port, &speed, &card), 0);
        EXPECT_EQ(WComWriteRegistryEx(3, 460800, 2), 0);
        ::chmod(path.c_str(), 0600);
        EXPECT_EQ(file(), "[QVX_Library\\Ports]\n\"COM1\"=\"sim:fast\"\n");
    }
    ::chmod(path.c_str(), 0600);
#endif
}

TEST_F(SettingsFileTest, AFileAboveOneMebibyteIsTreatedAsOneThatCannotBeRead) {
    const std::string mapping = "[QVX_Library\\Ports]\n\"COM1\"=\"sim:fast\"\n";
    // Fills up with one comment line, which the parser skips. The 3 is its "; " and line end, so
    // the text comes to exactly the size asked for.
    const auto padded = [&](size_t size) {
        return mapping + "; " + std::string(size - mapping.size() - 3, 'x') + "\n";
    };
    // At the limit the file is read as usual.
    put(padded(1u << 20));
    // The limit itself is still allowed: 1 << 20 is 1048576 bytes, and the mapping at the top of
    // the file is found.
    const QvxHandle h = WComOpen(0, 115200);
    EXPECT_NE(h, QVX_INVALID_HANDLE);
    WComClose(h);
    // One byte more, or 300 MB (a sparse file): no port opens, not even the default device,
    // nothing is read or written.
    for (const uintmax_t size : {uintmax_t{(1u << 20) + 1}, uintmax_t{300'000'000}}) {
        put(padded((1u << 20) + 1));
        // Changes nothing in the first round. In the second it extends the file to 300,000,000
        // bytes without writing them, so the test stays quick and needs little disk space.
        fs::resize_file(path, size);
        set_error(0, 0);
        EXPECT_EQ(WComOpen(0, 115200), QVX_INVALID_HANDLE) << size;
        EXPECT_EQ(WComGetLastError(), error_word(fid::WComOpen, err::open_failed)) << size;
        int32_t port = 0;
        uint32_t speed = 0, card = 0;
        EXPECT_EQ(WComReadRegistryEx(&port, &speed, &card), 0) << size;
        EXPECT_EQ(WComWriteRegistryEx(3, 460800, 2), 0) << size;
        // Size and first bytes together show that the refused write did not touch the file;
        // reading all of the large one back would be slow.
        EXPECT_EQ(fs::file_size(path), size);
        std::ifstream in(path, std::ios::binary);
        std::string head(mapping.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, mapping) << size;
    }
}

// Sets a file's last write to `ns` nanoseconds since 1970 (Windows keeps steps of 100 ns).
void set_written(const std::string &path, int64_t ns) {
#if defined(_WIN32)
    // FILETIME counts steps of 100 ns from 1601, hence the division and the added distance to
    // 1970.
    const uint64_t ticks = static_cast<uint64_t>(ns / 100 + 116444736000000000);
    // The low half comes first in the structure, then the high half.
    FILETIME t{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
    CloseHandle(h);
#else
    // UTIME_OMIT leaves the access time alone. The write time is split into whole seconds and the
    // nanoseconds left over.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
}

// Every read asks for the file's version; only a new version is parsed.
TEST_F(SettingsFileTest, AFileIsParsedOncePerVersionAndReadAgainWhenItChanges) {
    using platform::settings_file::parse_count;
    const std::string fast = "[QVX_Library]\n\"ComPort\"=hex:00\n\"Baudrate\"=dword:0001c200\n"
                             "\"SerialCard\"=dword:00000002\n[QVX_Library\\Ports]\n\"COM1\"=\"sim:fast\"\n";
    std::string slow = fast;
    // Eight digits replace eight, so the file keeps its size; 0x00002580 is 9600.
    slow.replace(slow.find("0001c200"), 8, "00002580");
    // Gives 0 when the read fails, which matches neither of the two speeds expected below.
    const auto stored_speed = [] {
        int32_t port = -1;
        uint32_t speed = 0, card = 0;
        return WComReadRegistryEx(&port, &speed, &card) ? speed : 0u;
    };
    const auto opens = [] {
        const QvxHandle h = WComOpen(0, 115200);
        WComClose(h);
        return h != QVX_INVALID_HANDLE;
    };
    // A file that has not changed for an hour.
    const int64_t now = platform::file_clock_now_ns();
    // 3,600,000,000,000 ns is one hour, old enough for the version to count as settled.
    const int64_t settled = now - 3'600'000'000'000;
    put(fast);
    set_written(path, settled);
    // The counter runs on for the whole process, so the checks compare with a value taken just
    // before.
    size_t parsed = parse_count();
    EXPECT_TRUE(opens());
    EXPECT_EQ(stored_speed(), 115200u);
    EXPECT_EQ(parse_count(), parsed + 1) << "one parse for the open and the reads";
    EXPECT_TRUE(opens());
    EXPECT_TRUE(opens());
    EXPECT_EQ(stored_speed(), 115200u);
    EXPECT_EQ(parse_count(), parsed + 1) << "the same version is not parsed again";

    // Rewritten in place with the same size: the write time alone tells the change, down to
    // the file system's step.
#if defined(_WIN32)
    const int64_t step = 100;
#else
    // One nanosecond later is the smallest change the file time can express.
    const int64_t step = 1;
#endif
    put(slow);
    set_written(path, settled + step);
    parsed = parse_count();
    EXPECT_EQ(stored_speed(), 9600u);
    EXPECT_EQ(parse_count(), parsed + 1);
    EXPECT_TRUE(opens());
    EXPECT_EQ(parse_count(), parsed + 1);

    // A file written just now may be written again within one step of a coarse clock, keeping
    // its size and write time: such a version is read afresh until it has settled.
    put(fast);
    // Comes after put(), which sets a write time of its own. Both texts get the same time and
    // size, so a reader that trusted those two would still give 115200 after the second write.
    set_written(path, now);
    EXPECT_EQ(stored_speed(), 115200u);
    put(slow);
    set_written(path, now);
    EXPECT_EQ(stored_speed(), 9600u);
}

#if !defined(_WIN32)
TEST_F(SettingsFileTest, ARewriteKeepsTheLinkTheModeAndFollowsNoPlantedName) {
    const fs::path target = dir / "real.reg";
    std::ofstream(target) << "[QVX_Library]\n";
    ::chmod(target.c_str(), 0600);
    // The settings path is only a link to real.reg, so a rewrite has to go through to the target;
    // renaming a new file over the link would replace the link itself.
    fs::create_symlink(target, path);
    // A link planted where an older version put its temporary file.
    const fs::path victim = dir / "victim";
    // If the rewrite opened the planted name, it would follow the link and overwrite this text.
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, path + ".tmp");

    ASSERT_EQ(WComWriteRegistryEx(2, 115200, 0), 1);
    EXPECT_TRUE(fs::is_symlink(path)) << "the link stays a link";
    auto baud = settings::read("QVX_Library", "Baudrate");
    ASSERT_TRUE(baud);
    EXPECT_EQ(baud->number, 115200u);
    struct stat st {};
    // Looks at the target and not the link: the new content must not come with wider permissions
    // than the 0600 set above.
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    size_t files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir)) ++files;
    // The four are real.reg, victim and the two links; a fifth entry would be a leftover of the
    // rewrite.
    EXPECT_EQ(files, 4u) << "no temporary file left beside the settings";
}
#endif

TEST_F(SettingsFileTest, WriteKeepsEverythingElse) {
    put(sample);
    Value baud;
    baud.kind = Kind::dword;
    baud.number = 57600;
    // Finds the existing value in spite of the other case and replaces its line in place, with the
    // name as the caller spells it. The section line keeps its own spelling.
    ASSERT_TRUE(settings::write("qvx_library", "BAUDRATE", baud));
    Value port;
    port.kind = Kind::string;
    port.text = "sim:fast:service";
    ASSERT_TRUE(settings::write("QVX_Library\\Ports", "COM4", port));
    std::string expected = sample;
    // 57600 is written as 0000e100, in lower case. The search text ends with the CR, so the
    // replacement has to bring it along.
    expected.replace(expected.find("\"Baudrate\"=dword:0001C200\r"),
                     std::string("\"Baudrate\"=dword:0001C200\r").size(),
                     "\"BAUDRATE\"=dword:0000e100\r");
    // Untouched lines keep their text and the file its CR LF line ends; the new value joins
    // its section.
    EXPECT_EQ(file(), expected + "\"COM4\"=\"sim:fast:service\"\r\n");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_EQ(settings::port_mapping("COM4"), "sim:fast:service");
}

TEST_F(SettingsFileTest, WriteCreatesFileAndSection) {
    Value card;
    card.kind = Kind::binary;
    card.bytes = {0x01, 0xAB};
    // The file does not exist yet. The key is made first and the write must then use that section,
    // not add a second one, as the exact text below shows.
    ASSERT_TRUE(settings::create_key("QVX_Library"));
    ASSERT_TRUE(settings::write("QVX_Library", "ComPort", card));
    EXPECT_EQ(file(), "Windows Registry Editor Version 5.00\n\n[QVX_Library]\n\"ComPort\"=hex:01,ab\n");
    auto back = settings::read("QVX_Library", "ComPort");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytes, (Bytes{0x01, 0xAB}));
}

// The path as the platform writes it, with its own separators.
std::string native(const std::string &path) { return fs::path(path).lexically_normal().string(); }

TEST_F(SettingsFileTest, LocationFallsBackToXdgThenHome) {
    ::unsetenv("QVX_SETTINGS");
    const char *old_xdg = std::getenv("XDG_CONFIG_HOME");
    const char *old_home = std::getenv("HOME");
    // Copied before the first setenv, since changing the environment may invalidate the pointers
    // getenv returned.
    const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
    ::setenv("XDG_CONFIG_HOME", (dir / "xdg").string().c_str(), 1);
    EXPECT_EQ(native(platform::settings_file::default_path()),
              (dir / "xdg" / "qvx" / "settings.reg").string());
    // A key of its own, not the library's: on Windows this write goes to the registry,
    // which every test process shares.
    const char *key = "QVX_Location_Test";
    Value v;
    v.kind = Kind::dword;
    ASSERT_TRUE(settings::write(key, "Baudrate", v));
#if defined(_WIN32)
    // Without $QVX_SETTINGS the registry is the store: no file appears.
    EXPECT_TRUE(settings::key_exists(key));
    EXPECT_FALSE(fs::exists(dir / "xdg"));
    // The registry outlives the fixture's folder, so the key has to be removed by hand.
    RegDeleteTreeA(HKEY_CURRENT_CONFIG, key);
#else
    EXPECT_TRUE(fs::exists(dir / "xdg" / "qvx" / "settings.reg")); // the write made the folders
#endif
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", dir.string().c_str(), 1);
    // With XDG_CONFIG_HOME gone, the path is built from HOME with .config in between.
    EXPECT_EQ(native(platform::settings_file::default_path()),
              (dir / ".config" / "qvx" / "settings.reg").string());
    // XDG_CONFIG_HOME is already unset here and needs setting only if it had a value. HOME was
    // changed either way, so it is put back or removed.
    if (old_xdg) ::setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    if (old_home) ::setenv("HOME", saved_home.c_str(), 1); else ::unsetenv("HOME");
}

TEST_F(SettingsFileTest, PortMappingIsReadAtEachOpen) {
    put("[QVX_Library\\Ports]\n\"COM1\"=\"sim:fast\"\n");
    QvxHandle h = WComOpen(0, 115200);
    ASSERT_NE(h, QVX_INVALID_HANDLE);
    // Kernel handles are multiples of four, so their two lowest bits are 0; a remainder of 1 tells
    // the two apart.
    EXPECT_EQ(h & 3u, 1u); // simulated ports never look like a Windows kernel handle
    const uint8_t ping = 0x14;
    ASSERT_EQ(WComWrite(h, 0x02, 1, &ping), 1);
    uint8_t type = 0, n = 0, data[32];
    EXPECT_EQ(WComReceive(h, 0x02, 0x14, &type, &n, data), 1);
    EXPECT_EQ(data[1], 0xAA);
    ASSERT_EQ(WComClose(h), 1);
    // A device path as the file writes it: a Windows path's backslashes are escaped.
    const Value missing{Kind::string, (dir / "no-such-device").string(), 0, {}};
    put("[QVX_Library\\Ports]\n" + platform::settings_file::format_value("COM1", missing) + "\n");
    EXPECT_EQ(WComOpen(0, 115200), QVX_INVALID_HANDLE);
    // An unknown profile must fail the open and not fall back to a default one. The file changed
    // between opens without any reload call, so each open has to look again.
    put("[QVX_Library\\Ports]\n\"COM1\"=\"sim:fast:no-such-profile\"\n");
    EXPECT_EQ(WComOpen(0, 115200), QVX_INVALID_HANDLE);
}

} // namespace
} // namespace qvx::testing
