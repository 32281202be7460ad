// One program per program folder: a named mutex of this session, named after
// the folder, is held for the program's life; a second start on the same
// folder raises the first program's window instead and ends.
#pragma once

#include "win_handles.h"

#include <string>
#include <windows.h>

namespace morunata::win {

class TOneProgram {
public:
    // folder: the program folder (UTF-8).
    explicit TOneProgram(const std::string& folder);

    // Whether this is the only program on the folder (it holds the mutex).
    bool First() const { return FFirst; }
    // Marks the main window as the one a later start raises.
    void MarkWindow(HWND window) const;
    // Shows and raises the first program's window; false when none appeared
    // within the wait.
    bool RaiseFirst(DWORD waitMs = 5000) const;
    // The first program's main window, once it appears within the wait.
    HWND WaitForFirst(DWORD waitMs = 5000) const;

    // The name of the folder's mutex (case and the trailing '\' do not count).
    static std::wstring MutexName(const std::string& folder);

private:
    HWND FindFirst() const;

    unsigned long long FHash;
    UniqueHandle FMutex;
    bool FFirst = false;
};

} // namespace morunata::win
