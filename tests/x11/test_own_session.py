"""The session the tests give the real program, and the program in sessions
that lack what a desktop usually has: no session bus (commands then take the
socket) and no locale (the window title must still read right for every X
client)."""

import os
import subprocess
import sys
import shutil
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402  (and with it the shared fixtures)
import homes  # noqa: E402
from bus import SessionBus  # noqa: E402
from harness import TITLE, XServer, command_done, copy_recorded, wait_until  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
WITH_XVFB = os.path.join(HERE, "with-xvfb")
LOCALE = ("LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LC_COLLATE", "LC_NUMERIC", "LC_TIME",
          "LC_MONETARY")
SANITIZER_FINDINGS = (b"LeakSanitizer", b"ERROR: AddressSanitizer", b"runtime error:")


def tree(folder):
    """Every path under folder with its size and time, to see any change."""
    found = {}
    for where, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(where, name)
            info = os.lstat(path)
            found[os.path.relpath(path, folder)] = (info.st_size, info.st_mtime_ns)
    return found


def environ_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        pairs = [item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item]
    return {k.decode(): v.decode(errors="replace") for k, v in pairs}


class UsersSession(homes.Home):
    """What a user who runs the tests has: a session bus, watched by
    dbus-monitor, a home and a runtime folder, all of which the tests must
    leave alone; env: the user's session, for the tests to inherit."""

    def __init__(self):
        super().__init__(prefix="morunata-user-")
        with open(os.path.join(self.home, ".profile"), "w") as f:
            f.write("# the user's\n")
        self.bus = SessionBus(dict(os.environ, XDG_RUNTIME_DIR=self.runtime, HOME=self.home),
                              address="unix:path=" + os.path.join(self.runtime, "bus"))
        self.address = self.bus.address
        self.log = os.path.join(self.dir, "monitor.log")
        with open(self.log, "wb") as out:
            self.monitor = subprocess.Popen(["dbus-monitor", "--address", self.address], stdout=out,
                                            stderr=subprocess.STDOUT)
        # The monitor sees what reaches the bus: a probe of ours shows it does.
        probe = "org.morunata.Probe"
        wait_until(lambda: self.send_probe(probe) and probe in self.seen(), 10)
        # and the probe's sender leaving the bus comes before the start too.
        wait_until(lambda: "member=NameOwnerChanged" in self.seen().rsplit(probe, 1)[1], 10)
        self.start = len(self.seen())
        self.before = tree(self.dir)
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.address, "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config"), "DISPLAY": ":31999"}

    def send_probe(self, interface):
        return subprocess.run(["dbus-send", "--bus=" + self.address, "--type=signal", "/", interface + ".Seen"],
                              timeout=10).returncode == 0

    def seen(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def since_start(self):
        return self.seen()[self.start:]

    def changes(self):
        now = tree(self.dir)
        return sorted(p for p in set(now) | set(self.before) if p != "monitor.log"
                      and now.get(p) != self.before.get(p))

    def stop(self):
        self.monitor.terminate()
        self.monitor.wait()
        self.bus.stop()
        self.remove()


class OwnSessionTest(unittest.TestCase):
    """Programs that the tests start reach nothing of the user's session."""

    def setUp(self):
        self.user = UsersSession()
        self.addCleanup(self.user.stop)
        patch = mock.patch.dict(os.environ, self.user.env)
        patch.start()
        self.addCleanup(patch.stop)

    def assertUntouched(self):
        self.assertEqual(self.user.since_start(), "", "the user's bus saw traffic")
        self.assertEqual(self.user.changes(), [], "the user's folders changed")

    def assertOwn(self, env, runtime_mode):
        for key in ("DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_RUNTIME_DIR", "DISPLAY"):
            self.assertNotEqual(env.get(key), self.user.env[key], key)
            self.assertTrue(env.get(key), key)
        self.assertNotIn("XDG_CONFIG_HOME", env)
        self.assertEqual(runtime_mode, 0o700)

    def test_the_harness_gives_the_program_a_session_of_its_own(self):
        with XServer() as x:
            program = harness.Program(x)
            self.addCleanup(program.remove_home)
            env = environ_of(program.proc.pid)
            self.assertOwn(env, os.stat(env["XDG_RUNTIME_DIR"]).st_mode & 0o777)
            bus = x.env["DBUS_SESSION_BUS_ADDRESS"]
            # The program's own bus answers, and the program is on it.
            names = subprocess.run(["dbus-send", "--bus=" + bus, "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                    "org.freedesktop.DBus.ListNames"], capture_output=True, timeout=10, check=True)
            self.assertIn(b"org.morunata.Program.f", names.stdout)
            command_done([], program.env, "record")
            copy_recorded(x, program.home, b"kept to itself")
            self.assertEqual(program.close(), 0, program.output())
        self.assertUntouched()

    def test_with_xvfb_gives_its_command_a_session_of_its_own(self):
        script = ('"$0" & p=$!\n'
                  'for i in $(seq 200); do xdotool search --name "^$1\\$" >/dev/null && break; sleep 0.1; done\n'
                  '"$0" record || exit 3\n'
                  'env -0 > "$2"; stat -c %a "$XDG_RUNTIME_DIR" > "$2.mode"\n'
                  'kill "$p"; wait "$p"')
        home = tempfile.mkdtemp(prefix="morunata-home-")
        self.addCleanup(shutil.rmtree, home, True)
        env_file = os.path.join(home, "env")
        done = subprocess.run([WITH_XVFB, "sh", "-c", script, harness.PROGRAM, TITLE, env_file],
                              env=dict(os.environ, MORUNATA_HOME=home), capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(env_file, "rb") as f:
            env = dict(item.decode().split("=", 1) for item in f.read().split(b"\0") if b"=" in item)
        with open(env_file + ".mode") as f:
            self.assertOwn(env, int(f.read(), 8))
        # Its session is gone with it.
        self.assertFalse(os.path.exists(env["XDG_RUNTIME_DIR"]))
        self.assertUntouched()


class NoBusTest(unittest.TestCase):
    """The program where no session bus runs: it starts clean, a command from
    a second start reaches it over its socket, and it ends clean (under the
    sanitizers, without a finding)."""

    def test_the_program_runs_and_takes_commands_without_a_bus(self):
        with XServer(bus=False) as x:
            self.assertNotIn("DBUS_SESSION_BUS_ADDRESS", x.env)
            program = harness.Program(x)
            self.addCleanup(program.remove_home)
            command_done([], program.env, "record")
            copy_recorded(x, program.home, b"over the socket")
            self.assertEqual(program.close(), 0, program.output())
            self.assertEqual(program.history(), [b"over the socket"])
            for finding in SANITIZER_FINDINGS:
                self.assertNotIn(finding, program.output())


class InLocale:
    """An X server as clients of the given locale use it."""

    run = XServer.run

    def __init__(self, x, locale):
        self.display = x.display
        self.env = dict(x.env, **locale)


class NoLocaleTest(unittest.TestCase):
    """The window title as X clients of any locale read it, whatever the
    program's locale: none, C, or one whose codeset is not UTF-8."""

    LOCALES = [
        ("no locale at all", {}),
        ("LANG=C", {"LANG": "C"}),
        ("LC_ALL=POSIX over a UTF-8 LANG", {"LANG": "C.UTF-8", "LC_ALL": "POSIX"}),
        ("a locale this system lacks", {"LANG": "ja_JP.eucJP"}),
    ]

    @classmethod
    def setUpClass(cls):
        cls.x = XServer()
        for key in LOCALE:
            cls.x.env.pop(key, None)

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def title(self, window, prop):
        """The property as xprop in a UTF-8 locale reads it."""
        done = subprocess.run(["xprop", "-id", window, prop], capture_output=True, timeout=10,
                              env=dict(self.x.env, LANG="C.UTF-8"))
        return done.stdout.decode().strip()

    def test_the_title_reads_right_in_every_locale(self):
        for name, locale in self.LOCALES:
            with self.subTest(name):
                x = InLocale(self.x, locale)
                # Found by its title by an X client with no locale, as scripts do.
                program = harness.Program(x)
                self.addCleanup(program.remove_home)
                try:
                    self.assertEqual(self.title(program.window, "_NET_WM_NAME"),
                                     '_NET_WM_NAME(UTF8_STRING) = "%s"' % TITLE)
                    self.assertRegex(self.title(program.window, "WM_NAME"),
                                     r'^WM_NAME\((COMPOUND_TEXT|UTF8_STRING)\) = "%s"$' % TITLE)
                finally:
                    self.assertEqual(program.close(), 0, program.output())

    def test_the_demo_runs_with_no_locale(self):
        session = harness.Session()
        self.addCleanup(session.stop)
        env = {k: v for k, v in session.env.items() if k not in LOCALE + ("DISPLAY",)}
        env["BUILD"] = os.path.dirname(harness.PROGRAM)
        done = subprocess.run([os.path.join(harness.ROOT, "scripts", "run")], env=env, capture_output=True,
                              timeout=120)
        out = done.stdout.decode(errors="replace")
        self.assertEqual(done.returncode, 0, out + done.stderr.decode(errors="replace"))
        self.assertIn("run: program started", out)
        # Each copy came back as one paste, in order, and the history kept them.
        pasted = [line.split(": ", 1)[1] for line in out.splitlines() if line.startswith("  pasted: ")]
        self.assertEqual(pasted, ["first clip", "二番目のクリップ", "third clip"])


if __name__ == "__main__":
    unittest.main()
