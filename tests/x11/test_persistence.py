"""The program's settings and history across real runs on a real X server:
window geometry and WITH CRLF in "Restore.ini", the clips in
"youcantrashme.dat", saved on close and on SIGTERM, and kept safe when they
cannot be read or written."""

import os
import re
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402  (and with it the shared fixtures)
import homes  # noqa: E402
import program  # noqa: E402
from harness import XServer, copy, copy_recorded, find_windows, first_found, paste, wait_until  # noqa: E402
from homes import HISTORY, SETTINGS as RESTORE  # noqa: E402

# Time for the program to read a copied text from its owner.
SETTLE = 0.5
NOBODY = 65534
# File permissions do not bind root: as root the program runs as nobody.
AS_USER = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--"] \
    if os.geteuid() == 0 else []


class Run(program.Program):
    """One run of the real program on the test's X server, in a given folder
    (as nobody where the test runs as root), under a wrapper (strace) if
    given; env_changes: None removes the variable."""

    def __init__(self, x, home, wrapper=(), preexec_fn=None, **env_changes):
        self.x = x
        self.home = home
        env = dict(x.env, MORUNATA_HOME=home)
        for name, value in env_changes.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        super().__init__([*wrapper, *AS_USER, harness.PROGRAM], env, preexec_fn=preexec_fn)
        self.window = None

    def record(self):
        """RECORD by its key, as a user gives it, then by the command line,
        which answers once the program records: a copy made right after the
        key cannot come before it."""
        self.keys("ctrl+Insert")
        harness.command_done(AS_USER, self.env, "record")

    def main_window(self):
        self.window = self.wait_until(lambda: next((w for w in windows(self.x) if not is_dialog(self.x, w)), None), 20,
                                      "the main window")
        return self.window

    def key(self, window, *keys):
        # No window manager: focus the window directly.
        self.x.run(["xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", *keys])

    def keys(self, *keys):
        self.key(self.window, *keys)

    def clip_menu(self, letter):
        """One item of the CLIP menu, picked once the menu is up."""
        self.menu("c", letter)

    def menu(self, bar, letter):
        """One item of the menu with the access key bar, picked once the menu
        is up (a window of the program's beside the main window: once a box
        has been up, Qt maps the menu without its popup type)."""
        def visible():
            return self.x.run(["xdotool", "search", "--onlyvisible", "--class", "morunata"],
                              check=False).stdout.decode().split()
        self.keys("alt+" + bar)
        popup = wait_until_found(lambda: [w for w in visible() if w != self.window])
        self.x.run(["xdotool", "key", "--clearmodifiers", letter])
        wait_until(lambda: popup not in visible())

    def type(self, window, text):
        self.x.run(["xdotool", "windowfocus", "--sync", window, "type", "--delay", "5", text])

    def geometry(self):
        out = self.x.run(["xdotool", "getwindowgeometry", self.window]).stdout.decode()
        left, top = map(int, re.search(r"Position: (-?\d+),(-?\d+)", out).groups())
        width, height = map(int, re.search(r"Geometry: (\d+)x(\d+)", out).groups())
        return left, top, width, height

    def kill(self):
        super().kill()
        self.log.close()


def windows(x):
    return find_windows(x, harness.TITLE)


def window_type(x, window):
    return x.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"], check=False).stdout


def is_dialog(x, window):
    return b"_NET_WM_WINDOW_TYPE_DIALOG" in window_type(x, window)


def error_boxes(x):
    return [w for w in windows(x) if is_dialog(x, w)]


def wait_until_found(find, timeout=20):
    return first_found(find, timeout)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def ini_sections(path):
    """The sections of the settings file in file order, each with its keys and
    values in file order."""
    return homes.ini_sections(read(path).decode("utf-8"), strict=True)


class RunsTest(unittest.TestCase):
    """Runs of the program on one X server for the class, each test in a
    program folder of its own; the runs end with the test."""

    # The mode of the files a test puts in the folder.
    file_mode = 0o644

    @classmethod
    def setUpClass(cls):
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def setUp(self):
        self.home = homes.program_folder(self, NOBODY if AS_USER else None)
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.kill()

    def own(self, path):
        if AS_USER:
            os.chown(path, NOBODY, NOBODY)

    def start(self, x=None, wait=True, **env_changes):
        run = Run(x or self.x, self.home, **env_changes)
        self.runs.append(run)
        if wait:
            run.main_window()
        return run

    def path(self, name):
        return os.path.join(self.home, name)

    def write_home_file(self, name, data, mode=None):
        with open(self.path(name), "wb") as f:
            f.write(data)
        os.chmod(self.path(name), self.file_mode if mode is None else mode)
        self.own(self.path(name))


class PersistenceTest(RunsTest):
    def test_settings_and_clips_come_back_after_a_restart(self):
        run = self.start()
        self.assertEqual(run.geometry(), (419, 225, 208, 200))
        self.assertEqual(os.listdir(self.home), [], "nothing is written at start")

        run.x.run(["xdotool", "windowmove", "--sync", run.window, "300", "150"])
        run.x.run(["xdotool", "windowsize", "--sync", run.window, "320", "260"])
        run.clip_menu("w")  # WITH CRLF off
        run.record()
        clips = [b"alpha", "日本語のクリップ".encode(), b"gamma  spaced"]
        for clip in clips:
            copy_recorded(self.x, self.home, clip)
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)

        self.assertEqual(read(self.path(HISTORY)), b"".join(c + b"\r\n" for c in clips))
        sections = ini_sections(self.path(RESTORE))
        self.assertEqual(sections[:2], [
            ("MainForm", [("MainForm_Top", "150"), ("MainForm_Left", "300"),
                          ("MainForm_Width", "320"), ("MainForm_Height", "260")]),
            ("Application", [("mnuCRLF", "0")]),
        ])
        # Then the settings dialog's own section, saved when it is destroyed.
        self.assertEqual([(name, [key for key, _ in keys]) for name, keys in sections[2:]], [
            ("ConfForm", ["ConfForm_Top", "ConfForm_Left", "ConfForm_Width", "ConfForm_Height",
                          "hkRecord", "chkRecord", "hkPlay", "chkPlay", "hkStop", "chkStop"])])

        again = self.start()
        self.assertEqual(again.geometry(), (300, 150, 320, 260))
        # The clips in order from the first row, served without CR LF.
        again.keys("alt+BackSpace")
        wait_until(lambda: "text/plain;charset=utf-8" in harness.targets(self.x), 20)
        paster = harness.Paster(self.x)
        served = [paster.paste() for _ in clips]
        self.assertEqual(served, clips)

        # SIGTERM saves as a close does.
        again.keys("ctrl+Delete")
        again.record()
        again.x.run(["xdotool", "windowmove", "--sync", again.window, "40", "50"])
        # Recorded once the program has handled the events before, the move too.
        copy_recorded(self.x, self.home, b"after restart")
        again.proc.send_signal(signal.SIGTERM)
        self.assertEqual(again.ended(), 0)
        self.assertEqual(read(self.path(HISTORY)), b"".join(c + b"\r\n" for c in clips + [b"after restart"]))
        self.assertEqual(ini_sections(self.path(RESTORE))[0][1][:2], [("MainForm_Top", "50"), ("MainForm_Left", "40")])

    def test_interrupt_and_hang_up_save_like_a_close(self):
        for number, sig in enumerate((signal.SIGINT, signal.SIGHUP)):
            with self.subTest(signal=sig.name):
                run = self.start()
                run.record()
                copy_recorded(self.x, self.home, sig.name.encode())
                run.clip_menu("w")
                run.proc.send_signal(sig)
                self.assertEqual(run.ended(), 0)
                self.assertEqual(read(self.path(HISTORY)).split(b"\r\n")[-2], sig.name.encode())
                # WITH CRLF flips with each run: off after the first, on again.
                crlf = "0" if number == 0 else "1"
                self.assertEqual(ini_sections(self.path(RESTORE))[1], ("Application", [("mnuCRLF", crlf)]))

    def test_a_first_run_closed_at_once_writes_an_empty_history(self):
        run = self.start()
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)
        self.assertEqual(read(self.path(HISTORY)), b"")
        self.assertEqual(ini_sections(self.path(RESTORE))[1], ("Application", [("mnuCRLF", "1")]))

    def test_a_long_history_loads_behind_the_window_and_a_delete_meanwhile_acts_on_all_of_it(self):
        # Some 50 MB: the window is up before the list has arrived whole.
        history = b"".join(b"%07d\r\n" % i for i in range(4000000))
        self.write_home_file(HISTORY, history)
        run = self.start()
        run.keys("Delete")  # the first row, selected at the start
        run.keys("Escape")
        self.assertEqual(run.ended(30), 0)
        self.assertEqual(read(self.path(HISTORY)), history[len(b"0000000\r\n"):])

    def test_a_history_that_cannot_be_read_is_kept_aside(self):
        kept = b"precious\r\nclips\r\n"
        self.write_home_file(HISTORY, kept, mode=0o000)
        run = Run(self.x, self.home)
        self.runs.append(run)
        # The error box comes while the window is being shown; OK dismisses it.
        box = wait_until_found(lambda: error_boxes(self.x))
        run.key(box, "Return")
        run.main_window()
        wait_until(lambda: not error_boxes(self.x))
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)
        self.assertEqual(read(self.path(HISTORY)), b"")
        aside = [name for name in os.listdir(self.home) if name.startswith(HISTORY + ".unread-")]
        self.assertEqual(len(aside), 1)
        os.chmod(self.path(aside[0]), 0o644)
        self.assertEqual(read(self.path(aside[0])), kept)
        # The new history is private and its user's to read: the next start
        # reads it without a word, records into it and keeps nothing more
        # aside.
        self.assertEqual(os.stat(self.path(HISTORY)).st_mode & 0o777, 0o600)
        run = self.start()
        run.record()
        copy_recorded(self.x, self.home, b"later")
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)
        self.assertEqual(error_boxes(self.x), [])
        self.assertEqual(read(self.path(HISTORY)), b"later\r\n")
        self.assertEqual(os.stat(self.path(HISTORY)).st_mode & 0o777, 0o600)
        self.assertEqual(len([name for name in os.listdir(self.home) if name.startswith(HISTORY + ".unread-")]), 1)

    def test_a_read_only_folder_keeps_the_window_open_on_close(self):
        run = self.start()
        os.chmod(self.home, 0o555)
        self.addCleanup(os.chmod, self.home, 0o755)
        run.record()
        copy(self.x, b"unsaved")
        # The flush that would have put it on the disk says why it cannot.
        box = wait_until_found(lambda: error_boxes(self.x))
        run.key(box, "Return")
        wait_until(lambda: not error_boxes(self.x))
        run.keys("Escape")
        box = wait_until_found(lambda: error_boxes(self.x))
        run.key(box, "Return")
        wait_until(lambda: not error_boxes(self.x))
        time.sleep(SETTLE)
        self.assertTrue(run.running())
        self.assertEqual(windows(self.x), [run.window])
        self.assertEqual(os.listdir(self.home), [])

        # Once the folder can be written, the next close saves everything.
        os.chmod(self.home, 0o755)
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)
        self.assertEqual(read(self.path(HISTORY)), b"unsaved\r\n")
        self.assertEqual(sorted(os.listdir(self.home)), sorted([HISTORY, RESTORE]))

    def test_open_replaces_the_list_and_save_writes_it_byte_for_byte(self):
        crafted = "one\r\ntwo\nthree\rföur\r\n\r\nlast".encode()
        self.write_home_file("crafted.txt", crafted)
        run = self.start()
        run.record()
        copy_recorded(self.x, self.home, b"replaced")
        run.keys("ctrl+Delete")

        run.keys("ctrl+o")
        dialog = wait_until_found(lambda: [w for w in find_windows(self.x, ".*") if w != run.window
                                           and is_dialog(self.x, w)])
        run.key(dialog, "ctrl+a")
        run.type(dialog, self.path("crafted.txt"))
        run.key(dialog, "Return")
        wait_until(lambda: dialog not in find_windows(self.x, ".*"))
        # The list it opened reaches the history file once the program is
        # back from the dialog.
        as_read = "one\r\ntwo\r\nthree\r\nföur\r\n\r\nlast\r\n".encode()
        wait_until(lambda: harness.history_file(self.home) == as_read, 20)

        run.keys("alt+BackSpace")
        wait_until(lambda: "text/plain;charset=utf-8" in harness.targets(self.x), 20)
        time.sleep(SETTLE)
        self.assertEqual(paste(self.x), b"one\r\n")
        run.keys("ctrl+Delete")

        target = self.path("saved.txt")
        run.keys("ctrl+s")
        dialog = wait_until_found(lambda: [w for w in find_windows(self.x, ".*") if w != run.window
                                           and is_dialog(self.x, w)])
        run.key(dialog, "ctrl+a")
        run.type(dialog, target)
        run.key(dialog, "Return")
        # The file does not exist yet: the question before creating it.
        ask = wait_until_found(lambda: [w for w in find_windows(self.x, ".*")
                                        if w not in (run.window, dialog) and is_dialog(self.x, w)])
        run.key(ask, "Return")
        wait_until(lambda: os.path.exists(target))
        self.assertEqual(read(target), as_read)
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)

    def test_fldr_makes_the_program_folder(self):
        folder = os.path.join(self.home, "not", "yet")
        run = self.start(MORUNATA_HOME=folder)
        run.keys("shift+F3")
        wait_until(lambda: os.path.isdir(folder))
        time.sleep(SETTLE)
        # No file manager may be at hand: that shows nothing.
        self.assertTrue(run.running())
        self.assertEqual(error_boxes(self.x), [])
        self.assertEqual(os.listdir(folder), [])

    def test_a_wayland_session_runs_the_program_through_x11(self):
        run = self.start(QT_QPA_PLATFORM=None, XDG_SESSION_TYPE="wayland", WAYLAND_DISPLAY="wayland-morunata-test")
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)

    def test_without_a_display_the_program_says_so(self):
        for display in (":" + str(self.x.proc.pid % 1000 + 5000), None):
            env = dict(self.x.env, MORUNATA_HOME=self.home)
            env.pop("DISPLAY") if display is None else env.update(DISPLAY=display)
            done = subprocess.run([harness.PROGRAM], env=env, capture_output=True, timeout=20)
            self.assertEqual(done.returncode, 1)
            self.assertIn(b"cannot open the X display", done.stderr)
            self.assertNotIn(b"Aborted", done.stderr)
            self.assertEqual(os.listdir(self.home), [])


class FramedWindowTest(unittest.TestCase):
    """Under a window manager the stored bounds are the outer frame's: what
    one run saves, the next shows at the same place and size."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer()
        cls.wm = harness.WindowManager(cls.x)

    @classmethod
    def tearDownClass(cls):
        cls.wm.stop()
        cls.x.stop()

    def setUp(self):
        self.home = homes.program_folder(self, NOBODY if AS_USER else None)

    def outer(self, window):
        """The window's outer bounds: its client area plus the frame that
        the window manager reports."""
        def frame():
            out = self.x.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], check=False).stdout.decode()
            return [int(n) for n in re.findall(r"\d+", out.split("=", 1)[-1])] if "=" in out else None
        extents = []
        wait_until(lambda: extents.append(frame()) or extents[-1])
        left, right, top, bottom = extents[-1]
        info = self.x.run(["xwininfo", "-id", window]).stdout.decode()
        x, y, w, h = (int(re.search(label + r":\s+(-?\d+)", info).group(1))
                      for label in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        return (y - top, x - left, w + left + right, h + top + bottom)

    def settled(self, window, expected, timeout=10):
        """The outer bounds once they are the expected ones (the frame comes
        a moment after the window), or as they are when the time is up."""
        deadline = time.monotonic() + timeout
        while True:
            bounds = self.outer(window)
            if bounds == expected or time.monotonic() > deadline:
                return bounds
            time.sleep(0.05)

    def steady(self, window):
        """The outer bounds once two readings a moment apart agree."""
        readings = [self.outer(window)]

        def agree():
            time.sleep(0.2)
            readings.append(self.outer(window))
            return readings[-1] == readings[-2]
        wait_until(agree)
        return readings[-1]

    def run_program(self):
        run = Run(self.x, self.home)
        self.addCleanup(run.kill)
        run.main_window()
        return run

    def close(self, run):
        self.x.run(["xdotool", "windowactivate", "--sync", run.window, "key", "Escape"])
        self.assertEqual(run.ended(), 0)
        keys = dict(ini_sections(os.path.join(self.home, RESTORE))[0][1])
        return tuple(int(keys["MainForm_" + k]) for k in ("Top", "Left", "Width", "Height"))

    def test_outer_bounds_round_trip(self):
        first = self.run_program()
        self.assertEqual(self.settled(first.window, (225, 419, 208, 200)), (225, 419, 208, 200))
        self.x.run(["xdotool", "windowsize", "--sync", first.window, "300", "240"])
        self.x.run(["xdotool", "windowmove", "--sync", first.window, "120", "90"])
        moved = self.steady(first.window)
        self.assertNotEqual(moved, (225, 419, 208, 200))
        self.assertEqual(self.close(first), moved)

        second = self.run_program()
        self.assertEqual(self.settled(second.window, moved), moved)
        self.assertEqual(self.close(second), moved)


if __name__ == "__main__":
    unittest.main(verbosity=2)
