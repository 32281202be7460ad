"""The program's own Wayland clipboard on KDE's KWin (nested in a private
Xvfb): with a Wayland window focused, copies are recorded and pastes get
one entry each."""

import os
import re
import subprocess
import time
import unittest

import compositors
from compositors import harness

CRLF = b"\r\n"


NEEDS = ("weston-terminal", "wl-copy", "xclip", harness.PROGRAM)


class KWinClipboard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.kwin = compositors.start(compositors.KWin, *NEEDS)
        cls.kwin.weston_terminal()

    @classmethod
    def tearDownClass(cls):
        cls.kwin.stop()

    def setUp(self):
        self.program = compositors.KWinProgram(self.kwin)
        self.addCleanup(self.program.remove_home)
        self.addCleanup(self.program.close)

    def recorded(self, entry):
        compositors.wait_recorded(self.program, entry)

    def start_playing(self):
        self.offers = compositors.Offers(self.kwin, self.program)
        self.program.play()
        self.offers.wait_play()

    def test_the_settings_dialog_reads_as_the_application_title(self):
        # KWin numbers windows whose titles are equal: the dialog's must not
        # read "モルナタ <2>".
        self.program.key("shift+F1")

        def dialog():
            found = [w for w in harness.find_windows(self.kwin, ".*" + harness.TITLE) if w != self.program.window]
            return found[0] if found else None
        harness.wait_until(dialog, 10)
        props = self.kwin.run(["xprop", "-id", dialog(), "-notype", "_NET_WM_NAME", "_NET_WM_VISIBLE_NAME"]).stdout
        name, visible = props.decode().splitlines()
        # The name as drawn: a combining grapheme joiner draws nothing.
        self.assertEqual(name.replace("\u034f", ""), '_NET_WM_NAME = "%s"' % harness.TITLE)
        self.assertIn("not found", visible)
        self.program.key("Escape")

    def test_reverse_and_take_hand_out_the_newest_first_until_none_is_left(self):
        self.program.command("reverse")  # before RECORD: each new entry selects itself
        self.program.command("take")
        self.program.record()
        for entry in (b"one", b"two", b"three"):
            self.kwin.wl_copy(entry)
            self.recorded(entry)
        self.start_playing()
        got = []
        for _ in range(3):
            got.append(self.offers.paste(self.kwin.wl_paste))
        self.assertEqual(got, [b"three" + CRLF, b"two" + CRLF, b"one" + CRLF])
        self.offers.wait_gone()  # none left: play is over
        self.assertEqual(self.program.close(), 0)
        self.assertEqual(self.program.history(), [])

    def test_records_and_plays_with_a_wayland_window_focused(self):
        # A history tool reads every offer all along; it eats nothing.
        watch = subprocess.Popen(["wl-paste", "--watch", "cat"], env=self.kwin.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(watch.wait)
        self.addCleanup(watch.terminate)
        self.program.record()
        for entry in (b"one", "二".encode()):
            self.kwin.wl_copy(entry)
            self.recorded(entry)
        with self.kwin.offer(b"hunter2", "--mark", "secret", "--tell-reads") as owner:
            told = compositors.ToldReads(owner)
            self.assertTrue(told.ready())
            # The program asks for the mark (the tool reads the text, so the
            # reads are told apart by their type).
            compositors.wait_for(lambda: told.read() == b"read x-kde-passwordManagerHint\n", compositors.WAIT,
                                 "nobody asked for the mark")
            self.kwin.wl_copy(b"three")
            owner.wait(10)
        self.recorded(b"three")
        self.start_playing()
        got = []
        for _ in range(4):
            got.append(self.offers.paste(self.kwin.wl_paste))
        self.assertEqual(got, [b"one" + CRLF, "二".encode() + CRLF, b"three" + CRLF, b"one" + CRLF])
        # X11 pastes, relayed by KWin to our offer while an X window is active.
        self.program.focus()
        got = []
        for _ in range(4):
            got.append(self.offers.paste(lambda: harness.paste(self.kwin)))
        self.assertEqual(got, ["二".encode() + CRLF, b"three" + CRLF, b"one" + CRLF, "二".encode() + CRLF])
        self.assertEqual(self.program.close(), 0)
        self.assertEqual(self.program.history(), [b"one", "二".encode(), b"three"])


def plasma_6():
    """Whether the KWin here is Plasma 6's, whose klipper lives only inside
    plasmashell: no program of its own to run beside the test's KWin."""
    done = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "kwin-wayland"], capture_output=True, text=True)
    version = done.stdout.split(":")[-1]
    return done.returncode == 0 and int(version.split(".")[0]) >= 6


@unittest.skipIf(plasma_6(), "Plasma 6 has no klipper program of its own, only the one inside plasmashell")
class KWinWithKlipper(unittest.TestCase):
    """klipper, KDE's clipboard manager, with its defaults: when the program
    that made the last copy quits, it puts that text back."""

    @classmethod
    def setUpClass(cls):
        cls.kwin = compositors.start(compositors.KWin, *NEEDS, "klipper")
        cls.kwin.weston_terminal()
        home = os.path.join(cls.kwin.dir, "klipper-home")
        env = dict(cls.kwin.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   QT_QPA_PLATFORM="wayland")
        # A bus of its own: klipper names itself there and starts the
        # desktop's key service.
        cls.klipper = cls.kwin.spawn(["dbus-run-session", "--", "klipper"], env=env)
        try:
            cls.wait_restoring()
        except BaseException:
            cls.kwin.stop()
            raise

    @classmethod
    def wait_restoring(cls):
        for n in range(20):
            if cls.copy_put_back(b"is klipper restoring? %d" % n, 1):
                return
        raise AssertionError("klipper never put a copy back")

    @classmethod
    def copy_put_back(cls, text, timeout):
        """Whether klipper, once it has read a copy of text (within timeout),
        puts it back when its owner quits."""
        with cls.kwin.offer(text, "--tell-reads") as owner:
            told = compositors.ToldReads(owner)
            try:
                told.ready()
                told.read(timeout)
            except compositors.Unavailable:
                return False
            finally:
                owner.kill()
        try:
            return compositors.wait_for(lambda: cls.kwin.wl_paste(timeout=3) == text, timeout * 3, "")
        except compositors.Unavailable:
            return False

    @classmethod
    def tearDownClass(cls):
        cls.kwin.stop()

    def setUp(self):
        self.program = compositors.KWinProgram(self.kwin)
        self.addCleanup(self.program.remove_home)
        self.addCleanup(self.program.close)

    def test_the_text_it_puts_back_when_its_owner_quits_is_no_new_copy(self):
        self.program.record()
        for text in (b"one", b"two"):
            with self.kwin.offer(text, "--tell-reads") as owner:
                told = compositors.ToldReads(owner)
                self.assertTrue(told.ready())
                # Read by both: recorded, and klipper has it too.
                compositors.wait_recorded(self.program, text)
                told.read()
                told.read()
                owner.kill()
            try:
                compositors.wait_for(lambda: self.kwin.wl_paste() == text, compositors.WAIT, "")
            except compositors.Unavailable:
                pass  # the check says what came instead
            self.assertEqual(self.kwin.wl_paste(), text)  # put back
            # The put-back copy the program reads and leaves out within a
            # moment: a copy sooner would cut that read short.
            time.sleep(0.5)
        self.kwin.wl_copy(b"three")
        compositors.wait_recorded(self.program, b"three")
        self.assertEqual(self.program.close(), 0)
        self.assertEqual(self.program.history(), [b"one", b"two", b"three"])

    def record_and_play(self):
        """Records one, two and three, then plays them; the program's offers."""
        self.program.record()
        for entry in (b"one", b"two", b"three"):
            self.kwin.wl_copy(entry)
            compositors.wait_recorded(self.program, entry)
        offers = compositors.Offers(self.kwin, self.program)
        self.program.play()
        offers.wait_play()
        return offers

    def test_pastes_go_on_in_order_beside_it(self):
        offers = self.record_and_play()
        got = []
        for _ in range(4):
            got.append(offers.paste(self.kwin.wl_paste))
        self.assertEqual(got, [b"one" + CRLF, b"two" + CRLF, b"three" + CRLF, b"one" + CRLF])

    def test_stop_and_quit_leave_the_users_last_copy_and_nothing_we_offered(self):
        offers = self.record_and_play()
        got = []
        for _ in range(2):
            got.append(offers.paste(self.kwin.wl_paste))
        self.assertEqual(got, [b"one" + CRLF, b"two" + CRLF])
        offers.wait_new()
        self.program.stop()
        self.program.command("stop")
        # klipper puts its newest text back on an empty clipboard.
        self.last_copy_back(b"three")
        self.assertEqual(self.program.close(), 0)
        self.last_copy_back(b"three")

    def last_copy_back(self, text):
        try:
            compositors.wait_for(lambda: self.kwin.wl_paste(timeout=3) == text, compositors.WAIT, "")
        except compositors.Unavailable:
            pass  # the check says what came instead
        self.assertEqual(self.kwin.wl_paste(timeout=3), text)


# Shift+Ctrl+F9: KWin holds Ctrl+F1 to F4 itself (switch to desktop N).
PORTAL_KEY = "shift+ctrl+F9"


class KWinPortalShortcuts(unittest.TestCase):
    """The program talks to the portal on the compositor's own session bus,
    so it runs as the compositor's user here."""

    @classmethod
    def setUpClass(cls):
        cls.kwin = compositors.start(compositors.KWin, *NEEDS, "gdbus", "/usr/libexec/xdg-desktop-portal",
                                     "/usr/share/xdg-desktop-portal/portals/kde.portal")
        cls.kwin.weston_terminal()

    @classmethod
    def tearDownClass(cls):
        cls.kwin.stop()

    def start(self, ini):
        home = os.path.join(self.kwin.dir, "program-home")
        os.makedirs(home, exist_ok=True)
        os.chown(home, self.kwin.uid, -1)
        with open(os.path.join(home, "Restore.ini"), "w") as f:
            f.write(ini)
        env = {"PATH": os.environ["PATH"], "HOME": self.kwin.home, "XDG_RUNTIME_DIR": self.kwin.runtime,
               "DBUS_SESSION_BUS_ADDRESS": self.kwin.bus, "WAYLAND_DISPLAY": self.kwin.env["WAYLAND_DISPLAY"],
               "DISPLAY": self.kwin.display, "XAUTHORITY": self.kwin.xauthority, "MORUNATA_HOME": home,
               "LANG": os.environ.get("LANG", "C.UTF-8")}
        log = open(os.path.join(self.kwin.dir, "program.log"), "wb")
        proc = subprocess.Popen(compositors.as_user([harness.PROGRAM]), env=env, stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(log.close)
        self.addCleanup(lambda: proc.poll() is None and (proc.terminate(), proc.wait(10)))
        try:
            harness.wait_for_window(self.kwin, harness.TITLE)
        except TimeoutError:
            with open(log.name, "rb") as f:
                raise AssertionError("the program showed no window: %r" % f.read()[-2000:])
        return proc, home

    def components(self):
        done = subprocess.run(compositors.as_user(["gdbus", "call", "--session", "-d", "org.kde.kglobalaccel", "-o",
                                                    "/kglobalaccel", "-m", "org.kde.KGlobalAccel.allComponents"]),
                              env={"PATH": os.environ["PATH"], "DBUS_SESSION_BUS_ADDRESS": self.kwin.bus},
                              capture_output=True, timeout=20)
        return done.stdout.decode()

    def test_the_record_key_bound_through_the_portal_works_with_a_wayland_window_focused(self):
        proc, home = self.start("[ConfForm]\nhkRecord=Shift+Ctrl+F9\nchkRecord=1\n")
        # The desktop took the action under the program's name (Plasma 6
        # marks the name of a program without an app id with "token_").
        harness.wait_until(lambda: re.search(r"/component/(token_)?morunata'", self.components()), 20)
        self.kwin.focus_terminal()
        entry = b"recorded through the portal's key"

        def recorded():
            # The key once more until a copy after it is recorded: the
            # desktop may pass the first on before it is bound.
            self.kwin.keys(PORTAL_KEY)
            self.kwin.wl_copy(entry)
            try:
                return harness.wait_until(lambda: harness.history_file(home), 2)
            except TimeoutError:
                return False
        harness.wait_until(recorded, compositors.WAIT, step=0)
        proc.terminate()
        self.assertEqual(proc.wait(10), 0)
        with open(os.path.join(home, "youcantrashme.dat"), "rb") as f:
            self.assertEqual(f.read(), b"recorded through the portal's key\r\n")
        # The row stays on: the desktop took the key.
        with open(os.path.join(home, "Restore.ini")) as f:
            self.assertIn("chkRecord=1", f.read())



class KWinKeptKeys(KWinPortalShortcuts):
    """Keys that KWin keeps for itself, on a KWin of their own: kglobalaccel
    remembers the keys an action once had."""

    test_the_record_key_bound_through_the_portal_works_with_a_wayland_window_focused = None

    def test_the_settings_dialog_names_the_keys_the_desktop_did_not_bind(self):
        # Ctrl+F1 and Ctrl+F2 switch desktops in KWin; Shift+Ctrl+F9 is free.
        proc, home = self.start("[ConfForm]\nchkRecord=1\nchkPlay=1\nchkStop=1\nhkStop=Shift+Ctrl+F9\n")
        log = os.path.join(self.kwin.dir, "program.log")

        def note():
            with open(log, "rb") as f:
                found = re.findall(rb"morunata: (The desktop .*)", f.read())
            return found[-1].decode() if found else None
        harness.wait_until(note, 20)
        self.assertIn("The desktop bound: ClipStopping Ctrl+Shift+F9.", note())
        self.assertIn("no key for ClipRecording", note())
        self.assertIn("ClipPlaying", note())
        self.assertIn("keyboard shortcut settings", note())


if __name__ == "__main__":
    unittest.main()
