"""The real program's hot keys and about box on a private Xvfb: keys pressed
with xdotool while another client's window has the focus, a second client
(peers/grab_key) that tries the same grabs, and a stand-in xdg-open on PATH
that records what the about box hands to the shell."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness

GRAB_KEY = os.path.join(harness.PEERS, "grab_key")
XK_F1 = 0xFFBE
CONTROL, LOCK = 4, 2
NUM_LOCK = 16  # Mod2 on Xvfb's keyboard map
HOME_PAGE = os.environ.get("MORUNATA_HOME_PAGE", "file:///usr/share/doc/morunata/README.md")
MAIL = os.environ.get("MORUNATA_MAIL", "morunata@localhost")


def try_grab(x, keysym, mask):
    """Whether another client may grab the combination now."""
    done = subprocess.run([GRAB_KEY, "grab", str(keysym), str(mask)], input=b"", capture_output=True,
                          env=x.env, timeout=10)
    return done.stdout.strip().decode()


class FocusWindow:
    """A window of another client that holds the keyboard focus."""

    def __init__(self, x):
        self.proc = subprocess.Popen([GRAB_KEY, "focus"], env=x.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.proc.stdout.readline().decode().split()
        assert line and line[0] == "focused", line
        self.window = line[1]

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait(5)
        self.proc.stdout.close()


def write_ini(home, text):
    with open(os.path.join(home, "Restore.ini"), "w") as f:
        f.write(text)


class HotKeysOfTheRealProgram(unittest.TestCase):
    def setUp(self):
        self.x = harness.XServer()
        self.addCleanup(self.x.stop)
        self.focus = FocusWindow(self.x)
        self.addCleanup(self.focus.stop)
        self.home = tempfile.mkdtemp(prefix="morunata-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        write_ini(self.home, "[ConfForm]\nchkRecord=1\n")

    def press_elsewhere(self, *keys):
        self.x.run(["xdotool", "windowfocus", "--sync", self.focus.window])
        self.x.run(["xdotool", "key", *keys])

    def test_the_record_key_works_from_another_program_and_no_grab_outlives_the_program(self):
        for ending in ("closed", "killed"):
            with self.subTest(ending=ending):
                program = harness.Program(self.x, home=self.home)
                for variant in (0, LOCK, NUM_LOCK, LOCK | NUM_LOCK):
                    self.assertEqual(try_grab(self.x, XK_F1, CONTROL | variant), "refused")
                self.press_elsewhere("ctrl+F1")
                time.sleep(0.3)
                text = ("copied while recording, " + ending).encode()
                harness.copy_recorded(self.x, self.home, text)
                if ending == "closed":
                    program.close()
                    self.assertIn(text, program.history())
                else:
                    program.proc.send_signal(signal.SIGKILL)
                    program.proc.wait(10)
                # The server dropped every grab of the program's connection.
                for variant in (0, LOCK, NUM_LOCK, LOCK | NUM_LOCK):
                    self.assertEqual(try_grab(self.x, XK_F1, CONTROL | variant), "grabbed")


class AboutBoxOfTheRealProgram(unittest.TestCase):
    """The program is started under another file name, with a stand-in
    xdg-open that logs its arguments and exits with XDG_EXIT."""

    EXE = "my tool.exe"

    def setUp(self):
        self.x = harness.XServer()
        self.addCleanup(self.x.stop)
        self.dir = tempfile.mkdtemp(prefix="morunata-about-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        shutil.copy(harness.PROGRAM, os.path.join(bin_dir, self.EXE))
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$@" >> "$OPENED_LOG"\nexit "${XDG_EXIT:-0}"\n')
        os.chmod(opener, 0o755)
        self.log = os.path.join(self.dir, "opened.log")
        self.env = dict(self.x.env, PATH=bin_dir + os.pathsep + os.environ["PATH"], OPENED_LOG=self.log,
                        MORUNATA_HOME=os.path.join(self.dir, "home"))
        self.env.pop("BROWSER", None)

    def start(self, xdg_exit):
        self.proc = subprocess.Popen([os.path.join(self.dir, "bin", self.EXE)], env=dict(self.env, XDG_EXIT=xdg_exit),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop)
        self.main = harness.wait_for_window(self.x, harness.TITLE)
        self.x.run(["xdotool", "windowfocus", "--sync", self.main, "key", "shift+F2"])
        harness.wait_until(lambda: len(harness.find_windows(self.x, harness.TITLE)) == 2)
        self.box = [w for w in harness.find_windows(self.x, harness.TITLE) if w != self.main][0]
        geometry = dict(line.split("=") for line in
                        self.x.run(["xdotool", "getwindowgeometry", "--shell", self.box]).stdout.decode().split())
        self.box_at = (int(geometry["X"]), int(geometry["Y"]))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)

    def click(self, left, top):
        """A click at a point of the box's client area."""
        x, y = self.box_at[0] + left, self.box_at[1] + top
        self.x.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"])

    def opened_lines(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().splitlines()

    def opened(self, count):
        harness.wait_until(lambda: len(self.opened_lines()) >= count)
        return self.opened_lines()

    def visible_windows(self):
        return set(self.x.run(["xdotool", "search", "--onlyvisible", "--name", ""], check=False).stdout.split())

    def icon_sizes(self, window):
        out = self.x.run(["xprop", "-id", window, "_NET_WM_ICON"]).stdout.decode()
        return set(re.findall(r"Icon \((\d+) x \d+\)", out))

    def test_links_reach_the_shell_with_the_executable_named(self):
        self.start("0")
        # Both windows carry the application icon.
        for window in (self.main, self.box):
            self.assertLessEqual({"16", "32", "48"}, self.icon_sizes(window))
        self.click(65 + 5 + 30, 44 + 5 + 10)   # lblURL
        self.click(65 + 5 + 30, 44 + 25 + 10)  # lblMail
        self.assertEqual(self.opened(2), [
            HOME_PAGE,
            "mailto:" + MAIL + "?subject=from%20%5Bmy%20tool.exe%5D%20user",
        ])
        self.x.run(["xdotool", "windowfocus", "--sync", self.box, "key", "Escape"])
        harness.wait_until(lambda: harness.find_windows(self.x, harness.TITLE) == [self.main])

    def test_a_link_the_shell_cannot_open_shows_nothing(self):
        self.start("1")
        before = self.visible_windows()
        self.click(65 + 5 + 30, 44 + 25 + 10)
        self.assertEqual(len(self.opened(1)), 1)
        time.sleep(0.5)
        self.assertEqual(self.visible_windows(), before)
        self.x.run(["xdotool", "windowfocus", "--sync", self.box, "key", "Return"])
        harness.wait_until(lambda: harness.find_windows(self.x, harness.TITLE) == [self.main])


if __name__ == "__main__":
    unittest.main()
