"""The real program on a real X server: copies and pastes by xclip and xsel
in processes of their own, a clipboard manager (copyq) and a history tool of
no known name reading every change, and the history file the program saves
on its way out. Pastes come as a user makes them: a key press, then the
read."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import (Owner, Program, XServer, copy, copy_recorded, find_windows, paste, try_paste,  # noqa: E402
                     wait_until)

CRLF = b"\r\n"
# Time for a read that should move nothing to show that it did.
AFTER_PASTE = 0.3


class ProgramTest(unittest.TestCase):
    """A fresh program (and program folder) for every test, one X server for
    the class."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def setUp(self):
        self.program = Program(self.x)
        self.paster = harness.Paster(self.x)
        self.addCleanup(self.program.remove_home)
        self.addCleanup(self.program.close)

    def record(self, *clips, tool="xclip"):
        self.program.record()
        for clip in clips:
            copy_recorded(self.x, self.program.home, clip, tool=tool)

    def play(self):
        """PLAY, and wait until the program's offer stands (it lists the
        charset form of the text, which xclip and xsel do not)."""
        self.program.play()
        wait_until(lambda: "text/plain;charset=utf-8" in harness.targets(self.x), 20)

    def pastes(self, count, target="UTF8_STRING"):
        got = []
        for _ in range(count):
            got.append(self.paster.paste(target))
        return got

    def saved(self):
        """The history file, written by the program on SIGTERM."""
        self.assertEqual(self.program.close(), 0)
        return self.program.history()


class RecordAndPlay(ProgramTest):
    def test_copies_play_back_in_order_with_and_without_crlf(self):
        self.record(b"one", b"two")
        copy_recorded(self.x, self.program.home, b"three", tool="xsel")
        self.play()
        self.assertEqual(self.pastes(4), [b"one" + CRLF, b"two" + CRLF, b"three" + CRLF, b"one" + CRLF])
        self.program.clip_menu("w")  # WITH CRLF off
        self.assertEqual(self.pastes(2), [b"two", b"three"])
        self.assertEqual(self.saved(), [b"one", b"two", b"three"])

    def test_selection_commands_steer_the_next_paste(self):
        self.record(b"a", b"b", b"c")
        self.play()
        cases = [
            ("LAST", lambda: self.program.clip_menu("l"), b"c"),
            ("after the last row comes the first", None, b"a"),
            ("FIRST", lambda: self.program.clip_menu("f"), b"a"),
            # Delete removes the selected row and selects the first.
            ("Delete", lambda: self.program.key("Delete"), b"a"),
        ]
        for name, command, expected in cases:
            with self.subTest(name):
                if command:
                    command()
                    time.sleep(0.2)
                self.assertEqual(self.pastes(1), [expected + CRLF])
        self.program.clip_menu("c")  # CLEAR while playing
        self.assertEqual(self.pastes(2), [CRLF, CRLF])
        self.program.clip_menu("w")
        self.assertEqual(self.pastes(1), [b""])
        self.assertEqual(self.saved(), [])

    def test_reads_nobody_caused_move_nothing(self):
        self.record(b"a", b"b")
        self.play()
        # Read again and again with no key pressed: not a paste.
        for _ in range(3):
            time.sleep(AFTER_PASTE)
            self.assertEqual(harness.read(self.x), b"a" + CRLF)
        self.assertEqual(self.pastes(2), [b"a" + CRLF, b"b" + CRLF])
        # xsel asks with a time of its own, from after the key.
        self.paster.before_paste()
        harness.press_key(self.x)
        self.assertEqual(self.x.run(["xsel", "--clipboard", "--output"]).stdout, b"a" + CRLF)
        self.assertEqual(self.pastes(1), [b"b" + CRLF])

    def test_a_key_pressed_before_the_next_offer_is_out_counts_for_it(self):
        # The user presses for the next paste while the offer that follows
        # the paste before is on its way (100 ms, more on a busy machine):
        # the read after that press is a paste too, and the one after it
        # gets the entry after.
        entries = [b"a", b"b", b"c", b"d", b"e"]
        self.record(*entries)
        self.play()
        got = self.pastes(1)
        early = 0
        for _ in range(20):
            harness.press_key(self.x)
            early += harness.offer_time(self.x) == self.paster.pasted
            self.paster.before_paste()
            got.append(harness.read(self.x))
            got += self.pastes(1)
            if early == 2:
                break
        self.assertGreater(early, 0, "no key was pressed before a new offer was out")
        self.assertEqual(got, [entries[i % len(entries)] + CRLF for i in range(len(got))])

    def test_stop_serves_nothing(self):
        self.record(b"kept")
        # Stopped, the program sees no copies: the next STOP has nothing to
        # give back.
        self.program.stop()
        self.play()
        self.assertEqual(self.pastes(1), [b"kept" + CRLF])
        self.paster.wait_for_new_offer()
        self.program.stop()
        # STOP is handled once the offer no longer lists the text.
        wait_until(lambda: "text/plain;charset=utf-8" not in harness.targets(self.x), 20)
        time.sleep(AFTER_PASTE)
        self.assertIn(try_paste(self.x), (None, b""))
        # PLAY offers again.
        self.play()
        self.assertEqual(self.pastes(1), [b"kept" + CRLF])

    def test_stop_straight_after_recording_gives_back_the_last_copy(self):
        # And nothing is left once the program is gone.
        self.assertEqual(stop_and_quit_after_two_pastes(self), (b"3", None))

    def test_text_comes_back_byte_for_byte(self):
        cases = [
            ("japanese", "日本語のテキスト、モルナタ".encode(), None, "日本語のテキスト、モルナタ".encode()),
            ("not utf-8", b"\xff\xfe raw \x80\xc3", None, b"\xff\xfe raw \x80\xc3"),
            ("latin-1 STRING", b"caf\xe9", "STRING", "café".encode()),
            ("line breaks", b"a\r\nb\nc", None, b"a\r\nb\nc"),
        ]
        self.program.record()
        for _, data, target, expected in cases:
            copy_recorded(self.x, self.program.home, data, target=target, entry=expected.split(b"\r\n")[-1])
        self.play()
        got = self.pastes(len(cases))
        for (name, _, _, expected), g in zip(cases, got):
            with self.subTest(name):
                self.assertEqual(g, expected + CRLF)
        # The history file holds one entry per line.
        self.assertEqual(self.saved(), [e for _, _, _, e in cases[:3]] + [b"a", b"b\nc"])

    def test_big_clip_is_recorded_and_served_whole(self):
        big = b"".join(b"%08d " % i for i in range(10 * 1024 * 1024 // 9))
        self.record(big, b"small")
        self.play()
        self.assertTrue(self.pastes(1)[0] == big + CRLF)
        # The entry after it comes once the new offer stands.
        next_paste = []
        wait_until(lambda: next_paste.append(paste(self.x)) or next_paste[-1] != big + CRLF, 30, step=0.2)
        self.assertEqual(next_paste[-1], b"small" + CRLF)
        history = self.saved()
        self.assertEqual(len(history), 2)
        self.assertTrue(history[0] == big)

    def test_nothing_recorded_without_text_or_with_the_secret_mark(self):
        self.program.record()
        copy(self.x, b"\x89PNG\r\n\x1a\n", target="image/png")
        time.sleep(0.3)
        secret = Owner(self.x, b"hunter2", "--mark", "secret")
        self.addCleanup(secret.stop)
        time.sleep(0.3)
        copy_recorded(self.x, self.program.home, b"visible")
        self.assertEqual(self.saved(), [b"visible"])

    def test_recording_after_playing_records_no_offer_of_its_own(self):
        self.record(b"x", b"y")
        self.play()
        self.assertEqual(self.pastes(1), [b"x" + CRLF])
        self.program.record()
        time.sleep(1)  # time for a loop of offers and reads to show
        self.assertIn(try_paste(self.x), (None, b""))
        copy_recorded(self.x, self.program.home, b"z")
        self.assertEqual(self.saved(), [b"x", b"y", b"z"])


def requests(log):
    """The targets a peer started with --log was asked for, in order."""
    try:
        with open(log) as f:
            return f.read().split()
    except FileNotFoundError:
        return []


class OwnersThatFail(ProgramTest):
    """Owners that never answer or go away mid-read: the window stays live,
    and the user hears of it once."""

    def setUp(self):
        super().setUp()
        self.logs = tempfile.mkdtemp(prefix="morunata-requests-")
        self.addCleanup(shutil.rmtree, self.logs, True)

    def owner(self, name, *args):
        log = os.path.join(self.logs, name)
        owner = Owner(self.x, b"text of " + name.encode(), "--log", log, *args)
        self.addCleanup(owner.stop)
        return owner, log

    def boxes(self):
        """The error boxes: further windows with the application title."""
        return [w for w in find_windows(self.x, harness.TITLE) if w != self.program.window]

    def test_a_stopped_or_playing_program_asks_no_owner(self):
        _, at_start = self.owner("at start", "--silent")
        self.record(b"kept")
        self.program.stop()
        time.sleep(0.2)
        _, after_stop = self.owner("after stop", "--silent")
        self.play()
        _, while_playing = self.owner("while playing", "--silent")
        time.sleep(0.5)
        for log in (at_start, after_stop, while_playing):
            with self.subTest(os.path.basename(log)):
                self.assertEqual(requests(log), [])
        self.assertEqual(self.saved(), [b"kept"])

    def test_an_owner_that_never_answers_leaves_the_window_live(self):
        self.record(b"kept")
        silent, log = self.owner("silent", "--silent")
        wait_until(lambda: requests(log) == ["TARGETS"], 10)
        # The read waits (for up to 5 s); PLAY is handled at once, and its
        # offer, which takes the clipboard from the silent owner, is served.
        start = time.monotonic()
        self.program.play()
        silent.proc.wait(10)  # it ends when it loses the clipboard
        self.assertLess(time.monotonic() - start, 2.5, "the window waited for the owner")
        self.assertEqual(paste(self.x), b"kept" + CRLF)
        self.assertEqual(self.saved(), [b"kept"])

    def test_owners_that_vanish_mid_read_show_one_error_box(self):
        self.program.record()
        self.owner("first", "--vanish")
        wait_until(lambda: len(self.boxes()) == 1, 10)
        second, log = self.owner("second", "--vanish")
        second.proc.wait(10)  # it ends at the request for the text
        self.assertEqual(requests(log), ["TARGETS", "UTF8_STRING"])
        time.sleep(0.5)
        self.assertEqual(len(self.boxes()), 1)
        self.x.run(["xdotool", "windowfocus", "--sync", self.boxes()[0], "key", "Return"])
        wait_until(lambda: not self.boxes(), 10)
        # Still recording.
        copy_recorded(self.x, self.program.home, b"after the error")
        self.assertEqual(self.saved(), [b"after the error"])


class WithClipboardManager(ProgramTest):
    """copyq reads every new owner of the clipboard, our offers included."""

    def setUp(self):
        self.copyq = harness.CopyQ(self.x)
        self.addCleanup(self.copyq.stop)
        super().setUp()

    def test_manager_reads_do_not_eat_entries(self):
        self.record(b"1", b"2", b"3")
        self.play()
        wait_until(lambda: self.copyq.call("read", "0") == b"1" + CRLF, 30)
        self.assertEqual(self.pastes(4), [b"1" + CRLF, b"2" + CRLF, b"3" + CRLF, b"1" + CRLF])
        self.assertEqual(self.saved(), [b"1", b"2", b"3"])


# Managers that put the text back when the program that copied it quits.
RESTORING_MANAGERS = ["parcellite", "clipit", "diodon", "xfce4-clipman"]
# Those a release does not have.
NOT_IN_RELEASE = {"trixie": {"parcellite": "Debian 13 has no parcellite package"}}


def release():
    with open("/etc/os-release") as f:
        fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    return fields.get("VERSION_CODENAME", "").strip('"')


def stop_and_quit_after_two_pastes(test):
    """Records 1, 2, 3, plays two of them, then STOP and a quit: what a paste
    gets after each, by which time a manager has put back what it would."""
    test.record(b"1", b"2", b"3")
    test.play()
    test.assertEqual(test.pastes(2), [b"1" + CRLF, b"2" + CRLF])
    test.program.stop()
    time.sleep(2)
    after_stop = try_paste(test.x)
    test.assertEqual(test.program.close(), 0)
    time.sleep(2)
    return after_stop, try_paste(test.x)


class WithManagersThatRestoreTheClipboard(ProgramTest):
    """Each manager beside the program: the text it puts back when its owner
    quits is no new copy, and none is an entry we offered."""

    def beside(self, manager):
        """A world of its own for each manager (one run before may leave
        services on the bus, or owners on the display, that change how the
        next behaves), with a fresh program in it."""
        missing = NOT_IN_RELEASE.get(release(), {}).get(manager)
        if missing:
            self.skipTest(missing)
        self.doCleanups()
        self.x = XServer()
        self.addCleanup(self.x.stop)
        self.setUp()
        restoring = harness.RestoringManager(self.x, manager)
        self.addCleanup(restoring.stop)
        return restoring

    def test_stop_and_quit_leave_the_users_last_copy_not_an_entry_we_offered(self):
        for manager in RESTORING_MANAGERS:
            with self.subTest(manager):
                self.beside(manager)
                self.assertEqual(stop_and_quit_after_two_pastes(self), (b"3", b"3"))

    def test_a_restored_text_is_not_recorded_again(self):
        for manager in RESTORING_MANAGERS:
            with self.subTest(manager):
                restoring = self.beside(manager)
                self.program.record()
                for text in (b"one", b"two", b"three"):
                    before = harness.history_file(self.program.home)
                    owner = restoring.owner(text)
                    wait_until(lambda: harness.history_file(self.program.home) != before, 30)
                    time.sleep(1.5)  # the manager has seen it too
                    owner.stop()  # and puts it back
                    restoring.wait_put_back(text)
                    time.sleep(0.5)
                self.assertEqual(self.saved(), [b"one", b"two", b"three"])


class WithAManagerThatKeepsEveryCopy(ProgramTest):
    """A history tool that takes the clipboard over with every new text it
    reads, our offers included, to keep it."""

    def setUp(self):
        self.keeper = harness.EagerReader(self.x, 20, "--keep")
        self.addCleanup(self.keeper.stop)
        super().setUp()

    def test_each_copy_is_recorded_once(self):
        self.record(b"one", b"two", b"three")
        time.sleep(1)
        self.assertEqual(self.saved(), [b"one", b"two", b"three"])

    def test_its_take_overs_are_answered_and_pastes_go_on_in_order(self):
        self.record(b"1", b"2", b"3")
        self.play()
        got = []
        for _ in range(7):
            time.sleep(1.0)  # a user's pace
            got.append(paste(self.x))
        self.assertEqual(got, [n + CRLF for n in (b"1", b"2", b"3", b"1", b"2", b"3", b"1")])
        # It took over each new offer once, and was answered once.
        self.assertEqual(self.saved(), [b"1", b"2", b"3"])

    def test_stop_and_quit_leave_it_the_users_last_copy(self):
        self.assertEqual(stop_and_quit_after_two_pastes(self), (b"3", b"3"))


class RealProgramTest(ProgramTest):
    """Real programs to paste in, each with a home of its own."""

    def start(self, args, window_class):
        home = tempfile.mkdtemp(prefix="morunata-editor-")
        self.addCleanup(shutil.rmtree, home, True)
        proc = subprocess.Popen(args, env=dict(self.x.env, HOME=home, NO_AT_BRIDGE="1"),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        found = []
        wait_until(lambda: found.extend(self.x.run(["xdotool", "search", "--onlyvisible", "--class", window_class],
                                                   check=False).stdout.split()) or found, 20)
        time.sleep(1)  # the editor reads the clipboard's targets as it starts
        return found[-1].decode()

    def key_in(self, window, keys):
        # A click into the text first, as a user gives it the keyboard.
        self.x.run(["xdotool", "windowfocus", "--sync", window, "mousemove", "--window", window, "200", "200",
                    "click", "1"])
        time.sleep(0.3)
        self.paster.before_paste()
        self.x.run(["xdotool", "key", "--clearmodifiers", keys])


class PastesInRealPrograms(RealProgramTest):
    """Ctrl+V in a GTK and a Qt editor and in xterm: each moves the list once,
    whatever the program reads around it."""

    def test_each_paste_moves_the_list_once(self):
        self.record(b"one", b"two", b"three", b"four", b"five")
        self.play()
        pasted = os.path.join(self.program.home, "pasted-in-xterm")
        xterm = self.start(["xterm", "-xrm", "XTerm*VT100.translations: #override Ctrl Shift <Key>V: "
                            "insert-selection(CLIPBOARD)", "-e", "sh", "-c", "stty raw; exec cat > " + pasted],
                           "xterm")
        mousepad = self.start(["mousepad", "--disable-server"], "mousepad")
        featherpad = self.start(["featherpad"], "featherpad")
        self.key_in(mousepad, "ctrl+v")
        self.assertEqual(self.paster.paste(), b"two" + CRLF)
        self.key_in(featherpad, "ctrl+v")
        self.assertEqual(self.paster.paste(), b"four" + CRLF)
        self.key_in(xterm, "ctrl+shift+v")
        wait_until(lambda: os.path.getsize(pasted) > 0, 10)
        with open(pasted, "rb") as f:
            # xterm sends each line break of a paste as a CR.
            self.assertEqual(f.read(), b"five\r\r")
        self.assertEqual(self.paster.paste(), b"one" + CRLF)


class FillingFormsAndSheets(RealProgramTest):
    """TAKE hands the copies out one per paste and ends play with the last;
    SPLIT makes a copied block its cells."""

    def test_take_fills_the_fields_of_a_form_in_order(self):
        self.record(b"Ada Lovelace", b"12 St James's Square", b"London")
        self.program.clip_menu("w")  # WITH CRLF off: each field is ended by its own Enter
        self.program.clip_menu("t")  # TAKE
        self.play()
        filled = os.path.join(self.program.home, "form")
        form = self.start([
            "xterm", "-xrm", "XTerm*VT100.translations: #override Ctrl Shift <Key>V: insert-selection(CLIPBOARD)",
            "-e", "sh", "-c", 'printf "Name: "; read a; printf "Street: "; read b; printf "City: "; read c; '
            'printf "%s|%s|%s" "$a" "$b" "$c" > ' + filled], "xterm")
        for field in range(3):
            self.key_in(form, "ctrl+shift+v")
            time.sleep(0.3)
            self.x.run(["xdotool", "key", "--clearmodifiers", "Return"])
            if field < 2:
                # Each paste has taken its entry: the history file follows.
                wait_until(lambda: len(harness.history_file(self.program.home).split(CRLF)) == 3 - field, 10)
        wait_until(lambda: os.path.exists(filled) and os.path.getsize(filled) > 0, 10)
        with open(filled, "rb") as f:
            self.assertEqual(f.read(), b"Ada Lovelace|12 St James's Square|London")
        # The last one taken ended play: the offer goes, nothing more is pasted.
        wait_until(lambda: "text/plain;charset=utf-8" not in harness.targets(self.x), 20)
        time.sleep(AFTER_PASTE)
        self.assertIn(try_paste(self.x), (None, b""))
        self.assertEqual(self.saved(), [])

    def test_split_plays_a_copied_block_cell_by_cell(self):
        block = b"a1\tb1\tc1\r\na2\t\tc2\r\na3\tb3\tc3\r\n"  # as a sheet copies it, one cell empty
        self.record(b"before")
        copy(self.x, block)
        wait_until(lambda: harness.history_file(self.program.home) == b"before\r\n" + block + b"\r\n", 30)
        harness.command_done([], self.program.env, "last")
        harness.command_done([], self.program.env, "split")
        wait_until(lambda: harness.history_file(self.program.home).startswith(b"before\r\na1\r\n"), 10)
        harness.command_done([], self.program.env, "take", "on")
        self.program.clip_menu("w")
        self.play()
        cells = [b"a1", b"b1", b"c1", b"a2", b"", b"c2", b"a3", b"b3", b"c3"]
        self.assertEqual(self.pastes(9), cells)  # SPLIT selects the first cell
        self.assertEqual(self.pastes(1), [b"before"])  # then wraps to the first row
        self.assertEqual(self.saved(), [])


class WithEagerReader(ProgramTest):
    """A history tool of no known name reads every new owner, ours too, a
    while after it appears, with CurrentTime."""

    def test_its_reads_never_move_the_list(self):
        # delay, and the pause between the user's pastes
        for delay, gap in [(0, 0.3), (50, 0.3), (1000, 0.3)]:
            with self.subTest(delay_ms=delay):
                reader = harness.EagerReader(self.x, delay)
                self.addCleanup(reader.stop)
                self.record(b"one", b"two", b"three")
                self.play()
                # PLAY left alone: its first read moves nothing.
                wait_until(lambda: b"one\r" in reader.reads(), 20)
                time.sleep(delay / 1000 + 0.3)
                got = []
                for _ in range(4):
                    time.sleep(gap)
                    got.append(self.paster.paste())
                self.assertEqual(got, [b"one" + CRLF, b"two" + CRLF, b"three" + CRLF, b"one" + CRLF])
                self.program.stop()
                self.program.clip_menu("c")  # CLEAR for the next row
                reader.stop()


if __name__ == "__main__":
    unittest.main()
