"""Clipboard managers beside the program on a headless sway: clipman, in
either of its modes, neither doubles a recorded copy nor stops PLAY."""

import time
import unittest

from test_native_sway import CRLF, ENTRIES, SwaySession


class SwayClipboardManagers(SwaySession):
    def test_clipman_in_either_mode_leaves_each_copy_recorded_once(self):
        for mode, flags in self.CLIPMAN_MODES:
            with self.subTest(mode):
                self.clipman(*flags)
                try:
                    self.program.record()
                    for entry in ENTRIES:
                        self.sway.wl_copy(entry)
                        self.taken_in(entry)
                    self.foot.copy(b"foot's copy")
                    self.taken_in(b"foot's copy")
                    self.assertEqual(self.history(), ENTRIES + [b"foot's copy"])
                finally:
                    # A fresh program for the next mode, whatever came of this one.
                    self.doCleanups()
                    self.setUp()

    def test_clipman_in_either_mode_lets_pastes_go_on_in_order_and_stop_leaves_nothing_of_ours(self):
        for mode, flags in self.CLIPMAN_MODES:
            with self.subTest(mode):
                self.clipman(*flags)
                try:
                    self.play(ENTRIES)
                    # clipman reads PLAY's offer (and, keeping the clipboard,
                    # takes it over) within this; the program answers.
                    time.sleep(1)
                    before = len(self.foot.lines())
                    self.paste_at(self.foot.paste, [1.0] * 11)
                    self.wait_lines(before, 12)
                    self.assertEqual(self.foot.lines()[before:], (ENTRIES * 3)[:12])
                    self.stop()
                    # What clipman does once our offer goes, it does within this.
                    time.sleep(1)
                    # The user's own last copy is back, and clipman keeps that.
                    self.assertEqual(self.sway.wl_paste(timeout=3), ENTRIES[-1])
                finally:
                    self.doCleanups()
                    self.setUp()


if __name__ == "__main__":
    unittest.main()
