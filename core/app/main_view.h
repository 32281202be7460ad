// What the transport and the main window logic need of the platform's main
// window. Each platform's main window implements it and forwards its events
// to TMainForm.
#pragma once

#include "app/play_order.h"
#include "settings/stored_form.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace morunata {

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
};

constexpr Rgb clGray { 128, 128, 128 };
constexpr Rgb clRed { 255, 0, 0 };
constexpr Rgb clBlue { 0, 0, 255 };

class MainView {
public:
    virtual ~MainView() = default;

    virtual void SetCaption(const std::string& caption) = 0;

    // The virtual clip list: only its row count is stored; rows are drawn on
    // demand from TMainForm. Setting the count leaves no row selected.
    virtual void SetRowCount(int count) = 0;
    // The selected row, or -1.
    virtual int ItemIndex() const = 0;
    // Selects a row and scrolls it into view; an index outside the rows
    // selects none.
    virtual void SetItemIndex(int index) = 0;
    virtual void RepaintList() = 0;

    // The status line.
    virtual void SetStatus(const std::string& caption, Rgb background) = 0;

    // The check mark of WITH CRLF.
    virtual bool CRLFChecked() const = 0;
    virtual void SetCRLFChecked(bool checked) = 0;
    // The check marks of REVERSE, TAKE and ONCE.
    virtual void SetPlayChecked(PlayOptions options) = 0;

    // Runs call from the window's event loop, after the event being handled
    // (a paste server's callback, say) has returned.
    virtual void CallSoon(std::function<void()> call) = 0;

    // The file dialogs, proposing fileName; the confirmed path, or nothing on
    // cancel. Open: the file must exist. Save: asks before replacing an
    // existing file and before creating a new one.
    virtual std::optional<std::string> ExecuteOpen(const std::string& fileName) = 0;
    virtual std::optional<std::string> ExecuteSave(const std::string& fileName) = 0;

    virtual void ShowConf() = 0; // the hot key settings dialog, modal
    virtual void ShowInfo() = 0; // the about box, modal
    // Hands the folder to the shell; whether the shell accepted it.
    virtual bool OpenProgramFolder(const std::string& folder) = 0;

    // Closes the window, which runs TMainForm::FormClose.
    virtual void Close() = 0;

    // The window as the form state store sees it.
    virtual StoredForm& Stored() = 0;
};

} // namespace morunata
