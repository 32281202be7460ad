"""A Wayland desktop without data control (GNOME's mutter, nested): the
program says so once and keeps to the X11 clipboard through XWayland."""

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
