"""The real program through XWayland on real compositors: copies and pastes
by native Wayland programs (wl-clipboard, a Wayland terminal) relayed by the
compositor, and X pastes next to them. Each paste is one, and what the
compositor reads on its own is none."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compositors  # noqa: E402
from compositors import harness  # noqa: E402

CRLF = b"\r\n"
NEEDS = ("foot", "wl-copy", "xclip", "xdotool", harness.PROGRAM)


class Session:
    """The program on a compositor's XWayland, recording and playing."""

    def __init__(self, test, compositor):
        self.c = compositor
        self.program = compositors.Program(compositor, x_only=True)
        self.x = self.program.x
        test.addCleanup(self.program.remove_home)
        test.addCleanup(self.program.close)

    def record(self, *clips):
        self.program.record()
        for clip in clips:
            self.c.wl_copy(clip)
            compositors.wait_recorded(self.program, clip)

    def play(self):
        self.offers = compositors.XOffers(self.x)
        self.program.play()
        harness.wait_until(lambda: "text/plain;charset=utf-8" in harness.targets(self.x), 20)
        self.offers.wait_new()

    def terminal(self):
        """A Wayland terminal; it takes the focus."""
        return compositors.Foot(self.c)

    def terminal_pastes(self, foot, count):
        """Ctrl+Shift+V in the terminal, count times: what each received."""
        got = []
        for _ in range(count):
            before = len(foot.received())
            self.offers.paste(foot.paste)
            # A paste ends with its line break.
            harness.wait_until(lambda: len(foot.received()) > before and foot.received().endswith(b"\n"),
                               compositors.WAIT)
            got.append(foot.received()[before:])
        return got

    def wl_pastes(self, count, patience=None):
        # A paste that hangs gives up in time for the next ones.
        got = []
        for _ in range(count):
            got.append(self.offers.paste(lambda: self.c.wl_paste(timeout=5), patience))
        return got

    def x_pastes(self, count, patience=None):
        """`xclip -o` after a key press in an X window."""
        got = []
        for _ in range(count):
            self.offers.paste(lambda: self.program.key("Shift_L"), patience)
            got.append(harness.read(self.x))
        return got

    def saved(self):
        self.program.close()
        return self.program.history()


def active_x_window(x):
    """The X window the window manager calls active, 0x0 while a Wayland
    window is."""
    found = x.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False).stdout.decode()
    return found.split()[-1] if found.startswith("_NET_ACTIVE_WINDOW(WINDOW)") else None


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
        cls.c = compositors.start(cls.compositor, *NEEDS)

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
        cls.c = compositors.start(compositors.KWin, *NEEDS, "xterm", "weston-terminal")

    @classmethod
    def tearDownClass(cls):
        cls.c.stop()

    def test_one_copy_is_recorded_once_and_nothing_hangs(self):
        s = Session(self, self.c)
        xterm = self.c.spawn(["xterm", "-T", "other X window"], s.x.env)
        other = harness.wait_for_window(s.x, "other X window")
        s.record(b"one", b"two", b"three")
        for window in (other, s.program.window, other, s.program.window):
            self.c.activate_x(window)
        s.play()
        served_clips = s.wl_pastes(3)
        self.assertEqual(served_clips, served([b"one", b"two", b"three"]))
        # A Wayland window takes the focus: KWin serves the offer it knows
        # once, then waits on its own for ever; the program goes on.
        self.c.spawn(["weston-terminal"])
        compositors.wait_for(lambda: active_x_window(s.x) == "0x0", compositors.WAIT, "no Wayland window took the focus")
        started = time.monotonic()
        # A paste that KWin keeps to itself makes no new offer: the next one
        # waits for it a moment only.
        served_clips += [clip for clip in s.wl_pastes(2, patience=1.5) if clip is not None]
        self.assertLess(time.monotonic() - started, 15)
        served_clips += s.x_pastes(3, patience=5)
        # Every entry in turn, none twice in a row, none skipped.
        cycle = served([b"one", b"two", b"three"])
        self.assertEqual(served_clips, [cycle[i % 3] for i in range(len(served_clips))])
        xterm.kill()
        self.assertEqual(s.saved(), [b"one", b"two", b"three"])


if __name__ == "__main__":
    unittest.main()
