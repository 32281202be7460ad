"""The command line of the real program on a real X server: commands from
other processes reach the program running for the folder (over a private
session bus, or the socket where no bus runs), one program per folder, the
Wayland platform request, and the autostart entry."""

import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402  (and with it the shared fixtures)
from bus import SessionBus as Bus  # noqa: E402
import homes  # noqa: E402
import program  # noqa: E402
from harness import TITLE, XServer, copy, copy_recorded, find_windows, paste, wait_for_window, wait_until  # noqa: E402

NOBODY = 65534
# Another user than the one running the program.
INTRUDER = 1
AS_NOBODY = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--"]
NO_BUS = "unix:path=/nonexistent/bus"
# Time for the program to read a copied text from its owner.
SETTLE = 0.5


class SessionBus(Bus):
    """A private session bus whose services get its runtime folder and
    home, not the user's; as_user: run as that user, who owns the folder."""

    def __init__(self, as_user=(), services=None):
        """services: a folder of D-Bus service files, the only services the
        bus starts on demand (else those installed on the machine)."""
        self.dir = tempfile.mkdtemp(prefix="morunata-bus-")
        if as_user:
            os.chown(self.dir, NOBODY, NOBODY)
        config = ["--session"]
        if services:
            with open("/usr/share/dbus-1/session.conf") as f:
                session = f.read()
            path = os.path.join(services, "bus.conf")
            with open(path, "w") as f:
                f.write(session.replace("<standard_session_servicedirs />", "<servicedir>%s</servicedir>" % services))
            config = ["--config-file=" + path]
        env = {k: v for k, v in os.environ.items() if k not in homes.USER_SESSION}
        env.update(XDG_RUNTIME_DIR=self.dir, HOME=self.dir)
        try:
            super().__init__(env, config, wrapper=as_user)
        except BaseException:
            homes.remove_session_folder(self.dir)
            raise

    def stop(self):
        super().stop()
        homes.remove_session_folder(self.dir)


def programs(home):
    """The processes of the program that run for this folder."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
            exe = os.readlink("/proc/%s/exe" % pid)
        except OSError:
            continue
        if ("MORUNATA_HOME=" + home).encode() in env and os.path.basename(exe).startswith("morunata"):
            found.append(int(pid))
    return found


class Folder:
    """A program folder, the environment its starts share, and the program
    that runs for it."""

    def __init__(self, x, bus, prefix=()):
        self.x = x
        self.prefix = list(prefix)
        self.home = tempfile.mkdtemp(prefix="morunata-home-")
        self.runtime = tempfile.mkdtemp(prefix="morunata-run-")
        self.env = dict(x.env, MORUNATA_HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                        DBUS_SESSION_BUS_ADDRESS=bus)
        self.starts = []

    def start(self, *args, **env):
        """A start that may become the program: it runs on in the background."""
        self.starts.append(program.Program([*self.prefix, harness.PROGRAM, *args], dict(self.env, **env)))
        return self.starts[-1].proc

    def command(self, *args, prefix=None, timeout=20, **env):
        """A start that hands its command on and ends."""
        return subprocess.run([*(self.prefix if prefix is None else prefix), harness.PROGRAM, *args],
                              env=dict(self.env, **env), capture_output=True, timeout=timeout)

    def window(self):
        return wait_for_window(self.x, TITLE)

    def history(self):
        return homes.history(self.home)

    def close(self):
        for start in self.starts:
            start.close(10)
        # A program that a command started runs apart from the test.
        for pid in programs(self.home):
            os.kill(pid, signal.SIGTERM)
        try:
            wait_until(lambda: programs(self.home) == [])
        except TimeoutError:
            for pid in programs(self.home):
                os.kill(pid, signal.SIGKILL)
        for start in self.starts:
            start.discard()
        shutil.rmtree(self.home, ignore_errors=True)
        homes.remove_session_folder(self.runtime)


class ProgramTest(unittest.TestCase):
    def assertDone(self, done):
        self.assertEqual(done.returncode, 0, done.stderr.decode())


class CommandLineTest(ProgramTest):
    @classmethod
    def setUpClass(cls):
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def folder(self, bus=True, as_nobody=False):
        """A program folder with its own session bus, or with no bus at all."""
        prefix = AS_NOBODY if as_nobody else []
        address = NO_BUS
        if bus:
            session = SessionBus(prefix)
            self.addCleanup(session.stop)
            address = session.address
        folder = Folder(self.x, address, prefix)
        if as_nobody:
            for path in (folder.home, folder.runtime):
                os.chown(path, NOBODY, NOBODY)
        self.addCleanup(folder.close)
        return folder

    def test_commands_reach_the_running_program_as_its_menu(self):
        for bus in (True, False):
            with self.subTest(channel="session bus" if bus else "socket"):
                folder = self.folder(bus)
                program = folder.start()
                folder.window()
                # The socket is there also with a bus, for starts that see none.
                sockets = []
                wait_until(lambda: sockets.extend(n for n in os.listdir(folder.runtime)
                                                  if n.endswith(".socket")) or sockets)
                self.assertEqual(len(sockets), 1)
                mode = os.stat(os.path.join(folder.runtime, sockets[0])).st_mode
                self.assertTrue(stat.S_ISSOCK(mode))
                self.assertEqual(stat.S_IMODE(mode), 0o600)

                if bus:
                    # From a shell that does not see the bus: over the socket.
                    self.assertDone(folder.command("record", DBUS_SESSION_BUS_ADDRESS=NO_BUS))
                    # The rest goes over the bus alone.
                    os.unlink(os.path.join(folder.runtime, sockets[0]))
                else:
                    self.assertDone(folder.command("record"))
                for clip in (b"one", b"two", b"three"):
                    copy_recorded(self.x, folder.home, clip)
                self.assertDone(folder.command("play"))
                wait_until(lambda: "text/plain;charset=utf-8" in harness.targets(self.x), 20)
                paster = harness.Paster(self.x)
                self.assertEqual(paster.paste(), b"one\r\n")
                self.assertDone(folder.command("last"))
                self.assertEqual(paster.paste(), b"three\r\n")
                self.assertDone(folder.command("first"))
                self.assertEqual(paster.paste(), b"one\r\n")

                self.assertDone(folder.command("stop"))
                copy(self.x, b"not recorded")
                time.sleep(SETTLE)
                self.assertDone(folder.command("quit"))
                self.assertEqual(program.wait(10), 0)
                self.assertEqual(folder.history(), [b"one", b"two", b"three"])
                self.assertEqual(programs(folder.home), [])

    def test_play_option_words_set_the_options_and_they_are_kept(self):
        for bus in (True, False):
            with self.subTest(channel="session bus" if bus else "socket"):
                folder = self.folder(bus)
                program = folder.start()
                folder.window()
                self.assertDone(folder.command("record"))
                for clip in (b"one", b"two", b"three", b"four"):
                    copy_recorded(self.x, folder.home, clip)
                self.assertDone(folder.command("reverse", "on"))
                self.assertDone(folder.command("reverse", "on"))  # on stays on
                self.assertDone(folder.command("take", "on"))
                self.assertDone(folder.command("once"))  # alone: turned over, on
                self.assertDone(folder.command("once"))  # and off again
                self.assertDone(folder.command("last"))
                self.assertDone(folder.command("play"))
                wait_until(lambda: "text/plain;charset=utf-8" in harness.targets(self.x), 20)
                paster = harness.Paster(self.x)
                self.assertEqual([paster.paste() for _ in range(2)], [b"four\r\n", b"three\r\n"])
                self.assertDone(folder.command("quit"))
                self.assertEqual(program.wait(10), 0)
                self.assertEqual(folder.history(), [b"one", b"two"])
                with open(os.path.join(folder.home, "Restore.ini"), "rb") as f:
                    settings = f.read().decode()
                self.assertIn("mnuReverse=1", settings)
                self.assertIn("mnuTake=1", settings)
                self.assertNotIn("mnuOnce", settings)  # never on at a save

                # The next start plays the same way: from the newest, taking.
                program = folder.start()
                folder.window()
                self.assertDone(folder.command("play"))
                wait_until(lambda: "text/plain;charset=utf-8" in harness.targets(self.x), 20)
                paster = harness.Paster(self.x)
                self.assertEqual([paster.paste() for _ in range(2)], [b"two\r\n", b"one\r\n"])
                self.assertDone(folder.command("quit"))
                self.assertEqual(program.wait(10), 0)
                self.assertEqual(folder.history(), [])

    def test_a_command_with_no_program_running_starts_it_apart_and_returns(self):
        folder = self.folder()
        with open(os.path.join(folder.home, homes.HISTORY), "wb") as f:
            f.write(b"alpha\r\nbeta\r\n")
        # quit has nothing to end: it starts nothing.
        self.assertDone(folder.command("quit"))
        self.assertEqual(programs(folder.home), [])

        # The command returns once it is done, as from a desktop shortcut
        # that waits for it; the program it started runs on, on its own.
        started = time.monotonic()
        self.assertDone(folder.command("play", timeout=10))
        self.assertLess(time.monotonic() - started, 8)
        [program] = programs(folder.home)
        self.assertEqual(os.getsid(program), program)  # a session of its own, no terminal
        for fd in (0, 1, 2):
            self.assertEqual(os.readlink("/proc/%d/fd/%d" % (program, fd)), "/dev/null")
        with open("/proc/%d/status" % program) as f:
            status = dict(line.rstrip("\n").split(":\t", 1) for line in f)
        self.assertNotEqual(int(status["PPid"]), os.getpid())
        # A reader that has gone is an error where it is written, never the end.
        self.assertTrue(int(status["SigIgn"], 16) & 1 << (signal.SIGPIPE - 1))
        folder.window()
        wait_until(lambda: "text/plain;charset=utf-8" in harness.targets(self.x), 20)
        self.assertEqual(paste(self.x), b"alpha\r\n")

        # A program killed outright leaves its socket behind: the next
        # command still starts a new one.
        os.kill(program, signal.SIGKILL)
        wait_until(lambda: programs(folder.home) == [] and find_windows(self.x, TITLE) == [])
        self.assertTrue(any(n.endswith(".socket") for n in os.listdir(folder.runtime)))
        self.assertDone(folder.command("stop", timeout=10))
        [again] = programs(folder.home)
        self.assertNotEqual(again, program)
        folder.window()
        self.assertDone(folder.command("quit"))
        wait_until(lambda: programs(folder.home) == [])

    def test_a_program_that_cannot_start_fails_the_command(self):
        folder = self.folder()
        done = folder.command("record", timeout=10, DISPLAY=":99999")
        self.assertEqual(done.returncode, 1)
        # Why, in the program's own words, and that it ended.
        self.assertIn(b"cannot open the X display :99999", done.stderr)
        self.assertIn(b"ended as it started", done.stderr)
        self.assertEqual(programs(folder.home), [])

    def test_quit_leaves_an_open_dialog_first_then_saves(self):
        folder = self.folder()
        program = folder.start()
        window = folder.window()
        self.assertDone(folder.command("record"))
        copy_recorded(self.x, folder.home, b"kept")
        # MISC -> CONF: the settings dialog is modal.
        self.x.run(["xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", "shift+F1"])
        wait_until(lambda: len(find_windows(self.x, TITLE)) == 2)
        self.assertDone(folder.command("quit"))
        self.assertEqual(program.wait(10), 0)
        self.assertEqual(folder.history(), [b"kept"])

    def test_starts_at_once_make_one_program_and_later_ones_end(self):
        folder = self.folder()
        starts = [folder.start() for _ in range(4)]
        folder.window()
        wait_until(lambda: sum(s.poll() is None for s in starts) == 1, 20)
        self.assertEqual([s.returncode for s in starts if s.poll() is not None], [0, 0, 0])
        self.assertEqual(len(programs(folder.home)), 1)
        self.assertEqual(len(find_windows(self.x, TITLE)), 1)

        # A second start while it runs: no second program.
        done = folder.command()
        self.assertDone(done)
        self.assertEqual(len(programs(folder.home)), 1)
        # Another folder has a program of its own.
        other = self.folder()
        second = other.start()
        wait_until(lambda: len(find_windows(self.x, TITLE)) == 2, 20)
        self.assertEqual(programs(other.home), [second.pid])

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as two other users")
    def test_another_user_cannot_drive_the_program(self):
        # Even with the runtime folder and the socket opened to everyone,
        # the program takes commands from its own user only.
        folder = self.folder(bus=False, as_nobody=True)
        program = folder.start()
        folder.window()
        sockets = []
        wait_until(lambda: sockets.extend(os.path.join(folder.runtime, n) for n in os.listdir(folder.runtime)
                                          if n.endswith(".socket")) or sockets)
        os.chmod(folder.runtime, 0o755)
        os.chmod(sockets[0], 0o777)
        intruder = ["setpriv", "--reuid=%d" % INTRUDER, "--regid=%d" % INTRUDER, "--clear-groups", "--"]
        talk = ("import socket, sys\n"
                "s = socket.socket(socket.AF_UNIX)\n"
                "s.connect(sys.argv[1])\n"
                "try:\n"
                "    s.sendall(b'record\\n')\n"
                "    sys.stdout.buffer.write(s.recv(64))\n"
                # shown out before or after its command was sent
                "except (BrokenPipeError, ConnectionResetError):\n"
                "    pass\n")
        done = subprocess.run([*intruder, sys.executable, "-c", talk, sockets[0]], capture_output=True, timeout=20)
        self.assertEqual(done.returncode, 0, done.stderr.decode())  # it got in ...
        self.assertEqual(done.stdout, b"")  # ... and was shown out
        os.chmod(folder.runtime, 0o700)

        copy(self.x, b"secret")
        time.sleep(SETTLE)
        self.assertDone(folder.command("quit"))
        self.assertEqual(program.wait(10), 0)
        self.assertEqual(folder.history(), [])

    def test_words_answered_on_the_spot(self):
        folder = self.folder()
        done = folder.command("--version")
        self.assertDone(done)
        self.assertEqual(done.stdout.decode(), "morunata %s\n" % os.environ["MORUNATA_VERSION"])
        for word in ("--help", "-h"):
            done = folder.command(word)
            self.assertDone(done)
            self.assertIn(b"autostart [on|off]", done.stdout)
            self.assertIn(b"take [on|off]", done.stdout)
        for words in (["recrod"], ["play", "stop"], ["autostart", "maybe"], ["take", "maybe"], ["split", "on"]):
            done = folder.command(*words)
            self.assertEqual(done.returncode, 2)
            self.assertEqual(done.stdout, b"")
            self.assertIn(b"Usage: morunata", done.stderr)
        self.assertEqual(programs(folder.home), [])


class ShowTest(ProgramTest):
    """Under a window manager a minimized window comes back on a second
    start or `show`."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer()
        cls.wm = harness.WindowManager(cls.x)

    @classmethod
    def tearDownClass(cls):
        cls.wm.stop()
        cls.x.stop()

    def test_second_start_and_show_bring_the_window_back(self):
        session = SessionBus()
        self.addCleanup(session.stop)
        folder = Folder(self.x, session.address)
        self.addCleanup(folder.close)
        program = folder.start()
        window = folder.window()
        for words in ([], ["show"]):
            with self.subTest(words=words):
                self.x.run(["xdotool", "windowminimize", "--sync", window])
                wait_until(lambda: find_windows(self.x, TITLE) == [], 20)
                self.assertDone(folder.command(*words))
                wait_until(lambda: find_windows(self.x, TITLE) == [window])
                self.assertEqual(programs(folder.home), [program.pid])


class WaylandRequestTest(ProgramTest):
    """QT_QPA_PLATFORM=wayland, as many Wayland users set for every program:
    the program runs through XWayland, says so once, and its hot keys and
    their rows stay as set."""

    def test_runs_through_x11_and_keeps_the_hot_key_rows(self):
        with XServer() as x:
            session = SessionBus()
            self.addCleanup(session.stop)
            folder = Folder(x, session.address)
            self.addCleanup(folder.close)
            with open(os.path.join(folder.home, "Restore.ini"), "w") as f:
                f.write("[ConfForm]\nchkRecord=1\nchkPlay=1\n")
            # A stand-in xdg-open notes the platform that the programs
            # started from ours are asked for.
            bin_dir = os.path.join(folder.runtime, "bin")
            os.mkdir(bin_dir)
            opener = os.path.join(bin_dir, "xdg-open")
            opened = os.path.join(folder.runtime, "opened")
            with open(opener, "w") as f:
                f.write('#!/bin/sh\nprintf "%%s\\n" "$QT_QPA_PLATFORM" > "%s"\n' % opened)
            os.chmod(opener, 0o755)
            program = folder.start(QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY="morunata-no-such-display",
                                   PATH=bin_dir + os.pathsep + os.environ["PATH"])
            window = folder.window()
            # The record hot key works.
            x.run(["xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", "ctrl+F1"])
            time.sleep(SETTLE)
            copy_recorded(x, folder.home, b"through xwayland")
            # MISC -> FLDR: the folder opens with the user's own setting.
            x.run(["xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", "shift+F3"])
            wait_until(lambda: os.path.exists(opened) and os.path.getsize(opened) > 0)
            with open(opened) as f:
                self.assertEqual(f.read(), "wayland\n")
            self.assertDone(folder.command("quit"))
            self.assertEqual(program.wait(10), 0)
            self.assertEqual(folder.history(), [b"through xwayland"])
            with open(os.path.join(folder.home, "Restore.ini")) as f:
                settings = f.read()
            self.assertIn("chkRecord=1", settings)
            self.assertIn("chkPlay=1", settings)
            # One notice for the window's platform (the clipboard may add its
            # own: no compositor answers on that display).
            lines = [line for line in folder.starts[0].output().decode().splitlines() if "QT_QPA_PLATFORM" in line]
            self.assertEqual(len(lines), 1, lines)


class PortalProbeTest(ProgramTest):
    """On a Wayland desktop the program asks the desktop portal for its hot
    keys as it starts; a portal that never answers holds the start up for a
    moment only."""

    def start_time(self, x, services):
        """Seconds from the start until the window is up and takes commands."""
        session = SessionBus(services=services)
        self.addCleanup(session.stop)
        folder = Folder(x, session.address)
        self.addCleanup(folder.close)
        started = time.monotonic()
        program = folder.start(WAYLAND_DISPLAY="morunata-no-such-display")
        folder.window()
        self.assertDone(folder.command("show"))
        elapsed = time.monotonic() - started
        self.assertDone(folder.command("quit"))
        self.assertEqual(program.wait(10), 0)
        return elapsed

    def test_a_portal_that_never_answers_barely_delays_the_start(self):
        with XServer() as x:
            # The bus starts the portal on the first call, and it never
            # takes its name: the call waits for as long as the caller lets it.
            none, hanging = (tempfile.mkdtemp(prefix="morunata-services-") for _ in range(2))
            for services in (none, hanging):
                self.addCleanup(shutil.rmtree, services, True)
            with open(os.path.join(hanging, "portal.service"), "w") as f:
                f.write("[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/bin/sleep 10\n")
            without_portal = self.start_time(x, none)
            hanging_portal = self.start_time(x, hanging)
            self.assertLess(hanging_portal - without_portal, 3.5, (without_portal, hanging_portal))


class AutostartTest(ProgramTest):
    """`morunata autostart on|off` in a private XDG_CONFIG_HOME, from a path
    that needs every kind of quoting; the entry then starts that binary."""

    def test_on_off_and_the_entry_starts_this_binary(self):
        with XServer() as x:
            base = tempfile.mkdtemp(prefix="morunata-autostart-")
            self.addCleanup(shutil.rmtree, base, True)
            odd = os.path.join(base, 'dir with space $HOME "q" back\\slash `x`')
            os.makedirs(odd)
            binary = os.path.join(odd, "morunata")
            shutil.copy2(harness.PROGRAM, binary)
            config = os.path.join(base, "config")
            home = os.path.join(base, "home")
            env = dict(x.env, XDG_CONFIG_HOME=config, MORUNATA_HOME=home,
                       DBUS_SESSION_BUS_ADDRESS=NO_BUS, XDG_RUNTIME_DIR=base)
            os.chmod(base, 0o700)
            entry = os.path.join(config, "autostart", "morunata.desktop")

            def autostart(*words):
                done = subprocess.run([binary, "autostart", *words], env=env, capture_output=True, timeout=20)
                self.assertDone(done)
                return done.stdout.decode()

            self.assertEqual(autostart(), "autostart: off\n")
            self.assertEqual(autostart("off"), "autostart: off\n")
            self.assertFalse(os.path.exists(entry))
            self.assertIn("on", autostart("on"))
            self.assertEqual(autostart(), "autostart: on (%s)\n" % entry)
            valid = subprocess.run(["desktop-file-validate", entry], capture_output=True)
            self.assertEqual(valid.returncode, 0, valid.stdout.decode())
            self.assertEqual(valid.stdout, b"")

            # The desktop's own launcher reads the entry back to this binary.
            subprocess.run(["gio", "launch", entry], env=env, timeout=20, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for_window(x, TITLE)
            started = programs(home)
            self.assertEqual([os.readlink("/proc/%d/exe" % pid) for pid in started], [binary])
            subprocess.run([binary, "quit"], env=env, timeout=20, check=True)
            wait_until(lambda: programs(home) == [])

            self.assertEqual(autostart("off"), "autostart: off\n")
            self.assertFalse(os.path.exists(entry))
            self.assertEqual(autostart(), "autostart: off\n")

            # A path no launcher would find again is refused, and nothing is written.
            percent = os.path.join(base, "100%")
            os.makedirs(percent)
            shutil.copy2(harness.PROGRAM, percent)
            done = subprocess.run([os.path.join(percent, "morunata"), "autostart", "on"], env=env,
                                  capture_output=True, timeout=20)
            self.assertEqual(done.returncode, 1)
            self.assertIn(b"100%", done.stderr)
            self.assertFalse(os.path.exists(entry))


if __name__ == "__main__":
    unittest.main()
