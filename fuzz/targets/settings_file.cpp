// The settings file reader on arbitrary file contents: parsing, every value the library
// reads from it, and a rewrite, which must keep the file or refuse to touch it.
// Seeds reach: qvx::platform::settings_file::parse
// Seeds reach: qvx::platform::settings_file::format_value
// Seeds reach: WComWriteRegistryEx
#include "support/fuzz_support.h"

#include "platform/settings_file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace qvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::fresh_library();
    static fuzz::TemporaryFile *file = nullptr;
    delete file;
    file = new fuzz::TemporaryFile("settings.reg", data, size);
    setenv("QVX_SETTINGS", file->path().c_str(), 1);

    const std::string content(reinterpret_cast<const char *>(data), size);
    for (const auto &line : platform::settings_file::parse(content))
        if (line.kind == platform::settings_file::Line::value_line)
            platform::settings_file::format_value(line.name, line.value);

    int32_t port = 0;
    uint32_t speed = 0, card = 0;
    WComReadRegistry(&port, &speed);
    WComReadRegistryEx(&port, &speed, &card);
    platform::settings::port_mapping("COM1");
    // A port mapped to a device that does not open fails cleanly; a "sim:" mapping opens.
    const QvxHandle h = WComOpen(1, 115200);
    if (h != QVX_INVALID_HANDLE) WComClose(h);

    const bool parsed_cleanly = [&] {
        for (const auto &line : platform::settings_file::parse(content))
            if (line.kind == platform::settings_file::Line::bad_line) return false;
        return true;
    }();
    // Its result follows the key alone (the value writes go unchecked); the file is what counts.
    WComWriteRegistryEx(3, 460800, 2);
    std::ifstream after(file->path(), std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
    if (!parsed_cleanly) fuzz::require(now == content, "a file with bad lines is never rewritten");
    return 0;
}
