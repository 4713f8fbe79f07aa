// On Windows the settings store is the registry below HKEY_CURRENT_CONFIG, unless
// $QVX_SETTINGS names a settings file, which then takes its place (tests and simulated
// ports rely on that).
#include "platform/platform.h"
#include "platform/settings_file.h"

#include <windows.h>

namespace qvx::platform::settings {
namespace {

// An open registry key that closes itself.
class Key {
  public:
    // key_ stays null until open or create fills it, and the destructor closes it just when it is
    // set.
    Key() = default;
    // Copying is barred because two Keys with one handle would both close it.
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    // Meant for one open or create per object: a second success would overwrite key_ without
    // closing the first handle.
    bool open(const std::string &path, REGSAM access) {
        return RegOpenKeyExA(HKEY_CURRENT_CONFIG, path.c_str(), 0, access, &key_) == ERROR_SUCCESS;
    }
    // RegCreateKeyExA opens a key that is already there and also makes missing parents, so
    // creating an existing key succeeds. The disposition that tells the two cases apart is not
    // passed on.
    bool create(const std::string &path) {
        DWORD disposition = 0;
        // The library's keys carry its name as their class.
        char key_class[] = "QVX_Library";
        return RegCreateKeyExA(HKEY_CURRENT_CONFIG, path.c_str(), 0, key_class,
                               REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key_,
                               &disposition) == ERROR_SUCCESS;
    }
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

// Turns raw registry bytes into a Value. An unlisted type, or a REG_DWORD that is not four bytes,
// gives nothing, which a caller sees just like a missing value.
std::optional<Value> decode(DWORD type, const std::vector<uint8_t> &data) {
    Value value;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        // The stored terminator is not part of the text, and a value written without one
        // still reads as its bytes.
        size_t length = 0;
        while (length < data.size() && data[length] != 0) ++length;
        value.kind = Kind::string;
        // The bytes 41 42 00 43 read as "AB": whatever follows the first zero is dropped.
        value.text.assign(reinterpret_cast<const char *>(data.data()), length);
        return value;
    }
    case REG_DWORD:
        if (data.size() != 4) return std::nullopt;
        value.kind = Kind::dword;
        // Lowest byte first, so 78 56 34 12 becomes 0x12345678. The casts come before the shifts
        // to keep the top byte out of signed arithmetic.
        value.number = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                       static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
        return value;
    case REG_BINARY:
        value.kind = Kind::binary;
        value.bytes = data;
        return value;
    default:
        return std::nullopt;
    }
}

std::optional<Value> registry_read(const std::string &key, const std::string &name) {
    Key k;
    if (!k.open(key, KEY_QUERY_VALUE)) return std::nullopt;
    // The value may grow between asking its size and reading it; ask again then.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        // With no buffer given, this call just reports the size.
        if (RegQueryValueExA(k.get(), name.c_str(), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        std::vector<uint8_t> data(size);
        // size goes in as the buffer's capacity and comes back as the bytes delivered, so a value
        // that shrank in between is trimmed by the resize below.
        const LONG rc = RegQueryValueExA(k.get(), name.c_str(), nullptr, &type,
                                         data.empty() ? nullptr : data.data(), &size);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) return std::nullopt;
        data.resize(size);
        return decode(type, data);
    }
    // Growth on all four attempts also ends as "no value".
    return std::nullopt;
}

bool registry_write(const std::string &key, const std::string &name, const Value &value) {
    Key k;
    // Creating instead of opening lets a write succeed without an earlier create_key.
    if (!k.create(key)) return false;
    DWORD type = REG_SZ;
    std::vector<uint8_t> data;
    switch (value.kind) {
    case Kind::string:
        data.assign(value.text.begin(), value.text.end());
        // The terminator is stored and counted: "AB" takes three bytes, and decode stops at the
        // third.
        data.push_back(0);
        break;
    case Kind::dword:
        type = REG_DWORD;
        // Same byte order as decode expects.
        for (int shift = 0; shift < 32; shift += 8)
            data.push_back(static_cast<uint8_t>(value.number >> shift));
        break;
    case Kind::binary:
        type = REG_BINARY;
        data = value.bytes;
        break;
    }
    // An empty binary value is stored with length 0 and a null pointer.
    return RegSetValueExA(k.get(), name.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

} // namespace

bool key_exists(const std::string &key) {
    // The override is looked up on each call here, as in the functions below, so no choice of
    // store is cached.
    if (auto file = settings_file::override_path()) return settings_file::key_exists(*file, key);
    Key k;
    // A key that exists but refuses KEY_READ also counts as absent.
    return k.open(key, KEY_READ);
}

bool create_key(const std::string &key) {
    if (auto file = settings_file::override_path()) return settings_file::create_key(*file, key);
    Key k;
    return k.create(key);
}

std::optional<Value> read(const std::string &key, const std::string &name) {
    if (auto file = settings_file::override_path()) return settings_file::read(*file, key, name);
    return registry_read(key, name);
}

bool store_readable() {
    if (auto file = settings_file::override_path())
        return settings_file::file_state(*file) != settings_file::FileState::unreadable;
    // The registry is reported readable without being probed.
    return true;
}

bool write(const std::string &key, const std::string &name, const Value &value) {
    if (auto file = settings_file::override_path())
        return settings_file::write(*file, key, name, value);
    return registry_write(key, name, value);
}

} // namespace qvx::platform::settings
