"""Real Wayland compositors for the end-to-end tests, with XWayland.

Each compositor runs as an unprivileged user (nobody) with a runtime folder
and a home of its own (owned by that user, mode 700); the clients (the
program, wl-clipboard, foot, xclip, xterm) run as the test's user (root),
reach the Wayland socket by its absolute path and the compositor's XWayland
once that user let them in with `xhost +si:localuser:root`.

    c = compositors.start(compositors.Sway, "foot")   # or the test fails, saying why
    c.env          # for clients of both: Wayland and the XWayland
    c.x            # the XWayland alone, as the X11 harness knows a server
    c.spawn(["foot"])
    c.keys("ctrl+shift+v")   # to the focused window
    p = compositors.Program(c)   # the real program, keys to its X window

Sway runs headless and takes keys from a virtual keyboard of ours; mutter
and KWin run nested in a private Xvfb and take keys and clicks by xdotool
there. A compositor that is missing or does not start raises Unavailable
with the reason, and the test fails; one that this machine cannot have (the
tests do not run as root) raises CannotRunHere, and the test is skipped.
"""

import base64
import grp
import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "x11"))
import harness  # noqa: E402  (and with it the shared fixtures)
import waits  # noqa: E402
from homes import USER_SESSION, remove_session_folder  # noqa: E402

WAYLAND_PEERS = os.environ.get("MORUNATA_WAYLAND_PEERS", os.path.join(harness.ROOT, "build", "tests", "wayland"))
USER = "nobody"


class Unavailable(Exception):
    """The compositor, or a program the test needs, is missing or did not
    start; the message says why."""


class CannotRunHere(Unavailable):
    """What the compositor needs and this run cannot give it."""


def start(cls, *needs):
    """A running compositor of class cls; else the test fails with the
    reason, or is skipped where the run cannot have it (the reason printed
    as well, so the log says why). needs: the programs or files the test
    itself uses."""
    try:
        return cls(needs)
    except CannotRunHere as e:
        reason = "%s cannot run here: %s" % (cls.name, e)
        print(reason, file=sys.stderr)
        raise unittest.SkipTest(reason)
    except Unavailable as e:
        raise AssertionError("%s did not come up: %s" % (cls.name, e)) from None


def as_user(args):
    """args run as the unprivileged user, with no supplementary groups."""
    group = grp.getgrgid(pwd.getpwnam(USER).pw_gid).gr_name
    return ["setpriv", "--reuid=" + USER, "--regid=" + group, "--clear-groups", *args]


def missing(*needs):
    """The first of the programs (or files, by their path) that is not
    installed, or None."""
    return next((p for p in needs if not shutil.which(p) and not os.path.exists(p)), None)


def wait_for(predicate, timeout, what):
    """predicate's first true value; Unavailable with what (or what()) when
    none comes in time."""
    try:
        return waits.wait_until(predicate, timeout, what)
    except TimeoutError:
        raise Unavailable(what() if callable(what) else what) from None


def private_dir(path, uid=None):
    os.mkdir(path, 0o700)
    if uid is not None:
        os.chown(path, uid, pwd.getpwuid(uid).pw_gid)
    return path


def end(procs, grace):
    """Ends each process with its group: politely, then after grace seconds
    for good."""
    for proc in procs:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for proc in procs:
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()


class XSide:
    """The compositor's XWayland as the X11 harness knows a server: X clients
    only, with no Wayland socket to prefer."""

    def __init__(self, compositor):
        self.display = compositor.display
        self.env = compositor.client_env(QT_QPA_PLATFORM="xcb")

    run = harness.XServer.run


class Compositor:
    """What every compositor session shares: the folders, the environments
    of its clients, the processes started in it, and the way out."""

    programs = ()
    name = "compositor"
    # More for the startup script to do before it reports the session.
    startup_extra = ""

    def __init__(self, needs=()):
        if os.geteuid() != 0:
            raise CannotRunHere("the compositor must run as another user: the tests need to be root")
        lacking = missing("setpriv", "xhost", "xdpyinfo", "Xwayland", *self.programs, *needs)
        if lacking:
            raise Unavailable(lacking + " is not installed")
        self.dir = tempfile.mkdtemp(prefix="morunata-%s-" % self.name)
        os.chmod(self.dir, 0o755)
        self.uid = pwd.getpwnam(USER).pw_uid
        self.runtime = private_dir(os.path.join(self.dir, "run"), self.uid)
        self.home = private_dir(os.path.join(self.dir, "home"), self.uid)
        self.client_runtime = private_dir(os.path.join(self.dir, "client-run"))
        self.client_home = private_dir(os.path.join(self.dir, "client-home"))
        self.log_path = os.path.join(self.dir, "compositor.log")
        self.log = None
        self.procs = []
        self.proc = None
        self.socket = "morunata-wl"
        self.display = self.bus = self.xauthority = None
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        raise NotImplementedError

    def user_env(self, **extra):
        """The environment of the compositor itself: nothing of the test's
        session."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
               "LANG": "C.UTF-8"}
        env.update(extra)
        return env

    def client_env(self, **extra):
        # Nothing of the test user's session: the desktop's bus, where it has
        # one, is the compositor's own.
        env = {k: v for k, v in os.environ.items()
               if k not in USER_SESSION + ("QT_QPA_PLATFORM", "GDK_BACKEND")}
        env.update(XDG_RUNTIME_DIR=self.client_runtime, HOME=self.client_home, DISPLAY=self.display)
        env.update(extra)
        return env

    @property
    def env(self):
        """For the clients: the Wayland socket and the XWayland both."""
        return self.client_env(WAYLAND_DISPLAY=os.path.join(self.runtime, self.socket))

    @property
    def x(self):
        return XSide(self)

    def start_compositor(self, args, env):
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(as_user(args), env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     cwd=self.runtime, start_new_session=True)

    def startup_script(self):
        """A script that the compositor runs once XWayland is there, as the
        user: lets root's clients in and reports the X display, the session
        bus and the X authority."""
        path = os.path.join(self.dir, "startup")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + self.startup_extra +
                    "printf '%s\\n' \"$DISPLAY\" \"$DBUS_SESSION_BUS_ADDRESS\" \"$XAUTHORITY\""
                    " > \"$XDG_RUNTIME_DIR/session.tmp\"\n"
                    "xhost +si:localuser:root >/dev/null 2>&1 &&\n"
                    "  mv \"$XDG_RUNTIME_DIR/session.tmp\" \"$XDG_RUNTIME_DIR/session\"\n"
                    "echo $$ > \"$XDG_RUNTIME_DIR/startup.pid\"\n"
                    # mutter and KWin end with the command they were given.
                    "exec sleep infinity\n")
        os.chmod(path, 0o755)
        return path

    def wait_ready(self, timeout=30):
        path = os.path.join(self.runtime, "session")

        def ready():
            if self.proc.poll() is not None:
                raise Unavailable("%s ended at start: %s" % (self.name, self.log_tail()))
            if os.path.exists(path) and os.path.exists(os.path.join(self.runtime, self.socket)):
                with open(path) as f:
                    return (f.read().splitlines() + ["", "", ""])[:3]
            return None

        self.display, self.bus, self.xauthority = wait_for(
            ready, timeout, lambda: "%s did not start: %s" % (self.name, self.log_tail()))
        # The X side answers, and lets us in.
        wait_for(lambda: self.x.run(["xdpyinfo"], check=False).returncode == 0,
                 20, "the XWayland of %s does not let root in" % self.name)

    def log_tail(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read()[-1500:].decode(errors="replace")
        except OSError:
            return ""

    def spawn(self, args, env=None):
        """A client in a process group of its own, ended with the session."""
        proc = subprocess.Popen(args, env=env or self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(proc)
        return proc

    def run(self, args, input=None, timeout=10, check=True, env=None):
        return subprocess.run(args, input=input, capture_output=True, timeout=timeout, env=env or self.env,
                              check=check)

    # The clipboard as Wayland programs see it.
    def wl_copy(self, data: bytes, *args):
        # wl-copy stays behind to serve the data; it must not hold our pipes.
        subprocess.run(["wl-copy", *args], input=data, env=self.env, timeout=30, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wl_paste(self, timeout=10):
        """The bytes a paste by a Wayland program gets, or None when it got
        nothing or hung."""
        try:
            done = self.run(["wl-paste", "--no-newline"], timeout=timeout, check=False)
        except subprocess.TimeoutExpired:
            return None
        return done.stdout if done.returncode == 0 else None

    def offer(self, data: bytes, *args):
        """peers/data_control_offer: a copy of data by a data-control client
        (args: --mark VALUE, a password manager's mark beside it; --hang,
        it never finishes writing), which says "ready" once it holds the
        clipboard."""
        owner = subprocess.Popen([os.path.join(WAYLAND_PEERS, "data_control_offer"), *args], env=self.env,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        owner.stdin.write(data)
        owner.stdin.close()
        return owner

    def wl_types(self):
        done = self.run(["wl-paste", "--list-types"], check=False)
        return done.stdout.decode().split() if done.returncode == 0 else []

    # Input to the focused window; each compositor says how.
    def keys(self, *combos):
        raise NotImplementedError

    def activate_x(self, window):
        """Gives an X window of the XWayland the focus."""
        self.x.run(["xdotool", "windowactivate", "--sync", window], check=False)
        time.sleep(0.3)

    def stop(self):
        end(self.procs, 5)
        self.procs = []
        if self.proc:
            # The compositor's session: it, its dbus and its XWayland.
            end([self.proc], 10)
        # sway runs the script in a session of its own.
        try:
            with open(os.path.join(self.runtime, "startup.pid")) as f:
                os.kill(int(f.read()), signal.SIGKILL)
        except (OSError, ValueError):
            pass
        if self.log:
            self.log.close()
        remove_session_folder(self.dir)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class VirtualKeyboard:
    """peers/virtual_keyboard: one zwp_virtual_keyboard_v1 for the session."""

    def __init__(self, env):
        self.proc = subprocess.Popen([os.path.join(WAYLAND_PEERS, "virtual_keyboard")], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     start_new_session=True)
        line = self.proc.stdout.readline().strip()
        if line != b"ready":
            raise Unavailable("no virtual keyboard: " + self.proc.stderr.read().decode(errors="replace"))

    def send(self, command):
        self.proc.stdin.write(command.encode() + b"\n")
        self.proc.stdin.flush()
        if self.proc.stdout.readline().strip() != b"ok":
            raise RuntimeError("the virtual keyboard could not " + command)


class Sway(Compositor):
    """sway 1.7 headless, with XWayland; keys from our virtual keyboard (a
    keyboard on the seat for the whole session: without one no Wayland
    window gets the keyboard focus)."""

    programs = ("sway", "swaymsg")
    name = "sway"

    def _start(self):
        config = os.path.join(self.dir, "config")
        with open(config, "w") as f:
            f.write("xwayland enable\n"
                    "output HEADLESS-1 resolution 1280x800\n"
                    "exec %s\n" % self.startup_script())
        os.chmod(config, 0o644)
        self.start_compositor(["sway", "-c", config],
                              self.user_env(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                                            WLR_RENDERER="pixman"))
        # sway names its sockets itself: wayland-N and sway-ipc.*.
        self.socket, self.ipc = wait_for(self._find_sockets, 20, lambda: "sway did not start: " + self.log_tail())
        self.wait_ready()
        self.keyboard = VirtualKeyboard(self.env)
        self.procs.append(self.keyboard.proc)

    def _find_sockets(self):
        if self.proc.poll() is not None:
            raise Unavailable("sway ended at start: " + self.log_tail())
        names = os.listdir(self.runtime)
        wayland = [n for n in names if re.fullmatch(r"wayland-\d+", n)]
        ipc = [n for n in names if n.startswith("sway-ipc")]
        return (wayland[0], os.path.join(self.runtime, ipc[0])) if wayland and ipc else None

    @property
    def env(self):
        return dict(super().env, SWAYSOCK=self.ipc)

    def keys(self, *combos):
        for combo in combos:
            self.keyboard.send("key " + combo)

    def focus(self, criteria, timeout=10):
        """The window the criteria match gets the focus, once it is there;
        sway hands the keyboard over at once, in order with our keys, and
        tells an X window's server to focus it, which keys wait for."""
        harness.wait_until(lambda: self.run(["swaymsg", criteria, "focus"], check=False).returncode == 0, timeout,
                           "sway to focus " + criteria)
        wait_x_focus(self)

    def activate_x(self, window):
        # sway gives an X window the focus by its criteria, not _NET_ACTIVE_WINDOW.
        self.focus("[id=%d]" % int(window))


class NestedCompositor(Compositor):
    """A compositor in a window of a private Xvfb; input by xdotool there."""

    def start_host(self):
        self.host = harness.XServer()
        # The user's compositor may use the host server.
        self.host.run(["xhost", "+si:localuser:" + USER])

    def focus_host_window(self):
        """Gives the compositor's window the host's keyboard (no window
        manager runs there) and puts the pointer over it."""
        def window():
            found = self.host.run(["xwininfo", "-root", "-children"], check=False).stdout.decode()
            ids = re.findall(r"^\s+(0x[0-9a-f]+) .*: \(.*\)\s+(\d+)x(\d+)", found, re.M)
            big = [i for i, w, h in ids if int(w) >= 640 and int(h) >= 400]
            return big[0] if big else None

        found = wait_for(window, 10, "%s shows no window" % self.name)
        self.host.run(["xdotool", "windowfocus", found], check=False)
        self.host.run(["xdotool", "mousemove", "640", "400"], check=False)

    def keys(self, *combos):
        # The compositor's window must hold the host's focus.
        for combo in combos:
            self.host.run(["xdotool", "key", "--clearmodifiers", combo])
            time.sleep(0.05)

    def click(self, x, y):
        self.host.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
        time.sleep(0.2)

    def stop(self):
        super().stop()
        if getattr(self, "host", None):
            self.host.stop()


class Mutter(NestedCompositor):
    """GNOME's mutter nested in a private Xvfb (its headless seat has no
    keyboard, so no clipboard); it offers no data control."""

    programs = ("mutter", "dbus-run-session", "xdotool", "xwininfo", "Xvfb")
    name = "mutter"

    def _start(self):
        self.start_host()
        self.start_compositor(
            ["dbus-run-session", "--", "mutter", "--nested", "--wayland", "--wayland-display=" + self.socket,
             "--", self.startup_script()],
            self.user_env(DISPLAY=self.host.display, MUTTER_DEBUG_DUMMY_MODE_SPECS="1280x800",
                          XDG_SESSION_TYPE="wayland"))
        self.wait_ready()
        self.focus_host_window()


class KWin(NestedCompositor):
    """KDE's KWin windowed in a private Xvfb. The installed binary carries a
    file capability that a container may not grant: a plain copy runs. Its
    session bus names the desktop and the Wayland socket for the services it
    starts (the portal) before KWin runs: KWin 6 starts the portal itself, at
    once, and a portal started without them offers no shortcuts."""

    programs = ("kwin_wayland", "dbus-run-session", "dbus-update-activation-environment", "xdotool", "xwininfo",
                "Xvfb")
    name = "kwin"
    startup_extra = "dbus-update-activation-environment DISPLAY XAUTHORITY\n"

    def _start(self):
        self.start_host()
        plain = os.path.join(self.dir, "kwin_wayland")
        shutil.copyfile(shutil.which("kwin_wayland"), plain)
        os.chmod(plain, 0o755)
        self.start_compositor(
            ["dbus-run-session", "--", "sh", "-c",
             'dbus-update-activation-environment XDG_CURRENT_DESKTOP=KDE WAYLAND_DISPLAY="$0" && exec "$@"',
             self.socket, plain, "--x11-display", self.host.display, "--xwayland", "--socket", self.socket,
             self.startup_script()],
            self.user_env(DISPLAY=self.host.display, KWIN_COMPOSE="Q", QT_QPA_PLATFORM="wayland",
                          XDG_SESSION_TYPE="wayland"))
        self.wait_ready(40)
        self.focus_host_window()

    def weston_terminal(self):
        """A weston-terminal (foot crashes under this KWin), focused; KWin
        places the first window in the middle."""
        self.spawn(["weston-terminal"])
        time.sleep(1.5)
        self.focus_terminal()

    def focus_terminal(self):
        self.click(300, 450)


class Foot:
    """A foot terminal in the session. What is written to its feed shows in
    it (its clipboard sequence too); what is pasted into it goes, byte by
    byte, to a file."""

    def __init__(self, c, app_id="morunata-foot"):
        self.c = c
        self.feed = os.path.join(c.dir, app_id + "-feed")
        self.pasted = os.path.join(c.dir, app_id + "-pasted")
        open(self.feed, "wb").close()
        c.spawn(["foot", "--app-id", app_id, "sh", "-c", 'stty -icanon; tail -f "$0" & exec cat > "$1"',
                 self.feed, self.pasted])
        harness.wait_until(lambda: os.path.exists(self.pasted), 20, "foot to start its shell")
        time.sleep(1)

    def copy(self, text: bytes):
        """A copy made by foot itself (the terminal's clipboard sequence),
        after a key press as a user's copy comes: the compositor refuses a
        copy whose input serial is older than the current selection's."""
        self.c.keys("Shift_L")
        with open(self.feed, "ab") as f:
            f.write(b"\033]52;c;" + base64.b64encode(text) + b"\a")

    def paste(self):
        """foot's own paste (Ctrl+Shift+V), when it has the focus."""
        self.c.keys("ctrl+shift+v")

    def received(self):
        with open(self.pasted, "rb") as f:
            return f.read()

    def lines(self):
        """The lines pasted so far (foot turns line ends into CR, the
        terminal back into LF)."""
        return [line for line in self.received().split(b"\n") if line]


class Program(harness.Program):
    """The real program in a compositor session. Its keys go to its X window
    once the compositor has given it the focus; then runs after them (to give
    the focus back). x_only: it sees the XWayland alone."""

    def __init__(self, c, x_only=False, then=None, home=None):
        self.c = c
        self.then = then
        super().__init__(c.x if x_only else c, home=home)
        # mutter 48 draws each frame in an X window of its own that bears the
        # name of the window it frames: the program's window is of its class.
        self.window = self.shown(lambda: next(iter(self.own_windows()), None), "a window of the program's class")

    def own_windows(self):
        def of_program(window):
            found = self.x.run(["xprop", "-id", window, "WM_CLASS"], check=False).stdout
            return found.endswith(b', "morunata"\n')
        return [w for w in harness.find_windows(self.x, harness.TITLE) if of_program(w)]

    def focus(self):
        self.c.activate_x(self.window)

    def command(self, word):
        """`morunata WORD`, as a desktop shortcut runs it: no key to lose
        while the compositor hands the focus over."""
        harness.command_done([], self.env, word)

    def key(self, *keys):
        self.focus()
        self.c.keys(*keys)
        time.sleep(0.1)
        if self.then:
            self.then()


class KWinProgram(Program):
    """The program on KWin: its window moved to the top right, out of the
    terminal's way; it takes the focus by a click on its status bar, and
    gives it back to the terminal after its keys."""

    def __init__(self, kwin):
        super().__init__(kwin, then=kwin.focus_terminal)
        kwin.run(["xdotool", "windowmove", self.window, "2000", "0"])
        time.sleep(0.3)

    def focus(self):
        geometry = self.c.run(["xdotool", "getwindowgeometry", "--shell", self.window]).stdout.decode()
        g = dict(line.split("=", 1) for line in geometry.split())
        self.c.click(int(g["X"]) + int(g["WIDTH"]) - 10, int(g["Y"]) + int(g["HEIGHT"]) - 6)


# Conditions the tests wait on, seen from outside the program: the entries
# its history file holds (it appends each new one within a moment) and the
# offers on the seat. Generous: two test runs may share a busy machine.
WAIT = 30


def entries(program):
    """The entries of the program's history file as it stands now."""
    data = harness.history_file(program.home)
    return data.split(b"\r\n")[:-1] if data else []


def wait_entries(program, count, timeout=WAIT):
    """Until the history file holds count entries (or more, which the test's
    own check then reports)."""
    wait_for(lambda: len(entries(program)) >= count, timeout,
             lambda: "the history file holds %r, not %d entries" % (entries(program), count))


def wait_recorded(program, entry, timeout=WAIT):
    """Until the newest entry of the history file is entry: what a copy made
    after a step the program must not record waits for."""
    wait_for(lambda: entries(program)[-1:] == [entry], timeout,
             lambda: "the history file holds %r, not %r last" % (entries(program), entry))


def wait_grown(read, before, timeout=WAIT):
    """Until read() (bytes a peer received) is longer than before."""
    wait_for(lambda: len(read()) > before, timeout, lambda: "nothing came after %d bytes" % before)


def line_within(pipe, timeout=WAIT):
    """The next line a peer writes to pipe; Unavailable when none comes in
    time."""
    got = []
    reader = threading.Thread(target=lambda: got.append(pipe.readline()), daemon=True)
    reader.start()
    reader.join(timeout)
    if not got:
        raise Unavailable("the peer said nothing in %s s" % timeout)
    return got[0]


class ToldReads:
    """What an owner started with --tell-reads says, as it comes: "ready"
    once it holds the clipboard, and each read, which may come first."""

    def __init__(self, owner):
        self.owner = owner
        self.early = []

    def ready(self, timeout=WAIT):
        """Whether it said "ready" (the reads before it kept for read())."""
        while True:
            line = line_within(self.owner.stdout, timeout)
            if line == b"ready\n":
                return True
            if not line:
                return False
            self.early.append(line)

    def read(self, timeout=WAIT):
        """The next read it told."""
        return self.early.pop(0) if self.early else line_within(self.owner.stdout, timeout)

    def rest(self):
        """The reads it told and nobody took yet, once it has ended."""
        return self.early + self.owner.stdout.read().splitlines(keepends=True)


class SelectionWatch:
    """peers/selection_watch: every selection of the seat in turn, by its
    types and the time it came, seen by a client that never reads one."""

    def __init__(self, c):
        self.proc = subprocess.Popen([os.path.join(WAYLAND_PEERS, "selection_watch")], env=c.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
        c.procs.append(self.proc)
        self.selections = []  # (monotonic time, types)
        threading.Thread(target=self._read, daemon=True).start()
        wait_for(lambda: self.selections, WAIT, "no selection from the seat's watch")

    def _read(self):
        for line in self.proc.stdout:
            self.selections.append((time.monotonic(), line.decode().split()[1:]))


def focused_node(tree):
    if tree.get("focused"):
        return tree
    for child in tree.get("nodes", []) + tree.get("floating_nodes", []):
        found = focused_node(child)
        if found:
            return found
    return None


def wait_x_focus(sway):
    """Until the XWayland has the X window that sway focused as its input
    focus, when sway focused one."""
    tree = json.loads(sway.run(["swaymsg", "-t", "get_tree"]).stdout)
    window = (focused_node(tree) or {}).get("window")
    if window:
        wait_for(lambda: sway.x.run(["xdotool", "getwindowfocus"], check=False).stdout.strip() == str(window).encode(),
                 WAIT, "the XWayland did not focus window %s" % window)


def seat(c):
    """The session's selection watch, started at its first use."""
    if getattr(c, "selection_watch", None) is None:
        c.selection_watch = SelectionWatch(c)
    return c.selection_watch


# While the program does not know yet how many reads every offer gets
# anyway, it takes a read this soon after PLAY's offer for one of those: a
# user cannot have switched programs and pasted so soon.
PLAY_OFFER_STANDS = 0.3
# Reads that keep coming within moments of each re-offer, a few times in a
# row, it takes for a program that reads every offer: no user pastes in step
# with its offers. A paste waits until the offer has stood this long.
OFFER_STANDS = 0.15


class Offers:
    """The program's own offers on the seat, which it marks with a type of
    its own: one stands after PLAY and a new one follows each paste, and a
    paste made sooner gets the text of the one before."""

    def __init__(self, c, program):
        self.seat = seat(c)
        self.marker = "application/x-morunata-offer-%d" % program.proc.pid
        self.since = len(self.seat.selections)
        self.standing = False

    def _wait(self, found, what, stood=0):
        def done():
            new = self.seat.selections[self.since:]
            if not any(found(types) for _, types in new):
                return False
            came, types = self.seat.selections[-1]
            return found(types) and time.monotonic() - came >= stood
        wait_for(done, WAIT, lambda: "%s; the selections since: %r" % (
            what, [types for _, types in self.seat.selections[self.since:]]))
        self.since = len(self.seat.selections)

    def wait_new(self, stood=OFFER_STANDS):
        """Until an offer of ours made after the last wait is the selection,
        and has been for stood seconds."""
        self._wait(lambda types: self.marker in types, "no new offer of the program's", stood)
        self.standing = True

    def wait_play(self):
        """Until PLAY's offer is the selection, as long as a paste must wait."""
        self.wait_new(PLAY_OFFER_STANDS)

    def wait_changed(self):
        """Until the seat holds a new selection, whoever made it."""
        self._wait(lambda types: True, "no new selection")
        self.standing = False

    def wait_gone(self):
        """Until the seat holds something not ours, or nothing."""
        self._wait(lambda types: self.marker not in types, "the program's offer stays")
        self.standing = False

    def paste(self, paste):
        """paste(), once the offer that follows the paste before stands."""
        if not self.standing:
            self.wait_new()
        self.standing = False
        self.since = len(self.seat.selections)
        return paste()


# A compositor copies a new X owner's text at once, and the program takes a
# relayed read that soon after its offer for that copy: a paste waits until
# the offer has stood this long.
RELAY_COPIES = 0.15


class XOffers:
    """The program's offers on the X side, where each has a time of its own
    (its TIMESTAMP, which reading moves nothing): one stands after PLAY and
    a new one follows each paste."""

    def __init__(self, x, standing=False):
        """standing: an offer of the program's stands now."""
        self.x = x
        self.pasted = harness.offer_time(x)
        self.standing = standing

    def wait_new(self, timeout=WAIT):
        """Until an offer other than the one there at the last paste (or at
        the start) stands."""
        wait_for(lambda: harness.offer_time(self.x) not in (None, self.pasted), timeout,
                 "no new offer on the X side")
        time.sleep(RELAY_COPIES)
        self.standing = True

    def paste(self, paste, patience=None):
        """paste(), once the offer that follows the paste before stands.
        patience: how long to wait for that offer before pasting anyway,
        where the paste before may have reached nobody."""
        if not self.standing:
            try:
                self.wait_new(patience or WAIT)
            except Unavailable:
                if patience is None:
                    raise
        self.standing = False
        self.pasted = harness.offer_time(self.x)
        return paste()
