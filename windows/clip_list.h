// The virtual clip list: a LBS_NODATA | LBS_OWNERDRAWFIXED list box whose
// rows TMainForm holds. Its keys go to the form, typed characters feed a
// type-ahead that finds nothing, and each row is painted off screen.
#pragma once

#include "app/main_form.h"
#include "clip_rows.h"
#include "win_handles.h"

#include <memory>
#include <string>
#include <windows.h>

namespace morunata::win {

class TClipList {
public:
    TClipList(HWND parent, int id, HFONT font);
    ~TClipList();
    TClipList(const TClipList&) = delete;
    TClipList& operator=(const TClipList&) = delete;

    // The form that holds the rows; nothing reaches it before.
    void SetForm(TMainForm* form) { FForm = form; }
    // Font and row height anew at that DPI.
    void Rescale(HFONT font, UINT dpi);
    void DrawItem(const DRAWITEMSTRUCT& item);

    HWND Handle() const { return FHandle; }

private:
    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    LRESULT Message(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    void Char(wchar_t ch);

    HWND FHandle;
    TMainForm* FForm = nullptr;
    std::unique_ptr<TRowBuffer> FRows;
    // The type-ahead text and the time of the last typed key.
    std::wstring FSearch;
    DWORD FLastKeyTime = 0;
    bool FHaveKeyTime = false;
};

} // namespace morunata::win
