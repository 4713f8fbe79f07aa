/* service_mode: bring a switched-off phone into service mode by the boot route, then ask it
 * what it is.
 *
 * COM2 in examples/sim.reg is a simulated phone that starts switched off: only its boot ROM
 * listens. WInitServiceMode raises the ignition (DTR), wakes the boot ROM at 19200 baud,
 * sends the boot block and waits for the service software to answer at the port's speed.
 */
#include <qvx/qvx.h>

#include <stdio.h>

static int failed(const char *what) {
    char error[QVX_TEXT_SIZE], function[QVX_TEXT_SIZE];
    const uint32_t word = WComGetLastError();
    fprintf(stderr, "%s failed: %s (in %s)\n", what, WComGetErrorString(word, error),
            WComGetErrorFunction(word, function));
    return 1;
}

int main(void) {
    QvxHandle port = WComOpen(1, 115200); /* COM2 */
    if (port == QVX_INVALID_HANDLE) return failed("opening COM2");

    /* A switched-off phone does not answer a ping: that is how a station tells the routes
     * apart. */
    if (WPingMobileFast(port) == 1) printf("the phone was already in service mode\n");

    /* No flush before, no extra delay: the boot route as a production line runs it. */
    if (!WInitServiceMode(port, 0, 0)) {
        failed("the boot route");
        WComClose(port);
        return 1;
    }

    int32_t in_service = 0;
    if (!WTestServiceMode(port, &in_service)) {
        failed("asking the phone for its mode");
        WComClose(port);
        return 1;
    }
    printf("service mode: %s\n", in_service ? "yes" : "no");

    /* The phone's own counters, read from its block store. */
    uint32_t operating = 0, talk = 0;
    if (WReadOperateAndTalkTime(port, &operating, &talk))
        printf("operating time: %lu, talk time: %lu\n", (unsigned long)operating,
               (unsigned long)talk);
    else
        failed("reading the operating and talk time");

    WComClose(port);
    return in_service ? 0 : 1;
}
