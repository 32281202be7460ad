// The program's entry: the X11 platform, the form state store, the main
// window and its logic, and the orderly way out, also when the session ends.
#include "app/conf_form.h"
#include "app/error.h"
#include "app/main_form.h"
#include "app_icon.h"
#include "conf_dialog.h"
#include "error_box.h"
#include "history_flush.h"
#include "info_dialog.h"
#include "main_window.h"
#include "program_folder.h"
#include "qt_clipboard.h"
#include "session_end.h"
#include "settings/restore.h"
#include "virtual_keys.h"
#include "x11_hot_keys.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

// Wayland desktops run the program through XWayland: its clipboard and key
// grabs are X11's.
void UseX11()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform)
        setenv("QT_QPA_PLATFORM", "xcb", 1);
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
    UseX11();
    if (!DisplayAnswers()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "morunata: cannot open the X display %s; it needs an X11 or XWayland desktop.\n",
            display && *display ? display : "(DISPLAY is not set)");
        return 1;
    }

    morunata::InitFormStore(LinuxProgramFolder());
    static const LinuxKeyNames keyNames;
    morunata::InstallKeyNames(&keyNames);

    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("morunata"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(morunata::kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral("morunata"));
    QApplication::setWindowIcon(AppIcon());

    int result = 0;
    {
        MainWindow window;
        std::unique_ptr<morunata::ClipboardSystem> clipboard = CreateQtClipboardSystem();
        morunata::TMainForm form(window, *clipboard);
        window.attach(&form);
        RunGuarded([&] { form.FormCreate(); });

        HistoryFlush historyFlush(window, form);
        SessionEnd sessionEnd(window, form);

        // --- The settings dialog is created here, hidden, after the main
        // window's FormCreate and before the window is shown; declared here,
        // it is destroyed before the main window. ---
        X11HotKeys hotKeys;
        ConfDialog confDialog(&window);
        morunata::TConfForm conf(confDialog, hotKeys,
            { [&] { form.StartRecording(); }, [&] { form.StartPlaying(); }, [&] { form.StopTransport(); } });
        confDialog.attach(&conf);
        RunGuarded([&] { conf.FormCreate(); });
        window.setConfHandler([&] { confDialog.ShowModal(); });
        window.setInfoHandler([&] { ShowInfo(&window); });

        window.show(); // runs FormShow
        result = QApplication::exec();

        // Destroyed in reverse order: the settings dialog above, then the
        // main window's logic (FormDestroy), then the window.
        RunGuarded([&] { conf.FormDestroy(); });
        form.FormDestroy();
        window.attach(nullptr);
    }
    morunata::ShutdownFormStore();
    return result;
}
