// The error box and the guard through which every event handler calls into
// the program's logic: Qt does not let exceptions cross its event loop.
#pragma once

#include <QApplication>
#include <functional>
#include <string>

// Caption the application title, the stop icon, one OK button, the message
// (UTF-8) with the full stop rule of ErrorBoxText. While a box with the same
// text is up (a failure that came back inside its event loop), none opens.
void ShowErrorBox(const std::string& message, QWidget* parent = nullptr);

// Runs handler; an exception it throws is shown in the error box. Whether the
// handler ran to its end.
bool RunGuarded(const std::function<void()>& handler, QWidget* parent = nullptr);

// The application object: whatever escapes an event handler stops in
// notify() and is shown in the error box; the program carries on.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
