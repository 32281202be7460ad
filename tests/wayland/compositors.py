"""Real Wayland compositors for the end-to-end tests, with XWayland.

Each compositor runs as an unprivileged user (nobody) with a runtime folder
of its own (owned by that user, mode 700); the clients (the program,
wl-clipboard, foot, xclip, xterm) run as the test's user (root), reach the
Wayland socket by its absolute path and the compositor's XWayland once that
user let them in with `xhost +si:localuser:root`.

    with compositors.Sway() as c:
        c.wayland_env   # for Wayland clients
        c.x_env         # for X clients of the compositor's XWayland
        c.spawn(["foot"], c.wayland_env)
        c.keys("ctrl+shift+v")   # to the focused window

Sway runs headless and takes keys from a virtual keyboard of ours; mutter
and KWin run nested in a private Xvfb and take keys and clicks by xdotool
there. A compositor that cannot run here raises Unavailable with the reason.
"""

import grp
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "x11"))
import harness  # noqa: E402

WAYLAND_PEERS = os.environ.get("MORUNATA_WAYLAND_PEERS", os.path.join(harness.ROOT, "build", "tests", "wayland"))
USER = "nobody"


class Unavailable(Exception):
    """The compositor cannot run on this machine; the message says why."""


def as_user(args):
    """args run as the unprivileged user, with no supplementary groups."""
    group = grp.getgrgid(pwd.getpwnam(USER).pw_gid).gr_name
    return ["setpriv", "--reuid=" + USER, "--regid=" + group, "--clear-groups", *args]


def missing(*programs):
    """The first of the programs that is not installed, or None."""
    return next((p for p in programs if not shutil.which(p)), None)


def wait_for(predicate, timeout, what):
    """predicate's first true value; Unavailable with what (or what()) when
    none comes in time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise Unavailable(what() if callable(what) else what)


class Compositor:
    """What every compositor session shares: the folders, the environments
    of its clients, the processes started in it, and the way out."""

    programs = ()
    name = "compositor"

    def __init__(self):
        if os.geteuid() != 0:
            raise Unavailable("the compositor must run as another user: the tests need to be root")
        lacking = missing("setpriv", "xhost", "Xwayland", *self.programs)
        if lacking:
            raise Unavailable(lacking + " is not installed")
        self.dir = tempfile.mkdtemp(prefix="morunata-%s-" % self.name)
        os.chmod(self.dir, 0o755)
        user = pwd.getpwnam(USER)
        self.runtime = os.path.join(self.dir, "run")
        os.mkdir(self.runtime, 0o700)
        os.chown(self.runtime, user.pw_uid, user.pw_gid)
        self.client_runtime = os.path.join(self.dir, "client-run")
        os.mkdir(self.client_runtime, 0o700)
        self.log_path = os.path.join(self.dir, "compositor.log")
        self.procs = []
        self.proc = None
        self.socket = "morunata-wl"
        self.display = None
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        raise NotImplementedError

    # The environment of the compositor itself: nothing of the test's session.
    def user_env(self, **extra):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
               "LANG": "C.UTF-8"}
        env.update(extra)
        return env

    @property
    def wayland_env(self):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.client_runtime,
                   WAYLAND_DISPLAY=os.path.join(self.runtime, self.socket), DISPLAY=self.display)
        for key in ("QT_QPA_PLATFORM", "GDK_BACKEND", "XAUTHORITY"):
            env.pop(key, None)
        return env

    @property
    def x_env(self):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.client_runtime, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("XAUTHORITY", None)
        return env

    def start_compositor(self, args, env):
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(as_user(args), env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     cwd=self.runtime, start_new_session=True)

    def ready_file(self, name):
        """A file that the compositor's startup command writes as the user."""
        return os.path.join(self.runtime, name)

    def startup_script(self):
        """A script that the compositor runs once XWayland is there, as the
        user: notes the display and lets root's clients in."""
        path = os.path.join(self.dir, "startup")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n"
                    "echo \"$DISPLAY\" > \"$XDG_RUNTIME_DIR/display.tmp\"\n"
                    "xhost +si:localuser:root >/dev/null 2>&1 &&\n"
                    "  mv \"$XDG_RUNTIME_DIR/display.tmp\" \"$XDG_RUNTIME_DIR/display\"\n"
                    "echo $$ > \"$XDG_RUNTIME_DIR/startup.pid\"\n"
                    # mutter and KWin end with the command they were given.
                    "exec sleep infinity\n")
        os.chmod(path, 0o755)
        return path

    def wait_ready(self, timeout=30):
        path = self.ready_file("display")

        def ready():
            if self.proc.poll() is not None:
                raise Unavailable("%s ended at start: %s" % (self.name, self.log_tail()))
            if os.path.exists(path) and os.path.exists(os.path.join(self.runtime, self.socket)):
                with open(path) as f:
                    return f.read().strip()
            return None

        self.display = wait_for(ready, timeout, lambda: "%s did not start: %s" % (self.name, self.log_tail()))
        # The X side answers, and lets us in.
        wait_for(lambda: subprocess.run(["xdpyinfo"], env=self.x_env, capture_output=True).returncode == 0,
                 20, "the XWayland of %s does not let root in" % self.name)

    def log_tail(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read()[-1500:].decode(errors="replace")
        except OSError:
            return ""

    def spawn(self, args, env, **kwargs):
        """A client kept until the session ends."""
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        proc = subprocess.Popen(args, env=env, **kwargs)
        self.procs.append(proc)
        return proc

    def run(self, args, env, timeout=10, check=True, input=None):
        return subprocess.run(args, env=env, capture_output=True, timeout=timeout, check=check, input=input)

    def wl_copy(self, data: bytes):
        """A copy by a native Wayland program; wl-copy stays behind to serve
        it and must not hold our pipes."""
        subprocess.run(["wl-copy"], input=data, env=self.wayland_env, timeout=10, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wl_paste(self, timeout=5):
        """A paste by a native Wayland program: its bytes, or None when it
        got nothing or hung."""
        try:
            done = self.run(["wl-paste", "--no-newline"], self.wayland_env, timeout=timeout, check=False)
        except subprocess.TimeoutExpired:
            return None
        return done.stdout if done.returncode == 0 else None

    # Input to the focused window; each compositor says how.
    def keys(self, *combos):
        raise NotImplementedError

    def x_focus_key(self, window, *combos):
        """Keys to an X window of the XWayland, by activating it first."""
        self.activate_x(window)
        self.keys(*combos)

    def activate_x(self, window):
        self.run(["xdotool", "windowactivate", "--sync", window], self.x_env, check=False)
        time.sleep(0.3)

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.kill()
            proc.wait()
        self.procs = []
        if self.proc and self.proc.poll() is None:
            # The compositor's session: it, its dbus and its XWayland.
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.proc.wait()
        # sway runs the script in a session of its own.
        try:
            with open(os.path.join(self.runtime, "startup.pid")) as f:
                os.kill(int(f.read()), signal.SIGKILL)
        except (OSError, ValueError):
            pass
        if getattr(self, "log", None):
            self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class VirtualKeyboard:
    """peers/virtual_keyboard: one zwp_virtual_keyboard_v1 for the session."""

    def __init__(self, env):
        self.proc = subprocess.Popen([os.path.join(WAYLAND_PEERS, "virtual_keyboard")], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.proc.stdout.readline().strip()
        if line != b"ready":
            raise Unavailable("no virtual keyboard: " + self.proc.stderr.read().decode(errors="replace"))

    def send(self, command):
        self.proc.stdin.write(command.encode() + b"\n")
        self.proc.stdin.flush()
        if self.proc.stdout.readline().strip() != b"ok":
            raise RuntimeError("the virtual keyboard could not " + command)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Sway(Compositor):
    """sway 1.7 headless, with XWayland; keys from our virtual keyboard."""

    programs = ("sway",)
    name = "sway"

    def _start(self):
        self.config = os.path.join(self.dir, "config")
        with open(self.config, "w") as f:
            f.write("xwayland enable\n"
                    "output HEADLESS-1 resolution 1280x800\n"
                    "exec %s\n" % self.startup_script())
        os.chmod(self.config, 0o644)
        self.start_compositor(
            ["sway", "-c", self.config],
            self.user_env(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman",
                          WAYLAND_DISPLAY=self.socket))
        # sway names its socket itself: wayland-N.
        self.socket = wait_for(self._find_socket, 20, lambda: "sway did not start: " + self.log_tail())
        self.wait_ready()
        self.keyboard = VirtualKeyboard(self.wayland_env)
        self.procs.append(self.keyboard.proc)

    def _find_socket(self):
        if self.proc.poll() is not None:
            raise Unavailable("sway ended at start: " + self.log_tail())
        names = [n for n in os.listdir(self.runtime) if re.fullmatch(r"wayland-\d+", n)]
        return names[0] if names else None

    def keys(self, *combos):
        for combo in combos:
            self.keyboard.send("key " + combo)

    def type(self, text):
        self.keyboard.send("type " + text)

    def activate_x(self, window):
        # sway gives an X window the focus by its criteria, not _NET_ACTIVE_WINDOW.
        sock = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc")]
        env = dict(self.wayland_env, SWAYSOCK=os.path.join(self.runtime, sock[0]))
        self.run(["swaymsg", "[id=%d] focus" % int(window)], env, check=False)
        time.sleep(0.3)

    def activate_wayland(self, app_id):
        sock = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc")]
        env = dict(self.wayland_env, SWAYSOCK=os.path.join(self.runtime, sock[0]))
        self.run(["swaymsg", "[app_id=%s] focus" % app_id], env, check=False)
        time.sleep(0.3)


class NestedCompositor(Compositor):
    """A compositor in a window of a private Xvfb; input by xdotool there."""

    def start_host(self):
        self.host = harness.XServer()
        # The user's compositor may use the host server.
        subprocess.run(["xhost", "+si:localuser:" + USER], env=self.host.env, capture_output=True, check=True)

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

    def type(self, text):
        self.host.run(["xdotool", "type", "--delay", "20", text])

    def click(self, x, y):
        self.host.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"])

    def stop(self):
        super().stop()
        if getattr(self, "host", None):
            self.host.stop()


class Mutter(NestedCompositor):
    """GNOME's mutter nested in a private Xvfb (its headless seat has no
    keyboard, so no clipboard)."""

    programs = ("mutter", "dbus-run-session", "xdotool")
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
    file capability that a container may not grant: a plain copy runs."""

    programs = ("kwin_wayland", "dbus-run-session", "xdotool")
    name = "kwin"

    def _start(self):
        self.start_host()
        plain = os.path.join(self.dir, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), plain)
        os.chmod(plain, 0o755)
        self.start_compositor(
            ["dbus-run-session", "--", plain, "--x11-display", self.host.display, "--xwayland",
             "--socket", self.socket, self.startup_script()],
            self.user_env(DISPLAY=self.host.display, KWIN_COMPOSE="Q", XDG_SESSION_TYPE="wayland"))
        self.wait_ready(40)
        self.focus_host_window()
