// The Windows program: the modules start, the main window and the hidden
// settings dialog are made, the message loop runs until the main window
// closes, then the dialog, the main window and the store go, in that order.
// A second start on the same program folder raises the first one's window
// and ends.
#include "app/form_command.h"
#include "app/main_form.h"
#include "autostart.h"
#include "conf_dialog.h"
#include "error_box.h"
#include "io/whole_file.h"
#include "main_window.h"
#include "one_program.h"
#include "program_command.h"
#include "program_folder.h"
#include "settings/restore.h"
#include "win_clipboard.h"
#include "win_hot_keys.h"
#include "win_key_names.h"

#include <commctrl.h>
#include <windows.h>

using namespace morunata;
using namespace morunata::win;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    if (const auto exitCode = RunAutostartCommand(GetCommandLineW()))
        return *exitCode;
    const std::optional<Command> command = ProgramCommandOf(GetCommandLineW());
    const std::string folder = ExeFolder();
    TOneProgram guard(folder);
    if (!guard.First()) {
        if (!command) {
            guard.RaiseFirst();
            return 0;
        }
        HWND first = guard.WaitForFirst();
        return first && SendProgramCommand(first, *command) ? 0 : 1;
    }
    INITCOMMONCONTROLSEX controls { sizeof controls, ICC_WIN95_CLASSES | ICC_HOTKEY_CLASS | ICC_BAR_CLASSES };
    InitCommonControlsEx(&controls);
    static WinKeyNames keyNames;
    InstallKeyNames(&keyNames);
    InitFormStore(folder);
    // Saves that a crash cut off leave their temporary files; as the first
    // program of the folder, no other program's save can be under way.
    for (const std::string& file : { RestoreFile(), ProgramFolder() + kHistoryFileName })
        RemoveLeftoverTemporaries(file);

    int exitCode = 0;
    {
        WinClipboardSystem clipboard;
        WinHotKeySystem hotKeys;
        TMainWindow main(clipboard);
        main.Create();
        guard.MarkWindow(main.Handle());
        TConfDialog conf(main.Handle(), hotKeys,
            { [&main] { main.Form().StartRecording(); }, [&main] { main.Form().StartPlaying(); },
                [&main] { main.Form().StopTransport(); } });
        conf.Create();
        main.SetConfDialog(&conf);
        main.Show();
        // The first start runs its own command once the window is up.
        if (command)
            ReportErrors([&] { ApplyFormCommand(*command, main.Form()); });

        MSG msg;
        BOOL got;
        while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0 && got != -1) {
            if (main.PreTranslate(msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        exitCode = got == 0 ? static_cast<int>(msg.wParam) : 1;
        conf.Destroy();
        main.Destroy();
    }
    ShutdownFormStore();
    InstallKeyNames(nullptr);
    return exitCode;
}
