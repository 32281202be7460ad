#include "error_box.h"

#include "app/error.h"
#include "app/notice_gate.h"
#include "utility_window.h"
#include "win_text.h"

#include <deque>
#include <exception>

namespace morunata::win {

namespace {
HWND gOwner = nullptr;
NoticeGate gBoxes;
ErrorReporter gReporter;

const UINT WM_SHOW_ERROR = WM_APP + 1;
std::deque<std::string> gPending;

void Deliver(const std::string& message)
{
    if (gReporter)
        gReporter(message);
    else
        ShowErrorBox(message);
}

// A window of our own to which the errors of sent messages are posted.
HWND Poster()
{
    static HWND poster = AllocateHWnd([](TMessage& m) {
        if (m.Msg == WM_SHOW_ERROR && !gPending.empty()) {
            std::string message = std::move(gPending.front());
            gPending.pop_front();
            Deliver(message);
        } else {
            m.Result = DefWindowProcW(nullptr, m.Msg, m.WParam, m.LParam);
        }
    });
    return poster;
}

void Report(const std::string& message)
{
    // Inside a message another thread or program sent (a paste's render
    // request), a modal box would keep the sender waiting on us: the box is
    // shown once the message is answered.
    if (InSendMessage()) {
        gPending.push_back(message);
        PostMessageW(Poster(), WM_SHOW_ERROR, 0, 0);
        return;
    }
    Deliver(message);
}
} // namespace

void SetErrorReporter(ErrorReporter reporter)
{
    gReporter = std::move(reporter);
}

void SetErrorBoxOwner(HWND owner)
{
    gOwner = owner;
}

void ShowErrorBox(const std::string& message)
{
    // The box's message loop runs timers and clipboard messages: the same
    // failure coming back meanwhile opens no second box over it.
    const std::string shown = ErrorBoxText(message);
    if (!gBoxes.Open(shown))
        return;
    std::wstring text = MessageToWide(shown);
    std::wstring title = Utf8ToWide(kApplicationTitle);
    HWND owner = (gOwner && IsWindow(gOwner)) ? gOwner : nullptr;
    MessageBoxW(owner, text.c_str(), title.c_str(), MB_ICONSTOP | MB_OK);
    gBoxes.Closed(shown);
}

bool ReportErrors(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        Report(e.what());
    } catch (...) {
        Report("unknown error");
    }
    return false;
}

} // namespace morunata::win
