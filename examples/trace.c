/* trace: record every frame of a short session in a trace file, then show the file.
 *
 * The trace writes one line a frame or raw byte sequence, with the direction, a millisecond
 * stamp and the bytes in hex (docs/trace.md describes the lines). A station keeps such a file
 * for a phone that failed.
 */
#include <qvx/qvx.h>

#include <stdio.h>

int main(void) {
    const char *trace_name = "example_session.trace";
    QvxHandle port = WComOpen(0, 115200);
    if (port == QVX_INVALID_HANDLE) {
        fprintf(stderr, "cannot open COM1\n");
        return 1;
    }
    if (!WComStartDebugging(port, trace_name)) {
        fprintf(stderr, "cannot start the trace\n");
        WComClose(port);
        return 1;
    }
    const int answered = WPingMobile(port) == 1;
    uint8_t word[4];
    const int peeked = WPeekMemory(port, 0x100000, 0x100000 + sizeof word, word) == 1;
    WComStopDebugging(port);
    WComClose(port);

    FILE *trace = fopen(trace_name, "r");
    if (!trace) return 1;
    char line[512];
    while (fgets(line, sizeof line, trace)) fputs(line, stdout);
    fclose(trace);
    remove(trace_name);
    return answered && peeked ? 0 : 1;
}
