"""The program's own Wayland clipboard when its compositor connection breaks
(the compositor drops it, while XWayland and the program's X11 window carry
on), on a headless sway: the user is told once, and recording and playing go
on through XWayland."""

import os
import time
import unittest

import compositors
import socket_cut
from compositors import harness

CRLF = b"\r\n"


class Through:
    """The compositor as the program sees it: its Wayland socket replaced by
    another one."""

    def __init__(self, c, socket):
        self.c = c
        self.display = c.display
        self.env = dict(c.env, WAYLAND_DISPLAY=socket)

    def run(self, args, **kwargs):
        return self.c.run(args, env=self.env, **kwargs)


class LostConnection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sway = compositors.start(compositors.Sway, "wl-copy", "xclip", "xdotool", harness.PROGRAM)

    @classmethod
    def tearDownClass(cls):
        cls.sway.stop()

    def setUp(self):
        self.socket = socket_cut.CuttableSocket(os.path.join(self.sway.dir, "cuttable-wl"),
                                                self.sway.env["WAYLAND_DISPLAY"])
        self.addCleanup(self.socket.stop)
        self.through = Through(self.sway, self.socket.path)
        self.program = harness.Program(self.through)
        self.addCleanup(self.program.remove_home)
        self.addCleanup(self.program.close)
        # The program's own connection, its only Wayland client here.
        harness.wait_until(lambda: self.socket.connections() == 1, 10)

    def command(self, word):
        harness.command_done([], self.program.env, word)

    def windows(self):
        """The program's windows by their title: the main window, and an
        error box (the dialog is not shown)."""
        return harness.find_windows(self.sway.x, harness.TITLE)

    def cut_and_see_it_told(self):
        self.socket.cut()
        harness.wait_until(lambda: b"the Wayland connection broke" in self.program.output(), 10)
        harness.wait_until(lambda: len(self.windows()) == 2, 10)

    def copied_and_recorded(self, text):
        self.sway.wl_copy(text)
        with_entry = text + CRLF
        harness.wait_until(lambda: self.entries().endswith(with_entry), 10)

    def entries(self):
        try:
            return harness.history_file(self.program.home)
        except OSError:
            return b""

    def test_recording_goes_on_through_xwayland_and_the_user_is_told_once(self):
        self.command("record")
        self.copied_and_recorded(b"before the break")
        self.cut_and_see_it_told()
        self.copied_and_recorded(b"after the break")
        self.copied_and_recorded("二度目".encode())
        # One box for the break, however much goes on after it: a second
        # would show within a second.
        time.sleep(1)
        self.assertEqual(len(self.windows()), 2)
        self.assertEqual(self.program.output().count(b"the Wayland connection broke"), 1)
        self.assertEqual(self.program.close(), 0)
        self.assertEqual(self.program.history(), [b"before the break", b"after the break", "二度目".encode()])

    def test_a_standing_offer_is_made_again_through_xwayland(self):
        self.command("record")
        for entry in (b"P1", b"P2", b"P3"):
            self.copied_and_recorded(entry)
        offers = compositors.Offers(self.sway, self.program)
        self.command("play")
        offers.wait_play()
        self.assertEqual(self.sway.wl_paste(), b"P1" + CRLF)
        # The next offer, 100 ms after the paste, is the standing one.
        offers.wait_new()
        self.cut_and_see_it_told()
        # Made again on the X side before the user is told.
        x_offers = compositors.XOffers(self.sway.x, standing=True)
        # Pastes of X11 and Wayland programs alike get the next entries.
        got = []
        for paste in (lambda: harness.paste(self.sway.x), self.sway.wl_paste, lambda: harness.paste(self.sway.x)):
            got.append(x_offers.paste(paste))
        self.assertEqual(got, [b"P2" + CRLF, b"P3" + CRLF, b"P1" + CRLF])


if __name__ == "__main__":
    unittest.main()
