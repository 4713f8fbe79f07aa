// What the tool needs of the operating system, behind small functions: everything else in
// the tool is the same code on POSIX and Windows.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qvx_tool::system {

// The directory for temporary files ($TMPDIR, or the system's own).
std::string temporary_directory();
// Creates a new empty file "<dir>/<stem>-XXXXXX<suffix>" that did not exist before; its path,
// or "" when it cannot be made.
std::string create_unique_file(const std::string &dir, const std::string &stem, const std::string &suffix);
// Creates a new directory "<temporary directory>/<stem>-XXXXXX"; its path, or "".
std::string create_unique_directory(const std::string &stem);

void set_environment(const std::string &name, const std::string &value);
bool stderr_is_terminal();

// Called once: on SIGINT/SIGTERM (Ctrl-C, Ctrl-Break or closing the console on Windows) the
// files named by `paths` are removed before the process ends. `paths` holds NUL-terminated
// paths the handler reads without allocating.
void remove_on_interrupt(const char *const *paths, size_t count);
// Removes a file as the interrupt handler does (no allocation).
void remove_file(const char *path);

// Points a standard stream's descriptor (1 or 2) at `file` until restore(): the library writes
// its block-file messages to the process's standard streams.
class StreamRedirect {
  public:
    StreamRedirect(int descriptor, std::FILE *file);
    ~StreamRedirect();
    void restore();
    StreamRedirect(const StreamRedirect &) = delete;
    StreamRedirect &operator=(const StreamRedirect &) = delete;

  private:
    int descriptor_, saved_ = -1;
};

// A pipe whose reading end a thread of the tool empties while the library writes to the other.
struct Pipe {
    int read_end = -1;
    std::FILE *write_end = nullptr; // closing it ends what the reading end gives
};
// False when the system gives no pipe.
bool make_pipe(Pipe &pipe);
// Bytes read from the descriptor: 0 at its end, below 0 on a failure.
long read_descriptor(int descriptor, char *buffer, size_t size);
void close_descriptor(int descriptor);

// A copy of standard error's descriptor as a stream of its own (for progress bars that keep
// drawing while standard error is redirected), or null.
std::FILE *duplicate_stderr();

// Serial devices present on this machine, as the port's settings value would name them.
struct SerialDevice {
    std::string device;      // "/dev/ttyUSB0", "/dev/serial/by-id/...", "COM3"
    std::string description; // what the system says about it ("" when nothing)
};
std::vector<SerialDevice> serial_devices();

} // namespace qvx_tool::system
