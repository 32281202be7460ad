#include "error_box.h"

#include "app/error.h"
#include "win_text.h"

#include <exception>

namespace morunata::win {

namespace {
HWND gOwner = nullptr;
ErrorReporter gReporter;

void Report(const std::string& message)
{
    if (gReporter)
        gReporter(message);
    else
        ShowErrorBox(message);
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
    std::wstring text = MessageToWide(ErrorBoxText(message));
    std::wstring title = Utf8ToWide(kApplicationTitle);
    HWND owner = (gOwner && IsWindow(gOwner)) ? gOwner : nullptr;
    MessageBoxW(owner, text.c_str(), title.c_str(), MB_ICONSTOP | MB_OK);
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
