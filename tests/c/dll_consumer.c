/* A C99 program as the library's users write one: it includes only the public header, links
 * against the library (the import library on Windows), calls a few exports, reads the data
 * words and, with COM1 mapped to the simulated phone ($QVX_SETTINGS), talks to the phone and
 * backs a store up through a FILE * from WFileOpen. Exit status 0 on success. */
#include "qvx/qvx.h"
#include "qvx_exports_present.h"

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        char text[QVX_TEXT_SIZE], function[QVX_TEXT_SIZE];
        uint32_t word = WComGetLastError();
        fprintf(stderr, "dll_consumer: %s failed (last error %s in %s)\n", what,
                WComGetErrorString(word, text), WComGetErrorFunction(word, function));
        ++failures;
    }
}

#if defined(QVX_HAS_WComWriteUsedBlocksFromEeliteToFile)
static unsigned progress_calls = 0;
static void QVX_CALL progress(uint16_t first, uint16_t last, uint16_t current) {
    (void)first;
    (void)last;
    (void)current;
    ++progress_calls;
}
#endif

int main(void) {
    char text[QVX_TEXT_SIZE];
    const uint8_t little_endian[4] = {0x01, 0x02, 0x03, 0x04};
    const uint8_t ping = 0x14;
    uint8_t type = 0, length = 0, data[QVX_FRAME_DATA_SIZE];
    const QvxSupportedMobile *mobiles;
    QvxHandle h;
    int rows = 0;

    check(strcmp(WLibraryVersion(text), "QVX 95 Library V4.72 EGold") == 0, "WLibraryVersion");
    check(WGetWord(little_endian) == 0x0201 && WGetLong(little_endian) == 0x04030201UL,
          "WGetWord and WGetLong");
    for (mobiles = WGetSupportedMobiles(); mobiles->identifier != 0; ++mobiles) ++rows;
    check(rows == 25 && mobiles->text[0] == '\0', "WGetSupportedMobiles");

    /* A failure leaves its word, and the texts say what it was. */
    check(WComOpen(10, 115200) == QVX_INVALID_HANDLE && WComGetLastError() == 0x00010001UL,
          "WComOpen outside the port table");
    check(strcmp(WComGetErrorString(WComGetLastError(), text), "Could not open serial device") == 0,
          "WComGetErrorString");

#if defined(QVX_HAS_dwServiceBaseAdr)
    check(dwServiceBaseAdr == 0xE000UL, "dwServiceBaseAdr");
#endif
#if defined(QVX_HAS_DSP_Funktest_Prog)
    check(DSP_Funktest_Prog != NULL && DSP_Funktest_Len > 0, "DSP_Funktest_Prog and _Len");
#endif
#if defined(QVX_HAS_DSP_VP0_Prog)
    check(DSP_VP0_Prog != NULL && DSP_VP0_Len > 0, "DSP_VP0_Prog and _Len");
#endif

    h = WComOpen(0, 115200);
    check(h != QVX_INVALID_HANDLE, "WComOpen of the simulated COM1");
    if (h != QVX_INVALID_HANDLE) {
        check(WComWrite(h, 0x02, 1, &ping) == 1, "WComWrite of a ping");
        check(WComReceive(h, 0x02, 0x14, &type, &length, data) == 1 && type == 0x02 &&
                  length == 2 && data[1] == 0xAA,
              "WComReceive of the ping's answer");
#if defined(QVX_HAS_WComWriteUsedBlocksFromEeliteToFile) && defined(QVX_HAS_WFileOpen)
        {
            /* The FILE * crosses the DLL boundary only as one of the library's own. */
            const char *name = "dll_consumer_eelite.txt";
            FILE *file = WFileOpen(name, "w");
            check(file != NULL, "WFileOpen");
            if (file) {
                check(WComWriteUsedBlocksFromEeliteToFile(h, file, progress) == 1,
                      "WComWriteUsedBlocksFromEeliteToFile");
                check(WFileClose(file) == 0, "WFileClose");
                remove(name);
            }
        }
#endif
        check(WComClose(h) == 1, "WComClose");
    }

    if (failures == 0) printf("dll_consumer: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
