// The main window: menu bar, tool bar, the virtual clip list and the status
// line, laid out at the monitor's DPI. It implements MainView and hands
// every event to TMainForm.
#pragma once

#include "app/main_form.h"
#include "clip_list.h"
#include "command_ids.h"
#include "dpi.h"
#include "key_preview.h"
#include "main_menu.h"
#include "status_line.h"
#include "stored_window.h"
#include "tool_bar.h"
#include "win_handles.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <windows.h>

namespace morunata::win {

class TConfDialog;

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
    HWND List() const { return FList->Handle(); }
    HMENU Menu() const { return GetMenu(FHandle); }

    // MainView
    void SetCaption(const std::string& caption) override;
    void SetRowCount(int count) override;
    int ItemIndex() const override;
    void SetItemIndex(int index) override;
    void RepaintList() override;
    void SetStatus(const std::string& caption, Rgb background) override;
    bool CRLFChecked() const override;
    void SetCRLFChecked(bool checked) override;
    void SetPlayChecked(PlayOptions options) override;
    void CallSoon(std::function<void()> call) override;
    std::optional<std::string> ExecuteOpen(const std::string& fileName) override;
    std::optional<std::string> ExecuteSave(const std::string& fileName) override;
    void ShowConf() override;
    void ShowInfo() override;
    bool OpenProgramFolder(const std::string& folder) override;
    void Close() override;
    StoredForm& Stored() override { return *FStored; }

    const std::string& StatusText() const { return FStatus->Text(); }
    COLORREF StatusColor() const { return FStatus->Color(); }

private:
    static LRESULT CALLBACK WndProcThunk(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    void Layout();
    void DpiChanged(UINT dpi, const RECT& suggested);
    void Command(int id);
    void RunSoon();

    ClipboardSystem& FClipboard;
    std::unique_ptr<TMainForm> FForm;
    std::unique_ptr<StoredWindow> FStored;
    std::unique_ptr<TMenuBar> FMenu;
    std::unique_ptr<TToolBar> FToolBar;
    std::unique_ptr<TClipList> FList;
    std::unique_ptr<TStatusLine> FStatus;
    std::unique_ptr<TKeyPreview> FKeys;
    TConfDialog* FConf = nullptr;
    HWND FHandle = nullptr;
    UniqueFont FFont;
    UINT FDpi = kDesignDpi;
    DWORD FOpenFlags;
    bool FClosed = false;
    std::deque<std::function<void()>> FSoon;
};

} // namespace morunata::win
