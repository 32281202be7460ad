"""A Wayland desktop without data control (GNOME's mutter, nested): the
program says so once and keeps to the X11 clipboard through XWayland."""

import subprocess
import time
import unittest

import native_session as ns
from native_session import harness


def skip_reason():
    if not ns.can_switch_user():
        return "runs the compositor as another user, which needs root"
    gone = ns.missing("mutter", "dbus-run-session", "Xvfb", "setpriv", "wl-copy", "xclip", "xdotool", "xhost",
                      harness.PROGRAM)
    return gone and gone + " is not installed"


class XWaylandProgram(harness.Program):
    """Keys reach the program's X window through XWayland's XTEST."""

    def key(self, *keys):
        self.x.run(["xdotool", "windowactivate", "--sync", self.window], check=False)
        self.x.run(["xdotool", "key", "--clearmodifiers", *keys])

    def record(self):
        # The command line, not a key: a key typed while mutter is still
        # handing the focus over goes nowhere.
        subprocess.run([harness.PROGRAM, "record"], env=self.env, timeout=30, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@unittest.skipIf(skip_reason(), skip_reason())
class MutterFallback(unittest.TestCase):
    def test_falls_back_to_xwayland_with_one_line_and_records_every_copy(self):
        with ns.Mutter() as mutter:
            program = XWaylandProgram(mutter)
            self.addCleanup(program.remove_home)
            program.record()
            time.sleep(0.3)
            harness.copy(mutter, b"one")  # an X11 program's copy
            time.sleep(0.3)
            mutter.wl_copy(b"two")  # a Wayland program's, relayed by mutter
            time.sleep(0.5)
            self.assertEqual(program.close(), 0)
            lines = [line for line in program.output().decode().splitlines() if line.startswith("morunata:")]
            self.assertEqual(lines, ["morunata: the compositor offers no data-control protocol on %s; "
                                     "the clipboard goes through XWayland." % mutter.env["WAYLAND_DISPLAY"]])
            self.assertEqual(program.history(), [b"one", b"two"])


if __name__ == "__main__":
    unittest.main()
