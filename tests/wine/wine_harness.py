"""Helpers for running morunata.exe under Wine on a private Xvfb: a Wine
session bound to one X server, the program in a folder of its own (its
program folder), chain_probe.exe as a peer in the same session, and the
real X11 peers (xclip, xdotool) from tests/x11/harness.py."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "x11"))
# harness brings the fixtures the suites share along.
from harness import ROOT, TITLE, CopyQ, XServer, copy, find_windows, paste  # noqa: E402,F401
import program  # noqa: E402
import waits  # noqa: E402
from homes import ini_sections as settings_sections, ini_value  # noqa: E402,F401

# The cross-build whose exes run: build-win64, or build-win32 for the 32-bit run.
WINDIR = os.environ.get("MORUNATA_WINDIR", os.path.join(ROOT, "build-win64"))
# peers/wm_state, built with the Linux tests.
WM_STATE = os.environ.get("MORUNATA_WM_STATE", os.path.join(ROOT, "build", "tests", "wine", "wm_state"))
CTRL = 2  # MOD_CONTROL
VK_F2 = 0x71


def wine_env(x):
    env = dict(x.env)
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    return env


def windows_named(x, name=TITLE):
    return find_windows(x, name)


def wait_for(predicate, timeout=20, what="the condition"):
    """predicate's first true value; AssertionError naming what when none
    comes in time (a wait of a case fails the case)."""
    return waits.wait_until(predicate, timeout, what, error=AssertionError)


class Session:
    """One Wine session on one private X server; ended with the server. The
    server has no window manager, only peers/wm_state: Wine hides or moves
    a window it mapped once the window's WM_STATE says it is mapped."""

    def __init__(self):
        self.x = XServer()
        self.wm_state = subprocess.Popen([WM_STATE], env=self.x.env, stdout=subprocess.PIPE)
        if self.wm_state.stdout.readline().strip() != b"ready":
            self.x.stop()
            raise RuntimeError("wm_state did not start")
        self.wm_state.stdout.close()
        self.env = wine_env(self.x)
        self.folder = tempfile.mkdtemp(prefix="morunata-wine-")
        self.cleanup = [self.folder]

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, check=False)
        self.wm_state.kill()
        self.wm_state.wait()
        self.x.stop()
        for folder in self.cleanup:
            shutil.rmtree(folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data: bytes):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


def click(session, window, x, y):
    """A click at (x, y) inside a window's frame."""
    out = session.x.run(["xdotool", "getwindowgeometry", "--shell", window]).stdout.decode()
    g = dict(line.split("=") for line in out.split())
    session.x.run(["xdotool", "windowraise", window])
    session.x.run(["xdotool", "mousemove", str(int(g["X"]) + x), str(int(g["Y"]) + y), "click", "1"])
    time.sleep(0.3)


class Program(program.Program):
    """morunata.exe copied into the session's folder (or a folder in it,
    `sub`), which becomes its program folder."""

    def __init__(self, session, sub=None, wait=True):
        self.s = session
        self.folder = os.path.join(session.folder, sub) if sub else session.folder
        os.makedirs(self.folder, exist_ok=True)
        exe = os.path.join(self.folder, "morunata.exe")
        if not os.path.exists(exe):
            shutil.copy(os.path.join(WINDIR, "morunata.exe"), exe)
        before = set(windows_named(session.x))
        # WORKAROUND: now and then, under load, a Wine process started right
        # after another session ended never got as far as its window (as
        # with the probes below). It is started once more; a program that
        # fails twice fails the test.
        for attempt in (1, 2):
            super().__init__(["wine", exe], session.env, cwd=self.folder)
            if not wait:
                return
            try:
                self.window = self.wait_until(lambda: (sorted(set(windows_named(session.x)) - before) or [None])[0],
                                              30, "the main window", error=AssertionError)
                return
            except AssertionError:
                self.kill()
                if attempt == 2:
                    raise

    def read(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()

    def key(self, *keys, window=None):
        x = self.s.x
        x.run(["xdotool", "windowfocus", "--sync", window or self.window])
        time.sleep(0.1)
        x.run(["xdotool", "key", "--clearmodifiers", *keys])
        time.sleep(0.3)

    def click(self, x, y):
        """A click at (x, y) inside the window's frame."""
        click(self.s, self.window, x, y)

    def geometry(self):
        out = self.s.x.run(["xdotool", "getwindowgeometry", "--shell", self.window]).stdout.decode()
        return dict(line.split("=") for line in out.split())

    def exited(self, timeout=20):
        try:
            return self.proc.wait(timeout) is not None
        except subprocess.TimeoutExpired:
            return False


class Probe:
    """chain_probe.exe: a viewer (or hot key holder) that logs what it gets."""

    def __init__(self, session, *args):
        self.s = session
        exe = os.path.join(WINDIR, "chain_probe.exe")
        # WORKAROUND: now and then (once in about ten runs, under load) a
        # probe started right after another one never got as far as its
        # first line under Wine. It is started once more; a probe that fails
        # twice fails the test.
        for attempt in (1, 2):
            self.log = session.path("probe-%d.log" % time.monotonic_ns())
            self.proc = subprocess.Popen(["wine", exe, *args, self.log], env=session.env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: self.lines(), 30, "the probe")
                return
            except AssertionError:
                self.proc.kill()
                self.proc.wait()
                if attempt == 2:
                    raise

    def lines(self):
        try:
            with open(self.log) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def stop(self):
        open(self.log + ".stop", "w").close()
        self.proc.wait(20)


def ini_sections(text):
    """[(section, [keys...])] in file order."""
    return [(name, [key for key, _ in values]) for name, values in settings_sections(text)]


def expect(actual, wanted, what):
    if actual != wanted:
        raise AssertionError("%s: wanted %r, got %r" % (what, wanted, actual))


def copy_and_wait(session, data: bytes):
    copy(session.x, data)
    time.sleep(0.5)  # the bridge takes the new owner over and tells the viewers


def paste_after_offer(session):
    """A paste in an X11 program. Wine's clipboard bridge hands text to X11
    clients with LF line ends: the CR LF the program served arrives as LF."""
    time.sleep(0.4)  # past the 100 ms re-offer and the bridge's new grab
    return paste(session.x, "UTF8_STRING")


def windows_paste(session, mode="paste"):
    """A paste in a Windows program of the same session: the exact CF_TEXT
    bytes, or with mode "paste-unicode" the CF_UNICODETEXT text as UTF-8."""
    time.sleep(0.4)
    probe = Probe(session, mode)
    probe.proc.wait(20)
    words = probe.lines()
    # An empty text is the word "text" alone.
    return bytes.fromhex("".join(words[1:2])) if words[0] == "text" else None


def japanese_locale(session):
    """Runs the session's Windows programs in a Japanese locale (ANSI code
    page 932), from a locale compiled for the session alone; False when the
    system lacks the locale's sources."""
    where = os.path.join(tempfile.mkdtemp(prefix="morunata-locale-"))
    session.cleanup.append(where)
    made = subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8", os.path.join(where, "ja_JP.UTF-8")],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode in (0, 1)
    if made and os.path.isdir(os.path.join(where, "ja_JP.UTF-8")):
        session.env.update(LOCPATH=where, LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8")
        return True
    return False


def windows_any(x):
    """Every visible top-level Wine window of the program, whatever its title."""
    found = x.run(["xdotool", "search", "--onlyvisible", "--name", "."], check=False)
    return found.stdout.decode().split()
