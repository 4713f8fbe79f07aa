/* Writes docs/errors.md from the library's own tables, through its exported functions, so the
 * page can never say what the library does not. Usage: qvx_errors_doc OUTPUT */
#include <qvx/qvx.h>

#include <stdio.h>
#include <string.h>

/* The function identifier fills the upper 16 bits and the error number the lower 16: function 3
   with number 5 gives 0x00030005. The number is not masked, so it must stay below 0x10000 or it
   would spill into the identifier. */
#define LAST_ERROR_WORD(function, number) (((uint32_t)(function) << 16) | (uint32_t)(number))

int main(int argc, char **argv) {
    char text[QVX_TEXT_SIZE];
    char unknown_error[QVX_TEXT_SIZE], unknown_function[QVX_TEXT_SIZE];
    FILE *out;
    unsigned n;

    if (argc != 2) {
        fprintf(stderr, "usage: qvx_errors_doc OUTPUT\n");
        return 2;
    }
    /* Binary mode keeps single newline characters on Windows too, so the line ends do not depend
       on the platform. */
    out = fopen(argv[1], "wb");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    /* What the tables answer past their ends marks where they end. */
    WComGetErrorString(LAST_ERROR_WORD(0, 0xFFFF), unknown_error);
    WComGetErrorFunction(LAST_ERROR_WORD(0xFFFF, 0), unknown_function);

    fputs("# Error numbers and function identifiers\n\n"
          "<!-- Made by the build from the library's own tables (docs/errors_doc.c); a test\n"
          "     compares this page with what the library says. -->\n\n"
          "A function that fails stores one 32-bit last-error word, (function identifier << 16) |\n"
          "error number, and returns its failure value; the word is never cleared. "
          "`WComGetLastError`\nreads it, `WComGetErrorString` and `WComGetErrorFunction` give "
          "the two halves as text.\nSeveral functions share one identifier. The block service "
          "reports through the store-error\nnumber instead (`GiveLastEeError`).\n\n",
          out);

    fputs("## Error numbers\n\n| number | text |\n|---:|---|\n", out);
    for (n = 0; n < 0xFFFF; ++n) {
        WComGetErrorString(LAST_ERROR_WORD(0, n), text);
        /* The list ends at the first number that reads like the probe 0xFFFF, so the table has to
           run from 0 without gaps: a number behind a gap would not be listed. */
        if (strcmp(text, unknown_error) == 0) break;
        fprintf(out, "| %u | %s |\n", n, text);
    }
    fprintf(out, "\nAny other number reads \"%s\".\n\n", unknown_error);

    fputs("## Function identifiers\n\n| identifier | name |\n|---:|---|\n", out);
    for (n = 0; n < 0xFFFF; ++n) {
        WComGetErrorFunction(LAST_ERROR_WORD(n, 0), text);
        if (strcmp(text, unknown_function) == 0) break;
        fprintf(out, "| %u | %s |\n", n, text);
    }
    fprintf(out, "\nAny other identifier reads \"%s\".\n\n", unknown_function);

    fputs("## Store-error numbers\n\nThe EELITE and EEFULL block service (and the customer-IMEI "
          "exchanges) set these\ninstead of the last-error word.\n\n| number | text |\n|---:|---|\n",
          out);
    {
        /* Held across the calls below, so it relies on each returned string staying unchanged when
           the next one is asked for. The texts are compared, not the pointers. */
        const char *past_end = GiveEeErrorStringToErrorNum(0xFFFFu);
        for (n = 0; n < 0xFFFF; ++n) {
            const char *store_text = GiveEeErrorStringToErrorNum(n);
            if (strcmp(store_text, past_end) == 0) break;
            fprintf(out, "| %u | %s |\n", n, store_text);
        }
        fprintf(out, "\nAny other number reads \"%s\".\n", past_end);
    }
    /* Buffered output may reach the disk only here, so a failed close, as on a full disk, has to
       give exit status 1. */
    return fclose(out) == 0 ? 0 : 1;
}
