// POSIX calls that the core's unit tests use and the Windows C runtime lacks,
// for the cross-compiled unit tests (forced in by tests/unit/CMakeLists.txt).
#pragma once

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <string.h>

// Makes a fresh folder from a pattern ending in XXXXXX; the pattern, or null.
inline char* mkdtemp(char* pattern)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        char trial[1024];
        size_t n = strlen(pattern);
        if (n >= sizeof trial)
            return nullptr;
        memcpy(trial, pattern, n + 1);
        if (_mktemp_s(trial, n + 1) != 0)
            return nullptr;
        if (_mkdir(trial) == 0) {
            memcpy(pattern, trial, n + 1);
            return pattern;
        }
    }
    return nullptr;
}
#endif
