"""The real program through XWayland on real compositors: copies and pastes
by native Wayland programs (wl-clipboard, a Wayland terminal) relayed by the
compositor, and X pastes next to them. Each paste is one, and what the
compositor reads on its own is none."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compositors  # noqa: E402
from compositors import harness  # noqa: E402

CRLF = b"\r\n"
# Past the new offer that follows every paste.
AFTER_PASTE = 0.4


class XSide:
    """The compositor's XWayland as the X11 harness knows a server."""

    def __init__(self, compositor):
        self.display = compositor.display
        self.env = compositor.x_env

    run = harness.XServer.run


def start(cls):
    try:
        return cls()
    except compositors.Unavailable as e:
        print("%s cannot run here: %s" % (cls.name, e), file=sys.stderr)
        raise unittest.SkipTest("%s cannot run here: %s" % (cls.name, e))


class Session:
    """The program on a compositor's XWayland, recording and playing."""

    def __init__(self, test, compositor):
        self.c = compositor
        self.x = XSide(compositor)
        self.program = harness.Program(self.x)
        test.addCleanup(self.program.remove_home)
        test.addCleanup(self.program.close)

    def program_key(self, combo):
        self.c.x_focus_key(self.program.window, combo)

    def record(self, *clips):
        self.program_key("ctrl+Insert")
        time.sleep(0.3)
        for clip in clips:
            self.c.wl_copy(clip)
            time.sleep(0.4)

    def play(self):
        self.program_key("alt+BackSpace")
        harness.wait_until(lambda: "text/plain;charset=utf-8" in harness.targets(self.x), 20)

    def terminal(self):
        """A Wayland terminal whose shell writes what is pasted into it to a
        file; it takes the focus."""
        out = tempfile.NamedTemporaryFile(prefix="morunata-pasted-", delete=False)
        out.close()
        os.unlink(out.name)
        self.c.spawn(["foot", "sh", "-c", "stty -icanon; exec cat > " + out.name], self.c.wayland_env)
        harness.wait_until(lambda: os.path.exists(out.name), 20)
        time.sleep(1)
        return out.name

    def terminal_pastes(self, out, count):
        """Ctrl+Shift+V in the terminal, count times: what each received."""
        got = []
        for _ in range(count):
            time.sleep(AFTER_PASTE)
            before = os.path.getsize(out)
            self.c.keys("ctrl+shift+v")
            harness.wait_until(lambda: os.path.getsize(out) > before, 10)
            time.sleep(0.1)
            with open(out, "rb") as f:
                f.seek(before)
                got.append(f.read())
        return got

    def wl_pastes(self, count):
        got = []
        for _ in range(count):
            time.sleep(AFTER_PASTE)
            got.append(self.c.wl_paste())
        return got

    def x_pastes(self, count):
        """`xclip -o` after a key press in an X window."""
        got = []
        for _ in range(count):
            time.sleep(AFTER_PASTE)
            self.program_key("Shift_L")
            got.append(harness.read(self.x))
        return got

    def saved(self):
        self.program.close()
        return self.program.history()


def served(clips):
    return [c + CRLF for c in clips]


def typed(clips):
    # The terminal sends the line break of a paste as one CR, which the line
    # discipline turns into a line feed.
    return [c + b"\n" for c in clips]


class PastesThroughTheCompositor:
    """The same story on every compositor that relays Wayland pastes."""

    compositor = None

    @classmethod
    def setUpClass(cls):
        cls.c = start(cls.compositor)

    @classmethod
    def tearDownClass(cls):
        cls.c.stop()

    def test_each_paste_moves_the_list_once(self):
        s = Session(self, self.c)
        s.record(b"one", b"two", b"three")
        s.play()
        out = s.terminal()
        # PLAY left idle: what the compositor reads on its own moves nothing.
        time.sleep(10)
        self.assertEqual(s.wl_pastes(4), served([b"one", b"two", b"three", b"one"]))
        self.assertEqual(s.terminal_pastes(out, 4), typed([b"two", b"three", b"one", b"two"]))
        self.assertEqual(s.x_pastes(2), served([b"three", b"one"]))
        self.assertEqual(s.saved(), [b"one", b"two", b"three"])


class OnSway(PastesThroughTheCompositor, unittest.TestCase):
    compositor = compositors.Sway


class OnMutter(PastesThroughTheCompositor, unittest.TestCase):
    compositor = compositors.Mutter


class OnKWin(unittest.TestCase):
    """KWin gives the clipboard up and takes it back, same content, whenever
    an X window is activated; and it ignores a new X owner while a Wayland
    window is active."""

    @classmethod
    def setUpClass(cls):
        cls.c = start(compositors.KWin)

    @classmethod
    def tearDownClass(cls):
        cls.c.stop()

    def test_one_copy_is_recorded_once_and_nothing_hangs(self):
        s = Session(self, self.c)
        xterm = self.c.spawn(["xterm", "-T", "other X window"], self.c.x_env)
        other = harness.wait_for_window(s.x, "other X window")
        s.record(b"one", b"two", b"three")
        for window in (other, s.program.window, other, s.program.window):
            self.c.activate_x(window)
        s.play()
        served_clips = s.wl_pastes(3)
        self.assertEqual(served_clips, served([b"one", b"two", b"three"]))
        # A Wayland window takes the focus: KWin serves the offer it knows
        # once, then waits on its own for ever; the program goes on.
        self.c.spawn(["weston-terminal"], self.c.wayland_env)
        time.sleep(2)
        started = time.monotonic()
        served_clips += [clip for clip in s.wl_pastes(2) if clip is not None]
        self.assertLess(time.monotonic() - started, 15)
        served_clips += s.x_pastes(3)
        # Every entry in turn, none twice in a row, none skipped.
        cycle = served([b"one", b"two", b"three"])
        self.assertEqual(served_clips, [cycle[i % 3] for i in range(len(served_clips))])
        xterm.kill()
        self.assertEqual(s.saved(), [b"one", b"two", b"three"])


if __name__ == "__main__":
    unittest.main()
