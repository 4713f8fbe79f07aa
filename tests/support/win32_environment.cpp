// setenv and unsetenv on Windows, for the tests that change $QVX_SETTINGS.
#if defined(_WIN32)

#include "support/library_test.h"

#include <cstdlib>

int setenv(const char *name, const char *value, int overwrite) {
    if (!overwrite && std::getenv(name)) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

int unsetenv(const char *name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

#endif
