"""The program's own Wayland clipboard on KDE's KWin (nested in a private
Xvfb): with a Wayland window focused, copies are recorded and pastes get
one entry each."""

import os
import subprocess
import time
import unittest

import native_session as ns
from native_session import harness

CRLF = b"\r\n"


def skip_reason():
    if not ns.can_switch_user():
        return "runs the compositor as another user, which needs root"
    gone = ns.missing("kwin_wayland", "weston-terminal", "dbus-run-session", "Xvfb", "setpriv", "wl-copy", "xclip",
                      "xdotool", "xhost", harness.PROGRAM)
    return gone and gone + " is not installed"


@unittest.skipIf(skip_reason(), skip_reason())
class KWinClipboard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.kwin = ns.KWin()
        cls.kwin.weston_terminal()

    @classmethod
    def tearDownClass(cls):
        cls.kwin.stop()

    def setUp(self):
        self.program = ns.KWinProgram(self.kwin)
        self.addCleanup(self.program.remove_home)
        self.addCleanup(self.program.close)

    def settle(self):
        time.sleep(0.3)

    def test_records_and_plays_with_a_wayland_window_focused(self):
        self.program.record()
        for entry in (b"one", "二".encode()):
            self.kwin.wl_copy(entry)
            self.settle()
        with subprocess.Popen([os.path.join(ns.WAYLAND_PEERS, "data_control_offer"), "--mark", "secret"],
                              env=self.kwin.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE) as owner:
            owner.stdin.write(b"hunter2")
            owner.stdin.close()
            self.assertEqual(owner.stdout.readline(), b"ready\n")
            self.settle()
            self.kwin.wl_copy(b"three")
            owner.wait(10)
        self.settle()
        self.program.play()
        self.settle()
        got = []
        for _ in range(4):
            got.append(self.kwin.wl_paste())
            self.settle()
        self.assertEqual(got, [b"one" + CRLF, "二".encode() + CRLF, b"three" + CRLF, b"one" + CRLF])
        # X11 pastes, relayed by KWin to our offer while an X window is active.
        self.program.focus()
        got = []
        for _ in range(4):
            got.append(harness.paste(self.kwin))
            self.settle()
        self.assertEqual(got, ["二".encode() + CRLF, b"three" + CRLF, b"one" + CRLF, "二".encode() + CRLF])
        self.assertEqual(self.program.close(), 0)
        self.assertEqual(self.program.history(), [b"one", "二".encode(), b"three"])


if __name__ == "__main__":
    unittest.main()
