/*
 * Wraps the system calls the tool needs, mostly as one Windows and one POSIX branch per function:
 * unique temporary files, clean-up on an interrupt, stream redirection, pipes and the search for
 * serial ports. Failures come back as an empty string, false, null or a negative number, or pass
 * silently, and it is left to the caller to report them. The interrupt handlers share two
 * file-level variables with remove_on_interrupt, which borrows the caller's array of paths, so
 * later changes to those strings are seen when a signal arrives.
 */
#include "system.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qvx_tool::system {
namespace {

// Borrowed, not copied: the array and the strings it points to must stay valid for as long as the
// handlers are installed. Until then the count of 0 keeps the removal loop from touching the null
// pointer.
const char *const *interrupt_paths = nullptr;
size_t interrupt_count = 0;

// An empty string marks an unused entry and is skipped. On POSIX this runs inside a signal
// handler, so nothing that allocates or locks may be added here.
void remove_registered() {
    for (size_t i = 0; i < interrupt_count; ++i)
        if (interrupt_paths[i][0]) remove_file(interrupt_paths[i]);
}

std::string random_suffix() {
    static std::mt19937 generator{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    // The sizeof counts the closing NUL, so one is taken off to pick among the 36 characters only.
    for (int i = 0; i < 6; ++i) s += letters[generator() % (sizeof letters - 1)];
    return s;
}

#if defined(_WIN32)
BOOL WINAPI on_console_event(DWORD) {
    remove_registered();
    return FALSE; // the default handler ends the process
}
#else
void on_signal(int signal_number) {
    remove_registered();
    // With the default action back in place, raising the signal again ends the process by that
    // signal, so the parent sees an interrupted process and not an ordinary exit.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}
#endif

} // namespace

std::string temporary_directory() {
#if !defined(_WIN32)
    // (On Windows the system's own: TMP or TEMP.)
    if (const char *dir = std::getenv("TMPDIR"); dir && *dir) return dir;
#endif
    std::error_code error;
    const auto dir = std::filesystem::temp_directory_path(error);
    return error ? std::string(".") : dir.string();
}

// The exclusive flag makes the test for an existing name and the creation one step, so two
// processes cannot both get the same file. Only a name already taken leads to another suffix, up
// to 100 tries; another error, such as a missing directory, ends the search at once.
std::string create_unique_file(const std::string &dir, const std::string &stem, const std::string &suffix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = dir + "/" + stem + "-" + random_suffix() + suffix;
#if defined(_WIN32)
        const int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, 0600);
        if (fd >= 0) {
            _close(fd);
            return path;
        }
#else
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd >= 0) {
            close(fd);
            return path;
        }
#endif
        if (errno != EEXIST) return {};
    }
    return {};
}

std::string create_unique_directory(const std::string &stem) {
    const std::string dir = temporary_directory();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = dir + "/" + stem + "-" + random_suffix();
        std::error_code error;
        // When a directory of that name already exists the call returns false without setting an
        // error, which leads to the next suffix.
        if (std::filesystem::create_directory(path, error)) return path;
        if (error) return {};
    }
    return {};
}

void set_environment(const std::string &name, const std::string &value) {
#if defined(_WIN32)
    // An empty value removes the variable here, whereas setenv below keeps it with an empty value.
    _putenv_s(name.c_str(), value.c_str());
    SetEnvironmentVariableA(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

bool stderr_is_terminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

void remove_on_interrupt(const char *const *paths, size_t count) {
    // The variables are set before the handlers go in, so a signal that arrives straight away
    // finds the list.
    interrupt_paths = paths;
    interrupt_count = count;
#if defined(_WIN32)
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
#endif
}

void remove_file(const char *path) {
#if defined(_WIN32)
    DeleteFileA(path);
#else
    unlink(path);
#endif
}

StreamRedirect::StreamRedirect(int descriptor, std::FILE *file) : descriptor_(descriptor) {
    // Text buffered so far belongs to the old destination and must leave before the descriptor is
    // switched.
    std::fflush(descriptor == 1 ? stdout : stderr);
#if defined(_WIN32)
    saved_ = _dup(descriptor);
    if (saved_ >= 0) _dup2(_fileno(file), descriptor);
#else
    saved_ = dup(descriptor);
    // If the copy fails, saved_ stays negative and the stream is left alone, which restore() then
    // recognises.
    if (saved_ >= 0) dup2(fileno(file), descriptor);
#endif
}

StreamRedirect::~StreamRedirect() { restore(); }

void StreamRedirect::restore() {
    if (saved_ < 0) return;
    // What was printed during the redirection is still in the buffer and must reach the file
    // before the descriptor points back.
    std::fflush(descriptor_ == 1 ? stdout : stderr);
#if defined(_WIN32)
    _dup2(saved_, descriptor_);
    _close(saved_);
#else
    dup2(saved_, descriptor_);
    close(saved_);
#endif
    // Marks the stream as restored, so the destructor after an explicit restore() does nothing.
    saved_ = -1;
}

bool make_pipe(Pipe &pipe) {
    int ends[2];
#if defined(_WIN32)
    if (_pipe(ends, 65536, _O_BINARY | _O_NOINHERIT) != 0) return false;
    pipe.write_end = _fdopen(ends[1], "wb");
#else
    if (::pipe(ends) != 0) return false;
    // Closed on exec, because a child process that inherited the writing end would keep the reader
    // from ever seeing the end of the data.
    for (int end : ends) fcntl(end, F_SETFD, FD_CLOEXEC);
    pipe.write_end = fdopen(ends[1], "w");
#endif
    if (!pipe.write_end) {
        close_descriptor(ends[0]);
        close_descriptor(ends[1]);
        return false;
    }
    pipe.read_end = ends[0];
    return true;
}

long read_descriptor(int descriptor, char *buffer, size_t size) {
#if defined(_WIN32)
    // The count is limited to 1 MiB per call, as _read takes an unsigned int; callers must accept
    // fewer bytes than they asked for.
    return _read(descriptor, buffer, static_cast<unsigned>(std::min<size_t>(size, 1u << 20)));
#else
    for (;;) {
        const ssize_t got = read(descriptor, buffer, size);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
#endif
}

void close_descriptor(int descriptor) {
#if defined(_WIN32)
    _close(descriptor);
#else
    close(descriptor);
#endif
}

std::FILE *duplicate_stderr() {
#if defined(_WIN32)
    const int fd = _dup(_fileno(stderr));
    return fd >= 0 ? _fdopen(fd, "w") : nullptr;
#else
    const int fd = dup(STDERR_FILENO);
    return fd >= 0 ? fdopen(fd, "w") : nullptr;
#endif
}

std::vector<SerialDevice> serial_devices() {
    std::vector<SerialDevice> devices;
#if defined(_WIN32)
    // The serial ports the drivers registered: value names are driver devices, data the COM name.
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return devices;
    for (DWORD i = 0;; ++i) {
        char name[256], data[256];
        // The sizes are both input and output, so they are set afresh for each value.
        DWORD name_size = sizeof name, data_size = sizeof data, type = 0;
        if (RegEnumValueA(key, i, name, &name_size, nullptr, &type, reinterpret_cast<BYTE *>(data), &data_size) !=
            ERROR_SUCCESS)
            break;
        if (type != REG_SZ || data_size == 0) continue;
        // Registry strings may be stored without a NUL; the limit keeps the added one inside the
        // buffer.
        data[std::min<DWORD>(data_size, sizeof data - 1)] = '\0';
        devices.push_back({data, name});
    }
    RegCloseKey(key);
#else
    namespace fs = std::filesystem;
    // A directory that does not exist sets the error and gives an empty range, so the loops below
    // just do not run.
    std::error_code error;
    // Stable names first: they survive replugging and say what the adapter is.
    for (const auto &entry : fs::directory_iterator("/dev/serial/by-id", error)) {
        std::error_code target_error;
        const auto target = fs::canonical(entry.path(), target_error);
        devices.push_back({entry.path().string(), target_error ? "" : target.string()});
    }
    // ttyS0-ttyS31 always exist; only those with a driver behind them (a device link in
    // sysfs that is not the placeholder serial8250 with no port) are present.
    std::vector<SerialDevice> plain;
    for (const auto &entry : fs::directory_iterator("/sys/class/tty", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ttyUSB", 0) != 0 && name.rfind("ttyACM", 0) != 0 && name.rfind("ttyS", 0) != 0) continue;
        std::error_code link_error;
        // The last part of the link's target is the driver's name, which becomes the description.
        const auto driver = fs::read_symlink(entry.path() / "device" / "driver", link_error);
        if (link_error) continue;
        const std::string driver_name = driver.filename().string();
        if (name.rfind("ttyS", 0) == 0) {
            // The legacy driver lists every possible port; a present one has a type other than 0.
            std::FILE *type_file = std::fopen((entry.path() / "type").string().c_str(), "r");
            int type = 0;
            if (type_file) {
                if (std::fscanf(type_file, "%d", &type) != 1) type = 0;
                std::fclose(type_file);
            }
            if (type == 0) continue;
        }
        plain.push_back({"/dev/" + name, driver_name});
    }
    // Shorter names go first, so /dev/ttyS2 comes before /dev/ttyS10, which plain text order would
    // reverse.
    std::sort(plain.begin(), plain.end(), [](const SerialDevice &a, const SerialDevice &b) {
        return a.device.size() != b.device.size() ? a.device.size() < b.device.size() : a.device < b.device;
    });
    devices.insert(devices.end(), plain.begin(), plain.end());
#endif
    return devices;
}

} // namespace qvx_tool::system
