/*
 * Runs the system's open or save dialog on a wide buffer that carries the proposed path in and the
 * chosen path out, converting from and to UTF-8.
 */
#include "file_dialogs.h"

#include "win_text.h"

#include <commdlg.h>
#include <vector>

namespace morunata::win {

std::optional<std::string> RunFileDialog(FileDialog kind, HWND owner, const std::string& fileName, DWORD& flags)
{
    // The longest path the wide API takes; a longer proposal is cut to fit.
    std::vector<wchar_t> buffer(32768);
    std::wstring proposed = MessageToWide(fileName);
    // At most 32767 characters are kept, so the buffer's last element stays the terminating zero.
    proposed.resize(std::min(proposed.size(), buffer.size() - 1));
    std::copy(proposed.begin(), proposed.end(), buffer.begin());
    OPENFILENAMEW ofn {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.Flags = flags;
    BOOL confirmed = kind == FileDialog::Open ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    // A dialog that fails also ends here, just like a cancel, and the caller's flags stay as they
    // were.
    if (!confirmed)
        return std::nullopt;
    flags = ofn.Flags;
    return WideToUtf8(buffer.data());
}

} // namespace morunata::win
