// Windows only: the built qvx.dll's version resource against WLibraryVersion, and the
// registry store's values with their kinds.
#if defined(_WIN32)

#include "platform/platform.h"
#include "support/library_test.h"

#include <windows.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace qvx::testing {
namespace {

using platform::settings::Kind;
using platform::settings::Value;

TEST(Win32Dll, VersionResourceAgreesWithLibraryVersion) {
    // The DLL beside this program, as the application loads it.
    HMODULE dll = LoadLibraryA(QVX_DLL_FILE_NAME);
    ASSERT_NE(dll, nullptr);
    using VersionFunction = char *(QVX_CALL *)(char *);
    auto version = reinterpret_cast<VersionFunction>(
        reinterpret_cast<void *>(GetProcAddress(dll, "WLibraryVersion")));
    ASSERT_NE(version, nullptr);
    char text[QVX_TEXT_SIZE] = {};
    const std::string library_version = version(text);
    std::smatch number;
    ASSERT_TRUE(std::regex_search(library_version, number, std::regex(" V([0-9]+)\\.([0-9]+)")));
    const unsigned major = std::stoul(number[1]), minor = std::stoul(number[2]);

    char path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(dll, path, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, info.data()));
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &length));
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), major);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), minor);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    auto string_value = [&](const char *name) {
        char *value = nullptr;
        UINT n = 0;
        const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void **>(&value), &n))
            return std::string();
        return std::string(value);
    };
    EXPECT_EQ(string_value("ProductVersion"), library_version);
    EXPECT_EQ(string_value("FileVersion"), std::to_string(major) + "." + std::to_string(minor) + ".0.0");
    EXPECT_EQ(string_value("ProductName"), "qvx");
    EXPECT_FALSE(string_value("FileDescription").empty());
    FreeLibrary(dll);
}

// The registry store on its own key below HKEY_CURRENT_CONFIG, so no user's settings are
// touched; $QVX_SETTINGS is cleared so that the registry, not a file, is the store. Each
// test has a key of its own: test processes running at the same time share the registry.
class Win32RegistryTest : public LibraryTest {
  protected:
    const std::string key_path = std::string("QVX_Library_Test\\") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const char *const key = key_path.c_str();
    void SetUp() override {
        LibraryTest::SetUp();
        if (const char *p = std::getenv("QVX_SETTINGS")) saved_ = p;
        ::unsetenv("QVX_SETTINGS");
        RegDeleteTreeA(HKEY_CURRENT_CONFIG, key);
    }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_CONFIG, key);
        RegDeleteKeyA(HKEY_CURRENT_CONFIG, "QVX_Library_Test"); // only once no test has a key there
        if (!saved_.empty()) ::setenv("QVX_SETTINGS", saved_.c_str(), 1);
        LibraryTest::TearDown();
    }
    // The kind the registry itself holds for a value.
    DWORD stored_kind(const char *name) const {
        HKEY k = nullptr;
        DWORD type = 0;
        if (RegOpenKeyExA(HKEY_CURRENT_CONFIG, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return 0;
        RegQueryValueExA(k, name, nullptr, &type, nullptr, nullptr);
        RegCloseKey(k);
        return type;
    }
    std::string saved_;
};

TEST_F(Win32RegistryTest, ValuesKeepTheirKinds) {
    EXPECT_FALSE(platform::settings::key_exists(key));
    EXPECT_FALSE(platform::settings::read(key, "Baudrate"));
    ASSERT_TRUE(platform::settings::create_key(key));
    EXPECT_TRUE(platform::settings::key_exists(key));
    {
        // The key is made with the library's name as its class.
        HKEY k = nullptr;
        char key_class[32] = {};
        DWORD class_length = sizeof key_class;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_CONFIG, key, 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
        EXPECT_EQ(RegQueryInfoKeyA(k, key_class, &class_length, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(k);
        EXPECT_STREQ(key_class, "QVX_Library");
    }

    Value binary{Kind::binary, {}, 0, {0x01, 0x00, 0xFF}};
    Value dword{Kind::dword, {}, 0x0001C200, {}};
    Value text{Kind::string, "\\\\.\\COM3", 0, {}};
    ASSERT_TRUE(platform::settings::write(key, "ComPort", binary));
    ASSERT_TRUE(platform::settings::write(key, "Baudrate", dword));
    ASSERT_TRUE(platform::settings::write(key, "COM1", text));
    EXPECT_EQ(stored_kind("ComPort"), static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(stored_kind("Baudrate"), static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(stored_kind("COM1"), static_cast<DWORD>(REG_SZ));

    auto b = platform::settings::read(key, "ComPort");
    auto d = platform::settings::read(key, "Baudrate");
    auto s = platform::settings::read(key, "COM1");
    ASSERT_TRUE(b && d && s);
    EXPECT_EQ(b->kind, Kind::binary);
    EXPECT_EQ(b->bytes, (Bytes{0x01, 0x00, 0xFF}));
    EXPECT_EQ(d->kind, Kind::dword);
    EXPECT_EQ(d->number, 0x0001C200u);
    EXPECT_EQ(s->kind, Kind::string);
    EXPECT_EQ(s->text, "\\\\.\\COM3");

    // A value another program wrote as a string without its terminator reads as its bytes.
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_CONFIG, key, 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
    RegSetValueExA(k, "Raw", 0, REG_SZ, reinterpret_cast<const BYTE *>("abc"), 3);
    RegCloseKey(k);
    auto raw = platform::settings::read(key, "Raw");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->text, "abc");
}

TEST_F(Win32RegistryTest, SettingsFileTakesThePlaceOfTheRegistryWhenNamed) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string file = std::string(temp) + "qvx-registry-test.reg";
    std::remove(file.c_str());
    ::setenv("QVX_SETTINGS", file.c_str(), 1);
    ASSERT_TRUE(platform::settings::write(key, "Baudrate", Value{Kind::dword, {}, 9600, {}}));
    ::unsetenv("QVX_SETTINGS");
    EXPECT_FALSE(platform::settings::key_exists(key)); // nothing went to the registry
    ::setenv("QVX_SETTINGS", file.c_str(), 1);
    auto d = platform::settings::read(key, "Baudrate");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->number, 9600u);
    ::unsetenv("QVX_SETTINGS");
    std::remove(file.c_str());
}

} // namespace
} // namespace qvx::testing

#endif
