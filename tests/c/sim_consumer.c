/* A C99 program that uses only the public header and libqvx.so: with $QVX_SETTINGS mapping
 * COM1 to a simulated phone that is switched off ("sim:off", real time), it brings the phone
 * into service mode by the boot route, reads an EEFULL block and closes the port; opened
 * again, the port reaches the same phone, still in service mode. Exit status 0 on success. */
#define _XOPEN_SOURCE 600
#include "qvx/qvx.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int fail(const char *what) {
    char text[QVX_TEXT_SIZE], function[QVX_TEXT_SIZE];
    uint32_t word = WComGetLastError();
    fprintf(stderr, "sim_consumer: %s failed: %s (%s)\n", what, WComGetErrorString(word, text),
            WComGetErrorFunction(word, function));
    return 1;
}

int main(void) {
    char settings[64];
    uint8_t version = 0, data[64];
    uint16_t size = 0;
    uint32_t operating = 0, talk = 0;
    int32_t in_service = 0;
    QvxHandle h;
    FILE *file;

    snprintf(settings, sizeof settings, "/tmp/qvx-sim-consumer-%ld.reg", (long)getpid());
    file = fopen(settings, "w");
    if (!file) return fail("settings file");
    fprintf(file, "[QVX_Library\\Ports]\n\"COM1\"=\"sim:off\"\n");
    fclose(file);
    setenv("QVX_SETTINGS", settings, 1);

    h = WComOpen(0, 115200);
    if (h == QVX_INVALID_HANDLE) return fail("WComOpen");
    if (WPingMobileFast(h)) {
        fprintf(stderr, "sim_consumer: a switched-off phone answered the ping\n");
        return 1;
    }
    if (!WInitServiceMode(h, 0, 0)) return fail("WInitServiceMode");
    if (!WTestServiceMode(h, &in_service) || !in_service) return fail("WTestServiceMode");
    if (!WReadEefullBlock(h, 5011, &size, &version, data)) return fail("WReadEefullBlock");
    if (size != 8 || version != 1) {
        fprintf(stderr, "sim_consumer: block 5011 has size %u, version %u\n", size, version);
        return 1;
    }
    if (!WComClose(h)) return fail("WComClose");

    h = WComOpen(0, 115200);
    remove(settings);
    if (h == QVX_INVALID_HANDLE) return fail("WComOpen again");
    if (!WReadOperateAndTalkTime(h, &operating, &talk)) return fail("WReadOperateAndTalkTime");
    if (operating != data[0] + 256u * data[1] + 65536u * data[2] + 16777216u * data[3] ||
        talk != data[4] + 256u * data[5] + 65536u * data[6] + 16777216u * data[7]) {
        fprintf(stderr, "sim_consumer: operating %lu, talk %lu differ from the block\n",
                (unsigned long)operating, (unsigned long)talk);
        return 1;
    }
    printf("service mode; operating time %lu, talk time %lu\n", (unsigned long)operating,
           (unsigned long)talk);
    return WComClose(h) ? 0 : fail("WComClose");
}
