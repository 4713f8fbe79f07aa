// Serial devices on Windows: the COM port opened exclusively for synchronous I/O, its DCB
// and total time-outs, the modem lines through EscapeCommFunction.
#include "platform/platform.h"

#include <windows.h>

#include <limits>

namespace qvx::platform {
namespace {

// The line settings the library always applies; only baud rate and parity vary. Parity
// checking is on although the parity is "none" by default, so that the boot route's even
// parity needs nothing but the parity field changed.
DCB line_control_block(const LineSettings &settings) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = settings.baud_rate;
    dcb.fBinary = TRUE;
    dcb.fParity = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    dcb.XonLim = 0;
    dcb.XoffLim = 0;
    dcb.ByteSize = 8;
    dcb.Parity = settings.parity; // the parity codes are the platform's own (NOPARITY ...)
    dcb.StopBits = ONESTOPBIT;
    dcb.XonChar = 0x6E;
    dcb.XoffChar = 0x66;
    dcb.ErrorChar = 0x72;
    dcb.EofChar = 0;
    dcb.EvtChar = 0x76;
    return dcb;
}

// Total time-outs only, so a read returns what has arrived when its time runs out. All-zero
// read time-outs would make ReadFile wait for every byte forever; for 0 ms the interval
// time-out of MAXDWORD asks for "return at once with what is there" instead.
COMMTIMEOUTS total_timeouts(uint32_t read_ms, uint32_t write_ms) {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = read_ms == 0 ? MAXDWORD : 0;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = read_ms;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = write_ms;
    return t;
}

// A device without modem lines (a virtual COM port, a pseudo-terminal behind wine) rejects
// the request as unsupported; as on POSIX there is nothing to raise or lower then.
bool modem_line_done(BOOL ok) {
    if (ok) return true;
    const DWORD error = GetLastError();
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

constexpr DWORD max_transfer = std::numeric_limits<DWORD>::max();

class Win32Line final : public Line {
  public:
    explicit Win32Line(HANDLE handle) : handle_(handle) {}
    ~Win32Line() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }

    bool apply(const LineSettings &settings) override {
        DCB dcb = line_control_block(settings);
        return SetCommState(handle_, &dcb) != FALSE;
    }

    bool current_baud_rate(uint32_t &baud_rate) override {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(handle_, &dcb)) return false;
        baud_rate = dcb.BaudRate;
        return true;
    }

    bool set_timeouts(uint32_t read_ms, uint32_t write_ms) override {
        COMMTIMEOUTS t = total_timeouts(read_ms, write_ms);
        return SetCommTimeouts(handle_, &t) != FALSE;
    }

    bool read(uint8_t *buffer, size_t n, size_t &got) override {
        got = 0;
        DWORD count = 0;
        const DWORD wanted = n > max_transfer ? max_transfer : static_cast<DWORD>(n);
        const BOOL ok = ReadFile(handle_, buffer, wanted, &count, nullptr);
        got = count;
        return ok != FALSE;
    }

    bool write(const uint8_t *bytes, size_t n, size_t &written) override {
        written = 0;
        DWORD count = 0;
        const DWORD wanted = n > max_transfer ? max_transfer : static_cast<DWORD>(n);
        const BOOL ok = WriteFile(handle_, bytes, wanted, &count, nullptr);
        written = count;
        return ok != FALSE;
    }

    bool set_rts(bool high) override {
        return modem_line_done(EscapeCommFunction(handle_, high ? SETRTS : CLRRTS));
    }
    bool set_dtr(bool high) override {
        return modem_line_done(EscapeCommFunction(handle_, high ? SETDTR : CLRDTR));
    }

    bool purge() override {
        return PurgeComm(handle_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) !=
               FALSE;
    }

    bool clear_errors() override {
        DWORD errors = 0;
        COMSTAT status{};
        return ClearCommError(handle_, &errors, &status) != FALSE;
    }

    bool purge_receive() override {
        return PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR) != FALSE;
    }

    bool set_buffer_sizes(uint32_t in, uint32_t out) override {
        return SetupComm(handle_, in, out) != FALSE;
    }

    bool read_configuration(DeviceConfiguration &configuration) override {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(handle_, &dcb)) return false;
        configuration.settings.baud_rate = dcb.BaudRate;
        configuration.settings.parity = dcb.Parity;
        configuration.dtr_control = dcb.fDtrControl == DTR_CONTROL_ENABLE;
        configuration.rts_control = dcb.fRtsControl == RTS_CONTROL_ENABLE;
        return true;
    }

    // The device's own block with the settings and the modem lines' control changed.
    bool apply_configuration(const DeviceConfiguration &configuration) override {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(handle_, &dcb)) return false;
        dcb.BaudRate = configuration.settings.baud_rate;
        dcb.Parity = configuration.settings.parity;
        dcb.fDtrControl = configuration.dtr_control ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        dcb.fRtsControl = configuration.rts_control ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
        return SetCommState(handle_, &dcb) != FALSE;
    }

    bool bytes_waiting(size_t &count) override {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(handle_, &errors, &status)) return false;
        count = status.cbInQue;
        return true;
    }

    bool close() override {
        if (handle_ == INVALID_HANDLE_VALUE) return true;
        HANDLE h = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(h) != FALSE;
    }

    void sleep_ms(uint32_t ms) override { Sleep(ms); }
    uint64_t monotonic_ms() override { return host_monotonic_ms(); }
    uint64_t counter() override {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return static_cast<uint64_t>(now.QuadPart);
    }
    uint64_t counter_frequency() override {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        return static_cast<uint64_t>(frequency.QuadPart);
    }

    // Kernel handles fit in 32 bits, so callers can hand the truncated value back.
    std::optional<uint32_t> native_handle() const override {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle_));
    }

  private:
    HANDLE handle_;
};

} // namespace

std::unique_ptr<Line> open_device(const std::string &device) {
    // The handle is inheritable by child processes, as the port has always been opened.
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = nullptr;
    attributes.bInheritHandle = TRUE;
    HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0 /* not shared */,
                                &attributes, OPEN_EXISTING, 0 /* synchronous */, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32Line>(handle);
}

} // namespace qvx::platform
