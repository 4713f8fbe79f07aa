/* backup_restore: save a phone's EELITE block store to a block text file, change a block,
 * put the file back and check that the block is as it was.
 *
 * This is what a repair station does before it touches a phone: a phone's calibration lives
 * in these blocks, and a phone whose blocks are lost is a returned phone.
 */
#include <qvx/qvx.h>

#include <stdio.h>
#include <string.h>

static int failed(const char *what) {
    char error[QVX_TEXT_SIZE], function[QVX_TEXT_SIZE];
    const uint32_t word = WComGetLastError();
    fprintf(stderr, "%s failed: %s (in %s); store error %lu: %s\n", what,
            WComGetErrorString(word, error), WComGetErrorFunction(word, function),
            (unsigned long)GiveLastEeError(), GiveEeErrorStringToErrorNum(GiveLastEeError()));
    return 1;
}

/* Called once a block: enough for a progress bar. */
static void QVX_CALL progress(uint16_t first, uint16_t last, uint16_t current) {
    printf("\rblock %u (%u..%u)", current, first, last);
    fflush(stdout);
}

/* The first block the store has, with its size and contents. */
static int first_block(QvxHandle port, uint16_t *id, uint16_t *size, uint8_t *data,
                       uint16_t capacity) {
    uint16_t highest = 0;
    if (!WGiveEeliteMaxBlockId(port, &highest)) return 0;
    for (uint16_t candidate = 0; candidate <= highest; ++candidate) {
        uint8_t version = 0;
        if (!WGiveEeliteBlockVersionAndSize(port, candidate, size, &version)) continue;
        if (*size == 0 || *size > capacity) continue;
        *id = candidate;
        return WReadEelite(port, candidate, 0, *size, data);
    }
    return 0;
}

int main(void) {
    const char *file_name = "example_eelite_backup.txt";
    uint8_t before[256], changed[256], after[256];
    uint16_t id = 0, size = 0;

    QvxHandle port = WComOpen(0, 115200);
    if (port == QVX_INVALID_HANDLE) return failed("opening COM1");

    if (!first_block(port, &id, &size, before, sizeof before)) return failed("reading a block");
    printf("block %u has %u bytes\n", id, size);

    /* 1. Back up. The FILE * must come from the library's own C runtime (WFileOpen), which
     *    matters on Windows, where an application may use another one. */
    FILE *file = WFileOpen(file_name, "w");
    if (!file) return failed("creating the backup file");
    int saved = WComWriteUsedBlocksFromEeliteToFile(port, file, progress);
    WFileClose(file);
    printf("\n");
    if (!saved) return failed("the backup");

    /* 2. Change the block, as a faulty calibration step would. */
    memcpy(changed, before, size);
    for (uint16_t i = 0; i < size; ++i) changed[i] ^= 0xFF;
    if (!WWriteEelite(port, id, 0, size, changed)) return failed("changing the block");

    /* 3. Restore from the file: every block the file holds is written back. */
    file = WFileOpen(file_name, "r");
    if (!file) return failed("opening the backup file");
    int restored = WComWriteFromFileToEelite(port, file, progress);
    WFileClose(file);
    printf("\n");
    if (!restored) return failed("the restore");

    /* 4. Verify by reading back. */
    if (!WReadEelite(port, id, 0, size, after)) return failed("reading the block back");
    const int same = memcmp(before, after, size) == 0;
    printf("block %u after the restore: %s\n", id, same ? "as before" : "DIFFERENT");

    WComClose(port);
    remove(file_name);
    return same ? 0 : 1;
}
