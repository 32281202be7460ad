// Small owning types for the system's handles, so that nothing is freed by
// hand and every failure path frees what it made: GDI objects, icons, menus,
// accelerator tables, kernel handles, global memory, an open clipboard.
#pragma once

#include <utility>
#include <windows.h>

namespace morunata::win {

// Owns one handle of type H, released with Free(H) unless it is null.
template <typename H, auto Free> class Owned {
public:
    Owned() = default;
    explicit Owned(H handle)
        : FHandle(handle)
    {
    }
    ~Owned() { reset(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept
        : FHandle(other.release())
    {
    }
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    H get() const { return FHandle; }
    explicit operator bool() const { return FHandle != Null; }
    H release() { return std::exchange(FHandle, Null); }
    void reset(H handle = Null)
    {
        H old = std::exchange(FHandle, handle);
        if (old != Null)
            Free(old);
    }

private:
    static constexpr H Null = nullptr;
    H FHandle = nullptr;
};

namespace detail {
inline void FreeGdi(HGDIOBJ object)
{
    DeleteObject(object);
}
inline void FreeIcon(HICON icon)
{
    DestroyIcon(icon);
}
inline void FreeMenu(HMENU menu)
{
    DestroyMenu(menu);
}
inline void FreeAccel(HACCEL accel)
{
    DestroyAcceleratorTable(accel);
}
inline void FreeHandle(HANDLE handle)
{
    CloseHandle(handle);
}
inline void FreeGlobal(HGLOBAL block)
{
    GlobalFree(block);
}
inline void FreeDC(HDC dc)
{
    DeleteDC(dc);
}
} // namespace detail

using UniqueFont = Owned<HFONT, detail::FreeGdi>;
using UniqueBrush = Owned<HBRUSH, detail::FreeGdi>;
using UniqueBitmap = Owned<HBITMAP, detail::FreeGdi>;
using UniqueIcon = Owned<HICON, detail::FreeIcon>;
using UniqueMenu = Owned<HMENU, detail::FreeMenu>;
using UniqueAccel = Owned<HACCEL, detail::FreeAccel>;
using UniqueHandle = Owned<HANDLE, detail::FreeHandle>;
using UniqueGlobal = Owned<HGLOBAL, detail::FreeGlobal>;
using UniqueDC = Owned<HDC, detail::FreeDC>;

// A file from CreateFileW, whose failure is INVALID_HANDLE_VALUE, not null.
class UniqueFile {
public:
    explicit UniqueFile(HANDLE handle)
        : FHandle(handle)
    {
    }
    ~UniqueFile() { Close(); }
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;

    HANDLE get() const { return FHandle; }
    explicit operator bool() const { return FHandle != INVALID_HANDLE_VALUE; }
    // Whether the close succeeded (a write may fail only there).
    bool Close()
    {
        HANDLE h = std::exchange(FHandle, INVALID_HANDLE_VALUE);
        return h == INVALID_HANDLE_VALUE || CloseHandle(h) != 0;
    }

private:
    HANDLE FHandle;
};

// A global memory block's bytes while locked.
class GlobalLocked {
public:
    explicit GlobalLocked(HGLOBAL block)
        : FBlock(block)
        , FData(block ? GlobalLock(block) : nullptr)
    {
    }
    ~GlobalLocked()
    {
        if (FData)
            GlobalUnlock(FBlock);
    }
    GlobalLocked(const GlobalLocked&) = delete;
    GlobalLocked& operator=(const GlobalLocked&) = delete;

    void* data() const { return FData; }
    SIZE_T size() const { return FData ? GlobalSize(FBlock) : 0; }

private:
    HGLOBAL FBlock;
    void* FData;
};

// The clipboard, open for the life of this object when opened() says so.
class ClipboardOpen {
public:
    explicit ClipboardOpen(HWND owner)
        : FOpen(OpenClipboard(owner) != 0)
    {
    }
    ~ClipboardOpen()
    {
        if (FOpen)
            CloseClipboard();
    }
    ClipboardOpen(const ClipboardOpen&) = delete;
    ClipboardOpen& operator=(const ClipboardOpen&) = delete;

    bool opened() const { return FOpen; }

private:
    bool FOpen;
};

// An object selected into a device context until this goes.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object)
        : FDC(dc)
        , FOld(SelectObject(dc, object))
    {
    }
    ~Selected() { SelectObject(FDC, FOld); }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC FDC;
    HGDIOBJ FOld;
};

} // namespace morunata::win
