"""Hot keys on GNOME 48 through its real shortcuts portal: the program names
itself to the portal by its application id, GNOME's settings ask the user to
add its shortcuts, the test adds them as a user would, the settings dialog
reports what the desktop bound, and a press of the bound key comes through
the portal and starts the recording. Where the user cancels, the keys fall
back to X key grabs and the dialog says so. Debian 12's GNOME 43 has no
shortcuts portal: skipped there."""

import os
import re
import subprocess
import time
import unittest

import compositors
from compositors import harness
from gnome_shell import DIALOG_CLASS, GnomeShell


class GnomeProgram:
    """The real program as the session's user, with the record row of the
    settings dialog ticked; its output in a log, the portal's part of it
    too."""

    def __init__(self, shell):
        self.shell = shell
        self.home = os.path.join(shell.dir, "program-home")
        os.makedirs(self.home)
        os.chown(self.home, shell.uid, -1)
        with open(os.path.join(self.home, "Restore.ini"), "w") as f:
            f.write("[ConfForm]\nchkRecord=1\n")
        self.log_path = os.path.join(shell.dir, "program.log")
        env = shell.session_env(MORUNATA_HOME=self.home, QT_LOGGING_RULES="morunata.hotkeys.portal.debug=true")
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(compositors.as_user([shell.program]), env=env, stdout=log,
                                         stderr=subprocess.STDOUT)

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_for_output(self, text, timeout=30):
        try:
            harness.wait_until(lambda: text in self.output(), timeout, step=0.2)
        except TimeoutError:
            # What the desktop's side said, from the session's log.
            desktop = [line for line in self.shell.log_tail(20000).splitlines()
                       if re.search(r"(?i)shortcut|accelerator|portal|critical|error", line)]
            raise AssertionError("the program never said %r: %s\nthe desktop: %s"
                                 % (text, self.output(), "\n".join(desktop[-30:]))) from None

    def copy_recorded(self, data: bytes):
        """A copy by an X11 program of the session; whether the program
        recorded it within a moment."""
        # xclip stays behind to serve the data; it must not hold our pipes.
        subprocess.run(compositors.as_user(["xclip", "-i", "-selection", "clipboard"]), input=data,
                       env=self.shell.session_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=20, check=True)
        try:
            return harness.wait_until(lambda: harness.history_file(self.home).endswith(data + b"\r\n"), 3)
        except TimeoutError:
            return False

    def end(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        return self.proc.wait(10)


class GnomeHotKeys(unittest.TestCase):
    def start(self):
        shell = compositors.start(GnomeShell, harness.PROGRAM)
        self.addCleanup(shell.stop)
        program = GnomeProgram(shell)
        self.addCleanup(program.end)
        # The settings ask the user to add the shortcuts the program offers.
        dialog = lambda: [w for w in shell.windows() if w[0] == DIALOG_CLASS]  # noqa: E731
        try:
            harness.wait_until(dialog, 30, step=0.2)
        except TimeoutError:
            raise AssertionError("GNOME asked nothing: %s" % program.output()) from None
        self.assertTrue(shell.activate(DIALOG_CLASS))
        return shell, program

    def test_added_shortcuts_are_bound_named_and_pressed(self):
        shell, program = self.start()
        # The dialog's Add, by the keyboard (the nested shell passes no click
        # on to it): the focus starts on the first shortcut's row, and the
        # button is the one before it, at the top right.
        time.sleep(1.5)
        shell.keys("shift+Tab")
        time.sleep(0.3)
        shell.keys("Return")
        program.wait_for_output("The desktop bound: ClipRecording")
        self.assertNotIn("X11 program", program.output())
        # Nothing records yet; the press comes from the desktop, through the
        # portal, whatever window has the focus.
        self.assertFalse(program.copy_recorded(b"before the key"))
        shell.keys("ctrl+F1")
        program.wait_for_output("record pressed in", 10)
        self.assertTrue(program.copy_recorded(b"after the key"))
        self.assertEqual(program.end(), 0)
        self.assertEqual(harness.history_file(program.home), b"after the key\r\n")

    def test_a_cancelled_dialog_falls_back_to_key_grabs_and_says_so(self):
        shell, program = self.start()
        shell.keys("Escape")  # the dialog's Cancel
        program.wait_for_output("the desktop bound no shortcuts")
        self.assertNotIn("The desktop bound:", program.output())
        # The X key grab works while an X window, the program's own, has the
        # focus; the grab comes once the portal has refused, so the key is
        # pressed until a copy after it is recorded.
        def recorded():
            shell.activate("morunata")
            shell.keys("ctrl+F1")
            time.sleep(0.3)
            return program.copy_recorded(b"recorded by the X key grab")
        harness.wait_until(recorded, 30, step=0)
        self.assertNotIn("record pressed in", program.output())
        self.assertEqual(program.end(), 0)


if __name__ == "__main__":
    unittest.main()
