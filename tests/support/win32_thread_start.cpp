// Windows test processes wait, as they end, until every thread they made has started.
// GoogleTest starts a helper thread in each of them (it watches the main thread's end to free
// thread-local values); a process that runs one short test can end while that thread is still
// starting, and 32-bit wine then sometimes dies of SIGSEGV as it kills the thread, failing a
// test that passed. A thread counts as started once the loader has run its thread-attach
// callbacks, which come after wine has set the thread up.
#if defined(_WIN32)

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> running_threads{0}; // started and not yet ended, the main thread aside

void NTAPI count_threads(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) ++running_threads;
    if (reason == DLL_THREAD_DETACH) --running_threads;
}

// The threads the system holds for this process, the main thread among them.
long threads_of_this_process() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    long count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

void wait_until_every_thread_started() {
    // Bounded, so that a thread that never starts cannot keep the process alive.
    const ULONGLONG give_up_at = GetTickCount64() + 5000;
    while (GetTickCount64() < give_up_at) {
        const long threads = threads_of_this_process();
        if (threads < 0 || threads - 1 <= running_threads) return;
        Sleep(1);
    }
}

const bool registered = (std::atexit(wait_until_every_thread_started), true);

} // namespace

// The loader calls the callbacks listed in this section in each new thread.
extern "C" __attribute__((section(".CRT$XLD"), used)) const PIMAGE_TLS_CALLBACK
    qvx_count_threads = count_threads;

#endif
