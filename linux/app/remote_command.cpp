#include "app/remote_command.h"

#include "app/form_command.h"
#include "app/main_form.h"
#include "ui/error_box.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <functional>

using morunata::Command;

namespace {

// The command runs at once, so that its effect is in place when the sender
// hears back; an error it raises is shown only after the answer has gone.
void RunNow(const std::function<void()>& handler, QWidget& window)
{
    try {
        handler();
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        QTimer::singleShot(
            0, &window, [error, &window] { RunGuarded([error] { std::rethrow_exception(error); }, &window); });
    }
}

void ShowAndRaise(QWidget& window)
{
    if (window.isMinimized())
        window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
}

// A closed dialog's own event loop ends only once its close is handled:
// how long to wait before looking for the next dialog.
constexpr int kDialogClosedMs = 50;

// EXIT as the menu has it, once the dialogs that are open have been left as
// their Esc leaves them.
void CloseWhenNoDialog(morunata::TMainForm& form, QWidget& window)
{
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->close();
        QTimer::singleShot(kDialogClosedMs, &window, [&form, &window] { CloseWhenNoDialog(form, window); });
        return;
    }
    RunGuarded([&form] { form.mnuExitClick(); }, &window);
}

} // namespace

bool ApplyProgramCommand(Command command, morunata::TMainForm& form, QWidget& window)
{
    if (!window.isVisible())
        return false;
    switch (command) {
    case Command::Show:
        ShowAndRaise(window);
        break;
    case Command::Quit:
        // After the answer: the close may show a dialog of its own.
        QTimer::singleShot(0, &window, [&form, &window] { CloseWhenNoDialog(form, window); });
        break;
    default:
        RunNow([command, &form] { morunata::ApplyFormCommand(command, form); }, window);
        break;
    }
    return true;
}
