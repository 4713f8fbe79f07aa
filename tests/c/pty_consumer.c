/* A C99 program that uses only the public header and libqvx.so: with $QVX_SETTINGS naming a
 * pseudo-terminal as COM1, it opens the port, writes and reads bytes that the other end sees
 * and sends, and closes it. Exit status 0 on success. */
#define _XOPEN_SOURCE 600
#include "qvx/qvx.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Prints the library's last error word as text, with the function that stored it, and returns 1 so
   that main can end with "return fail(...)". For a step outside the library, such as fopen, the
   word printed is whatever the library last held. */
static int fail(const char *what) {
    char text[QVX_TEXT_SIZE], function[QVX_TEXT_SIZE];
    uint32_t word = WComGetLastError();
    fprintf(stderr, "pty_consumer: %s failed: %s (%s)\n", what, WComGetErrorString(word, text),
            WComGetErrorFunction(word, function));
    return 1;
}

int main(void) {
    const uint8_t ping = 0x14;
    const uint8_t answer[] = {0x02, 0x02, 0x00, 0x14, 0xAA};
    uint8_t seen[8], type = 0, length = 0, data[QVX_FRAME_DATA_SIZE];
    char settings[64], version[QVX_TEXT_SIZE];
    QvxHandle h;
    FILE *file;
    size_t got = 0;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    /* The slave side can be opened only after grantpt and unlockpt, and WComOpen opens it below. */
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return fail("posix_openpt");

    /* The process id in the name keeps two runs at the same time from sharing a settings file. */
    snprintf(settings, sizeof settings, "/tmp/qvx-c-consumer-%ld.reg", (long)getpid());
    file = fopen(settings, "w");
    if (!file) return fail("settings file");
    fprintf(file, "[QVX_Library\\Ports]\n\"COM1\"=\"%s\"\n", ptsname(master));
    fclose(file);
    /* Set before the library calls below, so that port 0, which is COM1, resolves to the slave's
       path. */
    setenv("QVX_SETTINGS", settings, 1);

    printf("%s\n", WLibraryVersion(version));
    h = WComOpen(0, 115200);
    if (h == QVX_INVALID_HANDLE) return fail("WComOpen");
    if (!WComWrite(h, 0x02, 1, &ping)) return fail("WComWrite");
    /* A read may return only part of the frame, so the bytes collect in seen until four are there;
       each wait is limited to one second. */
    while (got < 4) {
        struct pollfd p;
        ssize_t r;
        p.fd = master;
        p.events = POLLIN;
        if (poll(&p, 1, 1000) <= 0) return fail("reading the other end");
        r = read(master, seen + got, sizeof seen - got);
        if (r > 0) got += (size_t)r;
    }
    /* Type 0x02, length 1, the check byte 0x02 ^ 0x01 = 0x03, then the ping itself. */
    if (memcmp(seen, "\x02\x01\x03\x14", 4) != 0) return fail("bytes seen by the other end");
    if (write(master, answer, sizeof answer) != (ssize_t)sizeof answer) return fail("write");
    if (!WComRead(h, &type, &length, data)) return fail("WComRead");
    /* The length 2 covers the echoed 0x14 in data[0] and 0xAA in data[1]; the three header bytes
       are not part of it. */
    if (type != 0x02 || length != 2 || data[1] != 0xAA) return fail("answer");
    if (!WComClose(h)) return fail("WComClose");
    remove(settings);
    close(master);
    printf("pty exchange ok\n");
    return 0;
}
