/* ping: open a port, ask the phone whether it speaks QVX, close the port.
 *
 * The smallest complete program over the library. Run it with COM1 mapped to the simulated
 * phone (examples/sim.reg does that):
 *
 *     QVX_SETTINGS=examples/sim.reg ./build/examples/example_ping
 */
#include <qvx/qvx.h>

#include <stdio.h>

/* Every failing call leaves one 32-bit word behind: which function failed and why. The
 * library turns both halves into text for us. */
static void print_last_error(const char *what) {
    char error[QVX_TEXT_SIZE], function[QVX_TEXT_SIZE];
    const uint32_t word = WComGetLastError();
    fprintf(stderr, "%s failed: %s (in %s)\n", what, WComGetErrorString(word, error),
            WComGetErrorFunction(word, function));
}

int main(void) {
    char version[QVX_TEXT_SIZE];
    printf("library: %s\n", WLibraryVersion(version));

    /* Port index 0 is COM1; the settings file says what COM1 is (a device or a simulated
     * phone). 115200 baud is the service software's usual speed. */
    QvxHandle port = WComOpen(0, 115200);
    if (port == QVX_INVALID_HANDLE) {
        print_last_error("opening COM1");
        return 1;
    }

    /* WPingMobile sends the ping frame and waits, within the port's time-out, for the phone's
     * answer. 1: the phone is in service mode and answered. */
    int ok = WPingMobile(port) == 1;
    if (ok)
        printf("the phone answered the ping\n");
    else
        print_last_error("pinging the phone");

    WComClose(port);
    return ok ? 0 : 1;
}
