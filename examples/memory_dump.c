/* memory_dump: read a stretch of the phone's memory and print it as a hex dump.
 *
 * WPeekMemory reads the range [start, end), asking the phone for 31 bytes a frame until it
 * has them all; the caller sees one call. Here: the first 128 bytes of the phone's flash.
 */
#include <qvx/qvx.h>

#include <stdio.h>

int main(void) {
    enum { count = 128 };
    const uint32_t flash = 0x100000;
    uint8_t bytes[count];

    QvxHandle port = WComOpen(0, 115200);
    if (port == QVX_INVALID_HANDLE) {
        fprintf(stderr, "cannot open COM1\n");
        return 1;
    }
    if (!WPeekMemory(port, flash, flash + count, bytes)) {
        char error[QVX_TEXT_SIZE];
        fprintf(stderr, "peek failed: %s\n", WComGetErrorString(WComGetLastError(), error));
        WComClose(port);
        return 1;
    }
    for (unsigned row = 0; row < count; row += 16) {
        printf("%06lX ", (unsigned long)(flash + row));
        for (unsigned i = 0; i < 16; ++i) printf(" %02X", bytes[row + i]);
        printf("  ");
        for (unsigned i = 0; i < 16; ++i) {
            const uint8_t c = bytes[row + i];
            putchar(c >= 0x20 && c < 0x7F ? c : '.');
        }
        putchar('\n');
    }
    WComClose(port);
    return 0;
}
