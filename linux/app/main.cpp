// The program's entry: the X11 platform, the form state store, the main
// window and its logic, and the orderly way out, also when the session ends.
#include "app/command_start.h"
#include "app/conf_form.h"
#include "app/error.h"
#include "app/history_preload.h"
#include "app/main_form.h"
#include "app/remote_command.h"
#include "app/session_clipboard.h"
#include "app/session_end.h"
#include "app/session_hot_keys.h"
#include "common/program_folder.h"
#include "common/report_later.h"
#include "common/virtual_keys.h"
#include "io/whole_file.h"
#include "settings/restore.h"
#include "ui/app_icon.h"
#include "ui/conf_dialog.h"
#include "ui/error_box.h"
#include "ui/info_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_platform.h"
#include "x11/window_manager.h"

#include <QApplication>
#include <QTimer>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace {

// The window is an X11 window, on Wayland desktops through XWayland (the
// clipboard and the hot keys are chosen apart, for the session). What the
// user had set comes back once Qt has chosen, for the programs that FLDR and
// the about box's links start.
std::optional<std::string> gRequestedPlatform;

void UseX11()
{
    if (const char* requested = std::getenv("QT_QPA_PLATFORM"))
        gRequestedPlatform = requested;
    std::string notice;
    setenv("QT_QPA_PLATFORM", ChooseQtPlatform(gRequestedPlatform.value_or(""), &notice).c_str(), 1);
    if (!notice.empty())
        std::fprintf(stderr, "%s\n", notice.c_str());
}

void RestoreRequestedPlatform()
{
    if (gRequestedPlatform)
        setenv("QT_QPA_PLATFORM", gRequestedPlatform->c_str(), 1);
    else
        unsetenv("QT_QPA_PLATFORM");
}

// Qt hands Xlib the window title (WM_NAME) in UTF-8, and Xlib writes it in
// the locale's character type: with no locale (ssh, su -, containers) or one
// of another codeset, other X clients would read the title as Latin-1. The
// character type becomes UTF-8 before Qt starts; the other categories stay
// as the user set them.
void UseUtf8CharacterType()
{
    if (!std::setlocale(LC_ALL, "")) {
        // A locale this system lacks: C in every category, as the C library
        // (and Qt) would take it, but in UTF-8.
        setenv("LC_ALL", "C.UTF-8", 1);
        std::setlocale(LC_ALL, "");
        return;
    }
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    // LC_ALL would override LC_CTYPE: it goes, and each other category keeps its value.
    if (const char* all = std::getenv("LC_ALL"); all && *all) {
        const std::string value = all;
        for (const char* category : { "LC_COLLATE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_MESSAGES", "LC_PAPER",
                 "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION" })
            setenv(category, value.c_str(), 1);
        unsetenv("LC_ALL");
    }
    setenv("LC_CTYPE", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "");
}

// Whether an X display answers; Qt would abort with a trace otherwise.
bool DisplayAnswers()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (std::string(platform).rfind("xcb", 0) != 0)
        return true;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    UseUtf8CharacterType();
    // A write to a reader that has gone (a pipe, a socket) fails where it is
    // made instead of ending the program, the command starts' too.
    std::signal(SIGPIPE, SIG_IGN);
    // A command for the program already running, or a second start, ends here.
    const StartDecision start = DecideStart(argc, argv);
    if (!start.runProgram)
        return start.exitCode;
    UseX11();
    if (!DisplayAnswers()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "morunata: cannot open the X display %s; it needs an X11 or XWayland desktop.\n",
            display && *display ? display : "(DISPLAY is not set)");
        return 1;
    }
    LetGoOfStarter(start);

    morunata::InitFormStore(LinuxProgramFolder());
    // Saves that a crash cut off leave their temporary files; with the
    // folder locked no other program's save can be under way.
    if (start.lock)
        for (const std::string& file :
            { morunata::RestoreFile(), morunata::ProgramFolder() + morunata::kHistoryFileName })
            morunata::RemoveLeftoverTemporaries(file);
    static const LinuxKeyNames keyNames;
    morunata::InstallKeyNames(&keyNames);

    GuardedApplication app(argc, argv);
    morunata::SetErrorShower([](const std::string& message) { ShowErrorBox(message); });
    RestoreRequestedPlatform();
    QApplication::setApplicationName(QStringLiteral("morunata"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(morunata::kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral(MORUNATA_APP_ID));
    QApplication::setWindowIcon(AppIcon());

    int result = 0;
    {
        MainWindow window;
        std::unique_ptr<morunata::ClipboardSystem> clipboard = CreateSessionClipboard();
        morunata::TMainForm form(window, *clipboard);
        window.attach(&form);
        RunGuarded([&] { form.FormCreate(); });

        SessionEnd sessionEnd(window, form);

        // --- The settings dialog is created here, hidden, after the main
        // window's FormCreate and before the window is shown; declared here,
        // it is destroyed before the main window. ---
        ConfDialog::SetEqualTitlesNumbered(WindowManagerName() == "KWin");
        ConfDialog confDialog(&window);
        std::unique_ptr<morunata::HotKeySystem> hotKeys = CreateSessionHotKeys(confDialog);
        morunata::TConfForm conf(confDialog, *hotKeys,
            { [&] { form.StartRecording(); }, [&] { form.StartPlaying(); }, [&] { form.StopTransport(); } });
        confDialog.attach(&conf);
        RunGuarded([&] { conf.FormCreate(); });
        window.setConfHandler([&] { confDialog.ShowModal(); });
        window.setInfoHandler([&] { ShowInfo(&window); });

        // Later starts hand their commands to this window, as its menu does.
        // The channel listens before the window is shown, whose start may
        // hold a box up: what comes meanwhile is answered and waits for the
        // window.
        std::vector<morunata::Command> waiting;
        if (morunata::IsProgramCommand(start.command))
            waiting.push_back(start.command);
        bool shown = false;
        InstanceServer channel(morunata::ProgramFolder(), [&](morunata::Command command) {
            if (shown)
                return ApplyProgramCommand(command, form, window);
            waiting.push_back(command);
            return true;
        });
        if (!channel.listening())
            std::fprintf(stderr, "morunata: commands cannot reach this program: %s\n", channel.error().c_str());
        // The history arrives while the window is shown and painted.
        morunata::HistoryPreload preload(morunata::ProgramFolder() + morunata::kHistoryFileName);
        form.UsePreload(&preload);
        window.show(); // runs FormShow
        shown = true;
        for (morunata::Command command : waiting)
            QTimer::singleShot(0, &window, [&, command] { ApplyProgramCommand(command, form, window); });
        // A signal during a box of the start has saved and ended that box's
        // loop already: the program ends without running its own.
        result = sessionEnd.ended() ? sessionEnd.exitCode() : QApplication::exec();

        // Destroyed in reverse order: the settings dialog above, then the
        // main window's logic (FormDestroy), then the window.
        RunGuarded([&] { conf.FormDestroy(); });
        form.FormDestroy();
        window.attach(nullptr);
    }
    morunata::ShutdownFormStore();
    return result;
}
