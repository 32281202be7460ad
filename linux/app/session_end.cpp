#include "app/session_end.h"

#include "app/main_form.h"
#include "common/program_folder.h"
#include "settings/restore.h"

#include <QApplication>
#include <QSessionManager>
#include <QWidget>
#include <cstdio>
#include <exception>

namespace {

void Report(const std::string& errors)
{
    if (!errors.empty())
        std::fprintf(stderr, "morunata: %s\n", errors.c_str());
}

} // namespace

SessionEnd::SessionEnd(QWidget& window, morunata::TMainForm& form)
    : FWindow(window)
    , FForm(form)
    , FSignals([this] { End(); })
{
    if (!FSignals.caught())
        Report("SIGTERM, SIGINT and SIGHUP end the program without a save: " + FSignals.error());
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        MakeProgramFolder(morunata::ProgramFolder());
        std::string errors;
        FForm.SessionEnding(&errors);
        Report(errors);
    });
    // The session manager's end of the session arrives as a quit, which would
    // close the window as if the user had: with a second save, and a box that
    // keeps the program running should that fail.
    qApp->installEventFilter(this);
}

SessionEnd::~SessionEnd()
{
    qApp->removeEventFilter(this);
    if (!FEnded)
        return;
    try {
        if (morunata::TIniFile* ini = morunata::RestoreIni())
            ini->UpdateFile();
    } catch (const std::exception& e) {
        Report(e.what());
    }
}

bool SessionEnd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Quit && watched == qApp && FWindow.isVisible()) {
        End();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void SessionEnd::End()
{
    // A later signal ends whatever loop runs now, with what the first saved.
    if (FEnded) {
        QCoreApplication::exit(FExitCode);
        return;
    }
    FEnded = true;
    // Every window's settings go into one write, made once all of them are
    // gone (the destructor).
    if (morunata::TIniFile* ini = morunata::RestoreIni())
        ini->BeginUpdate();
    MakeProgramFolder(morunata::ProgramFolder());
    std::string errors;
    const bool saved = FForm.SessionEnding(&errors);
    Report(errors);
    // Ends every event loop, a modal box's too, and no new one starts: the
    // window is never asked to close.
    FExitCode = saved ? 0 : 1;
    QCoreApplication::exit(FExitCode);
}
