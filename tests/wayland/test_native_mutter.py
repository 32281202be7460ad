"""A Wayland desktop without data control (GNOME's mutter, nested): the
program says so once and keeps to the X11 clipboard through XWayland."""

import os
import subprocess
import time
import unittest

import compositors
from compositors import harness


class MutterFallback(unittest.TestCase):
    def test_falls_back_to_xwayland_with_one_line_and_records_every_copy(self):
        with compositors.start(compositors.Mutter, "wl-copy", "xclip", harness.PROGRAM) as mutter:
            program = compositors.Program(mutter)
            self.addCleanup(program.remove_home)
            program.command("record")  # a key typed while mutter hands the focus over is lost under load
            harness.copy(mutter, b"one")  # an X11 program's copy
            compositors.wait_recorded(program, b"one")
            mutter.wl_copy(b"two")  # a Wayland program's, relayed by mutter
            compositors.wait_recorded(program, b"two")
            self.assertEqual(program.close(), 0)
            lines = [line for line in program.output().decode().splitlines() if line.startswith("morunata:")]
            self.assertEqual(lines, ["morunata: the compositor offers no data-control protocol on %s; "
                                     "the clipboard goes through XWayland." % mutter.env["WAYLAND_DISPLAY"]])
            self.assertEqual(program.history(), [b"one", b"two"])



def program_window(c):
    """The program's window by its class: mutter 48 frames each window in an
    X window of its own that bears the same name."""
    for window in harness.find_windows(c.x, harness.TITLE):
        if c.x.run(["xprop", "-id", window, "WM_CLASS"], check=False).stdout.endswith(b', "morunata"\n'):
            return window
    return None


class MutterPortalRefusal(unittest.TestCase):
    """A GNOME session whose portal has no GNOME backend for shortcuts (only
    KDE's is installed): Debian 12's portal offers the shortcuts and refuses
    the session, Debian 13's offers none; either way the hot keys are X key
    grabs, which work while an X window has the focus. The program runs as
    the compositor's user, on its session bus."""

    def test_the_record_key_works_in_the_programs_own_window(self):
        with compositors.start(compositors.Mutter, "xclip", "xdotool", "/usr/libexec/xdg-desktop-portal",
                               "/usr/share/xdg-desktop-portal/portals/kde.portal", harness.PROGRAM) as mutter:
            home = os.path.join(mutter.dir, "program-home")
            os.makedirs(home)
            os.chown(home, mutter.uid, -1)
            with open(os.path.join(home, "Restore.ini"), "w") as f:
                f.write("[ConfForm]\nchkRecord=1\n")
            bus = {"PATH": os.environ["PATH"], "DBUS_SESSION_BUS_ADDRESS": mutter.bus}
            subprocess.run(compositors.as_user(["dbus-update-activation-environment", "XDG_CURRENT_DESKTOP=GNOME"]),
                           env=bus, check=True, timeout=20)
            env = dict(bus, HOME=mutter.home, XDG_RUNTIME_DIR=mutter.runtime, XDG_CURRENT_DESKTOP="GNOME",
                       WAYLAND_DISPLAY=mutter.env["WAYLAND_DISPLAY"], DISPLAY=mutter.display,
                       XAUTHORITY=mutter.xauthority, MORUNATA_HOME=home, LANG="C.UTF-8")
            log_path = os.path.join(mutter.dir, "program.log")
            with open(log_path, "wb") as log:
                proc = subprocess.Popen(compositors.as_user([harness.PROGRAM]), env=env, stdout=log,
                                        stderr=subprocess.STDOUT)
            self.addCleanup(lambda: proc.poll() is None and (proc.terminate(), proc.wait(10)))
            window = compositors.wait_for(lambda: program_window(mutter), 20, "the program showed no window")
            history = os.path.join(home, "youcantrashme.dat")

            # The grabs come once the portal has refused: the key is pressed
            # until a copy after it is recorded (the history file takes each
            # new entry within a moment).
            def recorded():
                mutter.activate_x(window)
                mutter.keys("ctrl+F1")
                time.sleep(0.3)
                harness.copy(mutter, b"recorded by the X key grab")
                try:
                    return harness.wait_until(lambda: harness.history_file(home), 2)
                except TimeoutError:
                    return False
            harness.wait_until(recorded, 30, step=0)
            proc.terminate()
            self.assertEqual(proc.wait(10), 0)
            with open(history, "rb") as f:
                self.assertEqual(f.read(), b"recorded by the X key grab\r\n")

if __name__ == "__main__":
    unittest.main()
