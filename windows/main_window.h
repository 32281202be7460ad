// The main window: menu with accelerators, flat tool buttons with hints, the
// virtual owner-drawn clip list and the status line. It implements MainView
// and hands every event to TMainForm.
#pragma once

#include "app/main_form.h"
#include "clip_rows.h"
#include "stored_window.h"

#include <memory>
#include <string>
#include <windows.h>

namespace morunata::win {

class TConfDialog;

// Command ids of the menu items and tool buttons.
enum CommandId : int {
    idOpen = 101,
    idSave,
    idExit,
    idRecord,
    idPlay,
    idStop,
    idFirst,
    idLast,
    idClear,
    idCRLF,
    idConf,
    idInfo,
    idFLDR,
    idSP1 = 201,
    idSP2,
    idSP3,
    idSP4,
    idSP5,
    idSP6,
    idList = 301,
    idStatus,
};

// The design font: "ＭＳ ゴシック", height -13, Shift-JIS character set.
HFONT CreateDesignFont(bool underline = false);

class TMainWindow : public MainView {
public:
    explicit TMainWindow(ClipboardSystem& clipboard);
    ~TMainWindow() override;
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    // Makes the (hidden) window and runs FormCreate.
    void Create();
    // Runs FormShow and shows the window.
    void Show();
    // Runs FormDestroy and destroys the window.
    void Destroy();
    void SetConfDialog(TConfDialog* conf) { FConf = conf; }

    // Accelerators and key preview for a message of the main message loop;
    // true when the message was taken.
    bool PreTranslate(MSG& msg);
    // Whether the window has closed (FormClose completed).
    bool Closed() const { return FClosed; }

    TMainForm& Form() { return *FForm; }
    HWND Handle() const { return FHandle; }
    HWND List() const { return FList; }
    HMENU Menu() const { return FMenu; }

    // MainView
    void SetCaption(const std::string& caption) override;
    void SetRowCount(int count) override;
    int ItemIndex() const override;
    void SetItemIndex(int index) override;
    void RepaintList() override;
    void SetStatus(const std::string& caption, Rgb background) override;
    bool CRLFChecked() const override;
    void SetCRLFChecked(bool checked) override;
    std::optional<std::string> ExecuteOpen(const std::string& fileName) override;
    std::optional<std::string> ExecuteSave(const std::string& fileName) override;
    void ShowConf() override;
    void ShowInfo() override;
    bool OpenProgramFolder(const std::string& folder) override;
    void Close() override;
    StoredForm& Stored() override { return *FStored; }

    const std::string& StatusText() const { return FStatusText; }
    COLORREF StatusColor() const { return FStatusColor; }

private:
    static LRESULT CALLBACK WndProcThunk(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ListProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR self);
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT ListMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    void CreateChildren();
    void CreateMenuBar();
    void Layout();
    void Command(int id);
    void DrawItem(const DRAWITEMSTRUCT& item);
    void ListChar(wchar_t ch);

    ClipboardSystem& FClipboard;
    std::unique_ptr<TMainForm> FForm;
    std::unique_ptr<StoredWindow> FStored;
    std::unique_ptr<TRowBuffer> FRowBuffer;
    TConfDialog* FConf = nullptr;
    HWND FHandle = nullptr;
    HWND FList = nullptr;
    HWND FStatus = nullptr;
    HWND FToolTip = nullptr;
    HMENU FMenu = nullptr;
    HMENU FClipMenu = nullptr;
    HACCEL FAccel = nullptr;
    HFONT FFont = nullptr;
    std::string FStatusText;
    COLORREF FStatusColor = RGB(128, 128, 128);
    DWORD FOpenFlags;
    bool FClosed = false;
    bool FAltShortCutDown = false; // an Alt shortcut ran; its Alt release is ours
    // The list's type-ahead text and the time of the last typed key.
    std::wstring FSearch;
    DWORD FLastKeyTime = 0;
    bool FHaveKeyTime = false;
};

} // namespace morunata::win
