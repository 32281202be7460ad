"""Helpers for the end-to-end tests: a private Xvfb, the real program, and
the real clipboard peers (xclip, xsel, xdotool, copyq, the tiny owners in
peers/)."""

import itertools
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The fixtures of programs, homes and waits that the X11, Wayland and Wine
# suites share; the other suites reach them through this module.
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import program  # noqa: E402
from bus import SessionBus  # noqa: E402
from homes import HISTORY, USER_SESSION, Home, history_file, history, remove_session_folder  # noqa: E402,F401
from waits import first_found, wait_until  # noqa: E402,F401

PROGRAM = os.environ.get("MORUNATA_BIN", os.path.join(ROOT, "build", "morunata"))
# The tiny X clients of peers/, built next to the tests.
PEERS = os.environ.get("MORUNATA_PEERS", os.path.join(ROOT, "build", "tests", "x11"))
TITLE = "モルナタ"


class Session(Home):
    """A desktop session of the test's own: a session bus (dbus-daemon, and
    the services it starts, in a process group of their own), a runtime
    folder (mode 700) and a home. bus=False: no bus at all, as on a machine
    where none runs."""

    def __init__(self, bus=True):
        super().__init__()
        self.bus = None
        if bus:
            try:
                self.bus = SessionBus(self.env, address="unix:path=" + os.path.join(self.runtime, "bus"))
            except BaseException:
                self.remove()
                raise
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address

    def stop(self):
        if self.bus:
            self.bus.stop()
        self.bus = None
        self.remove()


class XServer:
    """An Xvfb on a free display, chosen by the server itself (-displayfd),
    in a session of its own (see Session)."""

    def __init__(self, size="1280x800x24", bus=True):
        self.session = Session(bus)
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.proc.kill()
            self.proc.wait()
            self.session.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(self.session.env, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")

    def run(self, args, input=None, timeout=10, check=True):
        return subprocess.run(args, input=input, capture_output=True, timeout=timeout,
                              env=self.env, check=check)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.session.stop()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class WindowManager:
    """openbox on an X server, for tests of frames, focus and minimizing;
    back once it manages the screen."""

    def __init__(self, x):
        self.proc = subprocess.Popen(["openbox"], env=x.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        wait_until(lambda: b"_NET_SUPPORTING_WM_CHECK(WINDOW)" in x.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout, what="openbox to manage the screen")

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class CurrentDisplay:
    """The X server named by $DISPLAY (for scripts run by with-xvfb)."""

    def __init__(self):
        self.display = os.environ["DISPLAY"]
        self.env = dict(os.environ, QT_QPA_PLATFORM="xcb")

    run = XServer.run

    def stop(self):
        pass


def copy(x, data: bytes, tool="xclip", target=None):
    """Puts data on the CLIPBOARD from a separate process, as a user's copy."""
    if tool == "xclip":
        args = ["xclip", "-i", "-selection", "clipboard"] + (["-t", target] if target else [])
    else:
        args = ["xsel", "--clipboard", "--input"]
    # The peer stays behind to serve the data; it must not hold our pipes.
    subprocess.run(args, input=data, env=x.env, timeout=30, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def copy_recorded(x, home, data: bytes, tool="xclip", target=None, entry=None, timeout=30):
    """A copy while the program records, back once the program has recorded
    it: the history file, written soon after each change, has changed and
    ends with entry (the data itself unless given)."""
    entry = data if entry is None else entry
    before = history_file(home)

    def recorded():
        now = history_file(home)
        return now != before and now.endswith(b"\r\n") and now.split(b"\r\n")[-2] == entry
    copy(x, data, tool, target)
    wait_until(recorded, timeout, "the program to record %r" % entry[:60])


def command_done(prefix, env, *words):
    """A command for the program running in env's folder, back once the
    program has carried it out."""
    subprocess.run(prefix + [PROGRAM, *words], env=env, check=True, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def press_key(x, key="shift"):
    """The user's key press that a paste follows (Shift alone does nothing
    else)."""
    x.run(["xdotool", "key", key])


def read(x, target="UTF8_STRING", timeout=10) -> bytes:
    """A read of the clipboard that no user caused."""
    return x.run(["xclip", "-o", "-selection", "clipboard", "-t", target], timeout=timeout).stdout


def paste(x, target="UTF8_STRING", timeout=10) -> bytes:
    """One paste as a user makes it: `xclip -o` typed in a terminal, so a key
    press (the Enter), then the read."""
    press_key(x)
    return read(x, target, timeout)


def try_paste(x, target="UTF8_STRING", timeout=10):
    """A paste that may be refused: its bytes, or None when nothing came."""
    done = x.run(["xclip", "-o", "-selection", "clipboard", "-t", target], timeout=timeout, check=False)
    return done.stdout if done.returncode == 0 else None


def offer_time(x):
    """When the clipboard's owner took it (its TIMESTAMP), None without an
    owner: each new offer has a time of its own. A read that moves nothing."""
    done = x.run(["xclip", "-o", "-selection", "clipboard", "-t", "TIMESTAMP"], check=False)
    return done.stdout if done.returncode == 0 else None


class Paster:
    """Pastes one after another, each once the new offer that follows the
    paste before stands: sooner, a paste gets the text of the one before."""

    def __init__(self, x):
        self.x = x
        self.pasted = None

    def wait_for_new_offer(self, timeout=20):
        if self.pasted is not None:
            wait_until(lambda: offer_time(self.x) not in (None, self.pasted), timeout, "the offer after the paste")

    def before_paste(self):
        """Before a paste made some other way (a peer, an editor's Ctrl+V)."""
        self.wait_for_new_offer()
        self.pasted = offer_time(self.x)

    def paste(self, target="UTF8_STRING", timeout=10) -> bytes:
        self.before_paste()
        return paste(self.x, target, timeout)


def targets(x):
    """The targets the clipboard's owner lists."""
    done = x.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], check=False)
    return done.stdout.decode().split() if done.returncode == 0 else []


class Owner:
    """peers/clip_owner: a clipboard owner with a second target, or one that
    fails its readers on purpose."""

    def __init__(self, x, text: bytes, *args):
        self.proc = subprocess.Popen([os.path.join(PEERS, "clip_owner"), *args], env=x.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.proc.stdin.write(text)
        self.proc.stdin.close()
        ready = self.proc.stdout.readline().strip() == b"ready"
        self.proc.stdout.close()
        if not ready:
            raise RuntimeError("clip_owner did not take the clipboard")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


class EagerReader:
    """peers/eager_reader: a history tool of no known name that reads the
    text of every new clipboard owner delay_ms after it appears."""

    def __init__(self, x, delay_ms, *args):
        self.proc = subprocess.Popen([os.path.join(PEERS, "eager_reader"), str(delay_ms), *args], env=x.env,
                                     stdout=subprocess.PIPE)
        if self.proc.stdout.readline().strip() != b"ready":
            raise RuntimeError("eager_reader did not start")
        os.set_blocking(self.proc.stdout.fileno(), False)
        self.out = b""

    def reads(self):
        """The texts it has read so far."""
        self.out += self.proc.stdout.read() or b""
        return [line[len(b"read "):] for line in self.out.split(b"\n") if line.startswith(b"read ")]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


class XselOwner:
    """`xsel` holding the clipboard in the foreground until stopped: an owner
    that answers MULTIPLE, which a manager may need to copy every target."""

    def __init__(self, x, text: bytes):
        self.proc = subprocess.Popen(["xsel", "--nodetach", "--input", "--clipboard"], env=x.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.proc.stdin.write(text)
        self.proc.stdin.close()
        # xsel lists DELETE; a manager's copy of its text does not.
        wait_until(lambda: "DELETE" in targets(x), 10)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


class RestoringManager:
    """A clipboard manager that puts the last text back when the program
    that copied it quits (parcellite with "restore empty", clipit watching
    the clipboard, diodon keeping the clipboard's content as it comes,
    xfce4-clipman copying every target of a new owner that answers MULTIPLE),
    with a home and settings of its own on the test's X server and bus."""

    # The settings file of each that has one, under its XDG_CONFIG_HOME, and
    # what it holds: the clipboard watched, an emptied one refilled.
    SETTINGS = {
        "parcellite": ("parcellite/parcelliterc", "[rc]\nuse_copy=true\nrestore_empty=true\n"),
        "clipit": ("clipit/clipitrc", "[rc]\nuse_copy=true\nuse_primary=false\n"),
    }
    # How each is started: Debian 12's clipit command only says the program
    # is deprecated; the program itself is clipit.real (no tray icon here).
    COMMANDS = {"clipit": ["clipit.real" if shutil.which("clipit.real") else "clipit", "-n"]}
    # Whose copies each can put back: xfce4-clipman copies an owner's targets
    # in one MULTIPLE request, which clip_owner does not answer.
    OWNERS = {"xfce4-clipman": XselOwner}

    def __init__(self, x, program):
        self.x = x
        self.program = program
        self.dir = tempfile.mkdtemp(prefix="morunata-manager-")
        run = os.path.join(self.dir, "run")
        os.makedirs(run, mode=0o700)
        config = os.path.join(self.dir, "config")
        if program in self.SETTINGS:
            name, text = self.SETTINGS[program]
            settings = os.path.join(config, name)
            os.makedirs(os.path.dirname(settings))
            with open(settings, "w") as f:
                f.write(text)
        # GSettings (diodon's) from memory: its defaults, and nothing of the
        # user's.
        env = dict(x.env, HOME=self.dir, XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(self.dir, "data"),
                   XDG_CACHE_HOME=os.path.join(self.dir, "cache"), XDG_RUNTIME_DIR=run, NO_AT_BRIDGE="1",
                   GSETTINGS_BACKEND="memory")
        self.proc = subprocess.Popen(self.COMMANDS.get(program, [program]), env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            self._wait_restoring(x, program)
        except BaseException:
            self.stop()
            raise

    def owner(self, text: bytes):
        """A program copying text that this manager can put back once it quits."""
        return self.OWNERS.get(self.program, Owner)(self.x, text)

    def wait_put_back(self, text: bytes, timeout=10):
        """Until the clipboard holds text again, its owner gone."""
        wait_until(lambda: try_paste(self.x) == text, timeout)

    def _wait_restoring(self, x, program):
        # Ready once it puts a probe back after its owner quit.
        deadline = time.monotonic() + 60
        for n in itertools.count(1):
            probe = b"is %s restoring? %d" % (program.encode(), n)
            owner = self.owner(probe)
            time.sleep(0.5)
            owner.stop()
            try:
                self.wait_put_back(probe, 2)
                return
            except TimeoutError:
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    raise RuntimeError(program + " never put the clipboard back")

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
        self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class CopyQ:
    """The clipboard manager copyq with a server and settings of its own on
    the test's X server; it reads every new clipboard owner."""

    def __init__(self, x):
        self.dir = tempfile.mkdtemp(prefix="morunata-copyq-")
        run = os.path.join(self.dir, "run")
        os.makedirs(run, mode=0o700)
        self.env = dict(x.env, HOME=self.dir, XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_DATA_HOME=os.path.join(self.dir, "data"),
                        XDG_CACHE_HOME=os.path.join(self.dir, "cache"), XDG_RUNTIME_DIR=run,
                        COPYQ_SETTINGS_PATH=os.path.join(self.dir, "settings"),
                        COPYQ_LOG_LEVEL="DEBUG", COPYQ_LOG_FILE=os.path.join(self.dir, "copyq.log"))
        # Plain `copyq` is the server itself (`--start-server` would leave a
        # detached one behind): stop() can wait for it and kill it.
        self.server = subprocess.Popen(["copyq"], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self._wait_watching(x)
        except BaseException:
            self.stop()  # a failed start leaves no server behind
            raise

    def _wait_watching(self, x):
        wait_until(lambda: self.call("eval", "config('check_clipboard')", check=False) == b"true\n", 20)
        # Its monitor starts some time after the server answers and takes
        # what the clipboard holds then as already seen; after that it stores
        # only a text that differs from the last one seen, whoever owns it.
        # So each try copies a text of its own, until one of them is stored.
        def newest():
            return self.call("read", "0", check=False)
        deadline = time.monotonic() + 60
        for n in itertools.count(1):
            probe = b"copyq is watching %d" % n
            copy(x, probe)
            try:
                wait_until(lambda: newest().startswith(b"copyq is watching "), 1)
                break
            except TimeoutError:
                if time.monotonic() > deadline:
                    raise TimeoutError("copyq stored none of its probe copies; its log ends:\n" + self.log()[-3000:])
        # It stores in order: with the last probe stored, none is pending.
        wait_until(lambda: newest() == probe, 20)

    def call(self, *args, check=True):
        done = subprocess.run(["copyq", *args], env=self.env, capture_output=True, timeout=20, check=check)
        return done.stdout

    def items(self):
        """The texts it has taken from the clipboard, newest first."""
        count = int(self.call("count").strip() or 0)
        return [self.call("read", str(i)) for i in range(count)]

    def log(self) -> str:
        """What the server and its monitor have logged so far."""
        try:
            with open(self.env["COPYQ_LOG_FILE"], errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stop(self):
        if self.server.poll() is None:
            try:
                self.call("exit", check=False)
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class Program(program.Program):
    """The real morunata on the given X server, with a folder of its own."""

    def __init__(self, x, home=None, args=()):
        self.x = x
        self.home = home or tempfile.mkdtemp(prefix="morunata-home-")
        super().__init__([PROGRAM, *args], dict(x.env, MORUNATA_HOME=self.home))
        self.window = self.shown(lambda: next(iter(find_windows(x, TITLE)), None), "a window named " + TITLE)

    def shown(self, window, what, timeout=20):
        """The window once window() finds it; a program that shows none
        within timeout seconds is ended, its output in the failure."""
        try:
            return self.wait_until(window, timeout, what)
        except BaseException:
            self.discard()
            raise

    def key(self, *keys):
        # No window manager runs on the test's server: focus the window
        # directly rather than through _NET_ACTIVE_WINDOW.
        self.x.run(["xdotool", "windowfocus", "--sync", self.window, "key", "--clearmodifiers", *keys])

    def record(self):
        # The key as a user presses it, then the command line, which answers
        # once the program records: the first copy cannot come before it.
        self.key("ctrl+Insert")
        command_done([], self.env, "record")

    def play(self):
        self.key("alt+BackSpace")

    def stop(self):
        self.key("ctrl+Delete")

    def clip_menu(self, letter):
        """One item of the CLIP menu: f FIRST, l LAST, c CLEAR, w WITH CRLF,
        e REVERSE, t TAKE, o ONCE, i SPLIT."""
        self.key("alt+c")
        time.sleep(0.2)
        self.key(letter)

    def history(self):
        """The entries of the history file that the program saved on its way
        out."""
        return history(self.home)

    def remove_home(self):
        shutil.rmtree(self.home, ignore_errors=True)
        self.log.close()


def find_windows(x, name):
    found = x.run(["xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"], check=False)
    return [i.decode() for i in found.stdout.split()]


def wait_for_window(x, name, timeout=20):
    return first_found(lambda: find_windows(x, name), timeout, "a window named " + name)
