"""The program's own Wayland clipboard on a headless sway: copies of any
program are recorded whatever has the focus, and every paste, native or
through XWayland, gets the next entry."""

import hashlib
import json
import os
import random
import re
import subprocess
import tempfile
import time
import unittest

import compositors
from compositors import harness

FOOT = '[app_id="morunata-foot"]'
MOUSEPAD = '[app_id="mousepad"]'
ENTRIES = [b"P1", b"P2", b"P3", b"P4", b"P5"]
# Two pastes a quick double Ctrl+V apart, then five at a calm pace: each
# gets the next entry, wrapping.
DOUBLE_THEN_CALM = [0.14] + [1.0] * 5
IN_ORDER = [b"P1", b"P2", b"P3", b"P4", b"P5", b"P1", b"P2"]
BIG = 10 * 1024 * 1024
# WITH CRLF is on by default: every served text ends with CR LF.
CRLF = b"\r\n"


class SwaySession(unittest.TestCase):
    """A headless sway with foot, and the program in it; no tests of its own."""

    @classmethod
    def setUpClass(cls):
        cls.sway = compositors.start(compositors.Sway, "foot", "wl-copy", "xclip", "xdotool", "mousepad",
                                     harness.PROGRAM)
        cls.foot = compositors.Foot(cls.sway)
        cls.sway.focus(FOOT)

    @classmethod
    def tearDownClass(cls):
        cls.sway.stop()

    def setUp(self):
        self.program = compositors.Program(self.sway, then=lambda: self.sway.focus(FOOT))
        self.addCleanup(self.program.remove_home)
        self.addCleanup(self.program.close)

    def history(self):
        self.assertEqual(self.program.close(), 0)
        return self.program.history()

    def recorded(self, entry):
        compositors.wait_recorded(self.program, entry)

    def play(self, entries):
        """Records the entries with Wayland copies, then plays them: back once
        PLAY's offer stands."""
        self.program.record()
        for entry in entries:
            self.sway.wl_copy(entry)
            self.recorded(entry)
        self.start_playing()

    def start_playing(self):
        self.offers = compositors.Offers(self.sway, self.program)
        self.program.play()
        self.offers.wait_play()

    def stop(self):
        """STOP's key, then the command line, which answers once the program
        has stopped."""
        self.program.stop()
        self.program.command("stop")

    def foot_paste(self):
        """foot's paste once the offer after the paste before stands, back
        once foot took in what it got."""
        before = len(self.foot.received())
        self.offers.paste(self.foot.paste)
        compositors.wait_grown(self.foot.received, before)

    def wait_lines(self, before, count):
        """Until foot holds count lines more than before."""
        compositors.wait_for(lambda: len(self.foot.lines()) >= before + count, compositors.WAIT,
                             lambda: "foot took in %r" % self.foot.lines()[before:])

    def watch_history(self):
        """`wl-paste --watch`, as a history tool reads every new selection;
        the log holds one line for each read."""
        log = os.path.join(self.sway.dir, "watch-%d.log" % len(os.listdir(self.sway.dir)))
        with open(log, "wb") as out:
            watch = subprocess.Popen(["wl-paste", "--watch", "sh", "-c", "cat; echo"], env=self.sway.env,
                                     stdout=out, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(watch.wait)
        self.addCleanup(watch.terminate)
        return log

    def offers_read(self, log):
        """How many of our offers (served texts end with CR) the tool read."""
        with open(log, "rb") as f:
            return len([line for line in f.read().split(b"\n") if line.endswith(b"\r")])

    def mousepad(self):
        """mousepad (GTK 3) on Wayland with the focus, editing an empty file
        of its own. GTK keeps the text of an offer it read and asks again
        only for a new offer."""
        path = os.path.join(self.sway.dir, "mousepad-%d.txt" % len(os.listdir(self.sway.dir)))
        open(path, "wb").close()
        editor = self.sway.spawn(["mousepad", path], env=dict(self.sway.env, GDK_BACKEND="wayland"))
        self.addCleanup(editor.wait)
        self.addCleanup(editor.kill)
        self.sway.focus(MOUSEPAD, timeout=20)
        return path

    def paste_at(self, paste, gaps):
        """A paste, then one after each gap (seconds): the user's pace, which
        the case is about."""
        paste()
        for gap in gaps:
            time.sleep(gap)
            paste()

    def clipman(self, *flags):
        """clipman as its own help says to run it (`wl-paste -t text --watch
        clipman store`): it reads every new selection and, unless told
        --no-persist, takes the clipboard over with what it read, to keep it
        when its program quits."""
        history = tempfile.mktemp(prefix="clipman-", suffix=".json", dir=self.sway.dir)
        watch = subprocess.Popen(["wl-paste", "-t", "text", "--watch", "clipman", "store", "--histpath=" + history,
                                  *flags], env=self.sway.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        self.addCleanup(watch.wait)
        self.addCleanup(lambda: os.killpg(watch.pid, 15))
        # Nothing tells that its watch is in place but a copy it stores, and
        # its take-over of that copy could come once the program records.
        time.sleep(0.5)
        self.clipman_history = history

    def taken_in(self, entry):
        """Until a copy of entry is recorded and clipman has stored it too;
        then a moment for what it does next (keeping the clipboard, it takes
        it over), which the program must not record again."""
        self.recorded(entry)

        def stored():
            try:
                with open(self.clipman_history) as f:
                    return (json.load(f) or [None])[-1] == entry.decode()
            except ValueError:
                return False  # being written
        compositors.wait_for(stored, compositors.WAIT, "clipman did not store %r" % entry)
        time.sleep(0.3)

    # clipman's modes: keeping every copy (its default) and only reading.
    CLIPMAN_MODES = [("keeps the clipboard", ()), ("--no-persist", ("--no-persist",))]


class SwayClipboard(SwaySession):
    def test_a_quick_double_paste_moves_on_in_a_program_that_keeps_an_offers_text(self):
        self.watch_history()
        self.play(ENTRIES)
        path = self.mousepad()
        self.paste_at(lambda: self.sway.keys("ctrl+v"), DOUBLE_THEN_CALM)

        def saved_lines():
            # Saved again until the last paste is in: GTK pastes in its own time.
            self.sway.keys("ctrl+s")
            with open(path, "rb") as f:
                return [line for line in re.split(rb"\r?\n", f.read()) if line]
        try:
            harness.wait_until(lambda: len(saved_lines()) >= len(IN_ORDER), compositors.WAIT, step=0.5)
        except TimeoutError:
            pass  # the check says what the file holds
        self.assertEqual(saved_lines(), IN_ORDER)

    def test_a_quick_double_paste_moves_on_in_a_terminal(self):
        self.watch_history()
        self.play(ENTRIES)
        before = len(self.foot.lines())
        self.paste_at(self.foot.paste, DOUBLE_THEN_CALM)
        self.wait_lines(before, len(IN_ORDER))
        self.assertEqual(self.foot.lines()[before:], IN_ORDER)

    def test_a_history_tool_alone_moves_nothing_and_makes_no_offer_loop(self):
        log = self.watch_history()
        self.play(ENTRIES)
        compositors.wait_for(lambda: self.offers_read(log), compositors.WAIT, "the tool read no offer of ours")
        # Nothing but the tool for a while: an offer loop would show in it.
        time.sleep(3)
        # PLAY's offer, read once, and at most one more.
        self.assertIn(self.offers_read(log), (1, 2))
        time.sleep(2)
        self.assertIn(self.offers_read(log), (1, 2))
        self.assertEqual(self.sway.wl_paste(), b"P1" + CRLF)

    def copy_telling_reads(self, data):
        """A copy by a peer that tells each read of it: the types asked for
        while it held the clipboard (until the next copy took it)."""
        with self.sway.offer(data, "--tell-reads") as owner:
            told = compositors.ToldReads(owner)
            self.assertTrue(told.ready())
            # Held for a second: the reads come within it, and in most cases
            # that none comes is the point.
            time.sleep(1)
            self.sway.wl_copy(b"next")
            owner.wait(10)
            return [line.split(b" ", 1)[1].strip() for line in told.rest()]

    def test_nothing_that_others_copy_is_read_unless_recording(self):
        self.assertEqual(self.copy_telling_reads(b"while stopped"), [])
        self.play(ENTRIES)
        self.assertEqual(self.copy_telling_reads(b"while playing"), [])
        self.stop()
        self.assertEqual(self.copy_telling_reads(b"stopped again"), [])
        self.program.record()
        self.assertEqual(self.copy_telling_reads(b"recorded"), [b"text/plain;charset=utf-8"])
        self.recorded(b"next")
        self.assertEqual(self.history(), ENTRIES + [b"recorded", b"next"])

    def test_records_every_copy_once_whatever_has_the_focus(self):
        self.program.record()
        self.sway.wl_copy(b"one")  # foot has the focus
        self.recorded(b"one")
        self.foot.copy("foot's own copy".encode())
        self.recorded("foot's own copy".encode())
        # An X11 program's copy, relayed by the compositor.
        self.sway.focus('[title="^%s$"]' % harness.TITLE)
        harness.copy(self.sway, "два".encode())
        self.recorded("два".encode())
        self.sway.focus(FOOT)
        self.sway.wl_copy("みっつ\tend".encode())
        self.recorded("みっつ\tend".encode())
        # Not text, a secret and an empty copy.
        self.sway.wl_copy(b"\x89PNG", "--type", "image/png")
        with self.sway.offer(b"hunter2", "--mark", "secret", "--tell-reads") as owner:
            told = compositors.ToldReads(owner)
            self.assertTrue(told.ready())
            # Its mark asked for: the program has come to it, past the image.
            self.assertEqual(told.read(), b"read x-kde-passwordManagerHint\n")
            self.sway.wl_copy(b"four")
            owner.wait(10)
            self.assertEqual(told.rest(), [])  # the text never asked for
        self.recorded(b"four")
        self.assertEqual(self.history(),
                         [b"one", "foot's own copy".encode(), "два".encode(), "みっつ\tend".encode(), b"four"])

    def test_a_mark_other_than_secret_is_recorded(self):
        self.program.record()
        with self.sway.offer(b"kept", "--mark", "public") as owner:
            self.assertEqual(owner.stdout.readline(), b"ready\n")
            self.recorded(b"kept")
            self.sway.wl_copy(b"next")
            owner.wait(10)
        self.recorded(b"next")
        self.assertEqual(self.history(), [b"kept", b"next"])

    def test_wayland_and_x11_pastes_get_one_entry_each(self):
        self.play([b"one", b"two", b"three"])
        got = []
        for _ in range(4):
            got.append(self.offers.paste(self.sway.wl_paste))
        self.assertEqual(got, [b"one" + CRLF, b"two" + CRLF, b"three" + CRLF, b"one" + CRLF])
        # foot's own pastes, into the program it runs.
        before = len(self.foot.lines())
        for _ in range(4):
            self.foot_paste()
        self.assertEqual(self.foot.lines()[before:], [b"two", b"three", b"one", b"two"])
        # X11 pastes go through XWayland, which sway lets read only while an
        # X window has the focus.
        self.sway.focus('[title="^%s$"]' % harness.TITLE)
        got = []
        for _ in range(4):
            got.append(self.offers.paste(lambda: harness.paste(self.sway)))
        self.assertEqual(got, [b"three" + CRLF, b"one" + CRLF, b"two" + CRLF, b"three" + CRLF])

    def test_take_fills_fields_in_order_and_ends_play(self):
        self.program.command("take")  # alone: turned on
        self.play([b"Ada", b"12 Square", b"London"])
        before = len(self.foot.lines())
        for _ in range(3):
            self.foot_paste()
        self.offers.wait_gone()
        self.foot.paste()  # finds play over
        self.assertNotIn(b"text/plain", [t.encode() for t in self.sway.wl_types()])
        # What that paste brought, if anything, is in before a later copy's
        # paste.
        self.sway.wl_copy(b"after play\n")  # a line of its own
        self.foot.paste()
        self.wait_lines(before, 4)
        self.assertEqual(self.foot.lines()[before:], [b"Ada", b"12 Square", b"London", b"after play"])
        self.assertEqual(self.history(), [])

    def test_split_plays_a_copied_block_cell_by_cell(self):
        self.program.record()
        self.sway.wl_copy(b"a1\tb1\tc1\na2\t\tc2\na3\tb3\tc3\n")
        self.recorded(b"a1\tb1\tc1\na2\t\tc2\na3\tb3\tc3\n")
        self.program.command("split")
        self.program.command("once")
        self.start_playing()
        got = []
        for _ in range(9):
            got.append(self.offers.paste(self.sway.wl_paste))
        self.assertEqual(got, [c + CRLF for c in (b"a1", b"b1", b"c1", b"a2", b"", b"c2", b"a3", b"b3", b"c3")])
        self.offers.wait_gone()
        self.assertNotIn(b"text/plain", [t.encode() for t in self.sway.wl_types()])  # ONCE: play ended
        self.assertEqual(self.history(), [b"a1", b"b1", b"c1", b"a2", b"", b"c2", b"a3", b"b3", b"c3"])

    def test_a_history_tool_reading_every_offer_eats_nothing(self):
        log = os.path.join(self.sway.dir, "watch.log")
        with open(log, "wb") as out:
            watch = subprocess.Popen(["wl-paste", "--watch", "sh", "-c", "cat; echo"], env=self.sway.env,
                                     stdout=out, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(watch.wait)
        self.addCleanup(watch.terminate)
        self.play([b"one", b"two", b"three"])
        # The first offer left idle until the tool has read it.
        compositors.wait_for(lambda: self.offers_read(log), compositors.WAIT, "the tool read no offer of ours")
        got = []
        for _ in range(4):
            got.append(self.offers.paste(self.sway.wl_paste))
        self.assertEqual(got, [b"one" + CRLF, b"two" + CRLF, b"three" + CRLF, b"one" + CRLF])
        # It read our offers (served texts end with CR): the first one and
        # the one after each paste.
        try:
            compositors.wait_for(lambda: self.offers_read(log) >= 4, compositors.WAIT, "")
        except compositors.Unavailable:
            pass  # the check says how many
        self.assertGreaterEqual(self.offers_read(log), 4)
        self.assertEqual(self.history(), [b"one", b"two", b"three"])

    def test_our_own_offer_is_not_recorded(self):
        self.play([b"one", b"two"])
        self.assertEqual(self.sway.wl_paste(), b"one" + CRLF)
        self.offers.wait_new()
        self.program.record()  # the clipboard now holds our offer
        self.sway.wl_copy(b"three")
        self.recorded(b"three")
        self.assertEqual(self.history(), [b"one", b"two", b"three"])

    def test_stop_straight_after_recording_gives_back_the_last_copy(self):
        self.play([b"one", b"two"])
        self.assertEqual(self.sway.wl_paste(), b"one" + CRLF)
        self.offers.wait_new()
        self.stop()
        self.offers.wait_changed()
        # Every read gets it, and none moves the list.
        self.assertEqual([self.sway.wl_paste(timeout=3) for _ in range(2)], [b"two", b"two"])
        self.assertEqual(self.history(), [b"one", b"two"])
        self.assertIsNone(self.sway.wl_paste(timeout=3))  # nothing left once it is gone

    def test_a_stopped_player_serves_nothing_and_lets_the_clipboard_go(self):
        self.program.record()
        for entry in (b"one", b"two"):
            self.sway.wl_copy(entry)
            self.recorded(entry)
        # Stopped, the program sees no copies: the next STOP has nothing to
        # give back.
        self.offers = compositors.Offers(self.sway, self.program)
        self.program.stop()
        self.program.play()
        self.offers.wait_play()
        self.assertEqual(self.sway.wl_paste(), b"one" + CRLF)
        self.offers.wait_new()
        self.stop()
        self.assertNotEqual(self.sway.run(["wl-paste", "-n"], check=False).stdout, b"two" + CRLF)
        self.offers.wait_gone()
        self.assertNotIn(b"text/plain", [t.encode() for t in self.sway.wl_types()])

    def test_a_copying_program_that_never_answers_costs_no_wait(self):
        self.program.record()
        with self.sway.offer(b"never", "--hang", "--tell-reads") as owner:
            told = compositors.ToldReads(owner)
            self.assertTrue(told.ready())
            # While the read waits, the window answers and the next copy counts.
            self.assertEqual(told.read(), b"read text/plain;charset=utf-8\n")
            self.sway.wl_copy(b"after")
            owner.wait(10)
        self.recorded(b"after")
        self.assertEqual(self.history(), [b"after"])

    def test_the_settings_dialog_says_where_global_keys_come_from(self):
        # No shortcut portal on sway: the dialog grows a note under its buttons.
        self.program.key("shift+F1")
        harness.wait_until(lambda: len(harness.find_windows(self.sway, harness.TITLE)) == 2)
        dialog = [w for w in harness.find_windows(self.sway, harness.TITLE) if w != self.program.window][0]
        geometry = self.sway.run(["xdotool", "getwindowgeometry", "--shell", dialog]).stdout.decode()
        height = int(dict(line.split("=", 1) for line in geometry.split())["HEIGHT"])
        self.assertGreater(height, 310 + 40)
        self.program.key("Escape")

    def test_a_copy_that_cannot_be_read_is_reported_once_and_not_recorded(self):
        self.program.record()
        with self.sway.offer(b"never", "--hang") as owner:
            self.assertEqual(owner.stdout.readline(), b"ready\n")
            # The read gives up after 5 s without a byte: one error box.
            harness.wait_until(lambda: len(harness.find_windows(self.sway, harness.TITLE)) == 2, 15)
            # A second box would come at once: a second's look for one.
            time.sleep(1)
            boxes = [w for w in harness.find_windows(self.sway, harness.TITLE) if w != self.program.window]
            self.assertEqual(len(boxes), 1)
            self.sway.focus('[title="^%s$" floating]' % harness.TITLE)  # the box floats
            self.sway.run(["xdotool", "key", "Return"])
            harness.wait_until(lambda: len(harness.find_windows(self.sway, harness.TITLE)) == 1, 10)
            self.sway.focus(FOOT)
            self.sway.wl_copy(b"next")
            owner.wait(10)
        self.recorded(b"next")
        self.assertEqual(self.history(), [b"next"])

    def test_ten_megabytes_both_ways_hash_exact(self):
        rng = random.Random(9)
        big = bytes(rng.choice(b"abcxyz \n\t") for _ in range(BIG - 3)) + "ア".encode()
        self.program.record()
        self.sway.wl_copy(big)
        compositors.wait_entries(self.program, 1, timeout=60)
        self.start_playing()
        wayland = self.sway.wl_paste(timeout=60)
        self.offers.wait_new()
        self.sway.focus('[title="^%s$"]' % harness.TITLE)
        x11 = harness.paste(self.sway, timeout=60)
        digest = hashlib.sha256(big).hexdigest()
        served = (len(big) + 2, hashlib.sha256(big + CRLF).hexdigest())
        self.assertEqual((len(wayland), hashlib.sha256(wayland).hexdigest()), served)
        self.assertEqual((len(x11), hashlib.sha256(x11).hexdigest()), served)
        self.assertEqual([hashlib.sha256(e).hexdigest() for e in self.history()], [digest])


if __name__ == "__main__":
    unittest.main()
