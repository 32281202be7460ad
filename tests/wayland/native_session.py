"""Real Wayland compositors for the end-to-end tests, each run as an
unprivileged user with a runtime folder of its own; the clients (the
program, wl-clipboard, foot, xclip) run as the test's user and reach the
compositor by the absolute path of its socket."""

import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "x11"))
import harness  # noqa: E402

WAYLAND_PEERS = os.environ.get("MORUNATA_WAYLAND_PEERS", os.path.join(harness.ROOT, "build", "tests", "wayland"))
USER = "nobody"


def as_user():
    return ["setpriv", "--reuid=" + USER, "--regid=" + _group(), "--clear-groups"]


def _group():
    import grp
    return grp.getgrgid(pwd.getpwnam(USER).pw_gid).gr_name


def missing(*programs):
    """The first of the programs that is not installed, or None."""
    for p in programs:
        if not shutil.which(p) and not os.path.exists(p):
            return p
    return None


def can_switch_user():
    return os.geteuid() == 0


def _private_dir(parent, name, owner_uid=None):
    path = os.path.join(parent, name)
    os.makedirs(path, mode=0o700)
    if owner_uid is not None:
        os.chown(path, owner_uid, pwd.getpwuid(owner_uid).pw_gid)
    return path


class Compositor:
    """What every compositor session shares: the folders, the socket, the
    clients' environment and the way out."""

    def __init__(self, prefix):
        self.dir = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.dir, 0o755)
        self.uid = pwd.getpwnam(USER).pw_uid
        self.runtime = _private_dir(self.dir, "run", self.uid)
        # The clients' own runtime folder.
        self.client_runtime = _private_dir(self.dir, "client-run")
        self.procs = []
        self.log = open(os.path.join(self.dir, "compositor.log"), "wb")

    def start(self, args, env):
        proc = subprocess.Popen(as_user() + args, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                start_new_session=True)
        self.procs.append(proc)
        return proc

    def wait_for_socket(self, name, timeout=20):
        path = os.path.join(self.runtime, name)
        harness.wait_until(lambda: os.path.exists(path) or self.procs[-1].poll() is not None, timeout)
        if not os.path.exists(path):
            raise RuntimeError("the compositor did not start: " + self.log_text()[-2000:])
        return path

    def log_text(self):
        self.log.flush()
        with open(self.log.name, "r", errors="replace") as f:
            return f.read()

    def client_env(self, socket, display):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.client_runtime, WAYLAND_DISPLAY=socket, DISPLAY=display)
        env.pop("QT_QPA_PLATFORM", None)
        # The desktop's bus, where it has one, is the compositor's own.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return env

    def run(self, args, input=None, timeout=10, check=True):
        return subprocess.run(args, input=input, capture_output=True, timeout=timeout, env=self.env, check=check)

    def spawn(self, args):
        proc = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.insert(0, proc)
        return proc

    def stop(self):
        for proc in self.procs:
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, 15)
                except ProcessLookupError:
                    pass
        for proc in self.procs:
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, 9)
                proc.wait()
        self.log.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    # The clipboard as Wayland programs see it.
    def wl_copy(self, data: bytes, *args):
        # wl-copy stays behind to serve the data; it must not hold our pipes.
        subprocess.run(["wl-copy", *args], input=data, env=self.env, timeout=30, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wl_paste(self, timeout=10):
        return self.run(["wl-paste", "--no-newline"], timeout=timeout).stdout

    def wl_types(self):
        done = self.run(["wl-paste", "--list-types"], check=False)
        return done.stdout.decode().split() if done.returncode == 0 else []


class Sway(Compositor):
    """A headless sway with XWayland."""

    def __init__(self):
        super().__init__("morunata-sway-")
        config = os.path.join(self.dir, "sway.conf")
        with open(config, "w") as f:
            f.write("xwayland enable\noutput HEADLESS-1 resolution 1280x800\n")
        os.chmod(config, 0o644)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.dir, "XDG_RUNTIME_DIR": self.runtime,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        self.start(["sway", "-c", config], env)
        # sway names its socket wayland-1 (or the next free one) in its own folder.
        harness.wait_until(lambda: self._sockets() or self.procs[-1].poll() is not None, 20)
        if not self._sockets():
            raise RuntimeError("sway did not start: " + self.log_text()[-2000:])
        socket, ipc = self._sockets()
        self.ipc = ipc
        self.env = self.client_env(socket, "")
        self.env["SWAYSOCK"] = ipc
        # XWayland starts with the first X client; the X display it took, and
        # the test's user let in, are learnt through a command sway runs.
        answer = os.path.join(self.runtime, "display")
        self.swaymsg("exec", "'echo $DISPLAY > %s.tmp && xhost +si:localuser:%s >/dev/null && mv %s.tmp %s'"
                     % (answer, pwd.getpwuid(os.geteuid()).pw_name, answer, answer))
        harness.wait_until(lambda: os.path.exists(answer), 20)
        with open(answer) as f:
            self.display = f.read().strip()
        self.env["DISPLAY"] = self.display
        # A keyboard on the seat, for the whole session: without one no
        # Wayland window gets the keyboard focus.
        self.keyboard = subprocess.Popen([os.path.join(WAYLAND_PEERS, "virtual_keyboard")], env=self.env,
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                         start_new_session=True)
        self.procs.insert(0, self.keyboard)
        if self.keyboard.stdout.readline().strip() != b"ready":
            raise RuntimeError("no virtual keyboard")

    def _sockets(self):
        names = os.listdir(self.runtime)
        wayland = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
        ipc = [n for n in names if n.startswith("sway-ipc")]
        if not wayland or not ipc:
            return None
        return os.path.join(self.runtime, wayland[0]), os.path.join(self.runtime, ipc[0])

    def key(self, combo):
        """One key combination to the window with the keyboard focus."""
        self.keyboard.stdin.write(b"key " + combo.encode() + b"\n")
        self.keyboard.stdin.flush()
        if self.keyboard.stdout.readline().strip() != b"ok":
            raise RuntimeError("the virtual keyboard could not press " + combo)

    def swaymsg(self, *args):
        return self.run(["swaymsg", *args]).stdout

    def focus(self, criteria):
        # A window the X server shows already may not be known to sway yet.
        harness.wait_until(lambda: self.run(["swaymsg", criteria, "focus"], check=False).returncode == 0, 20)
        # sway hands the keyboard over at once; give the clients a moment.
        time.sleep(0.15)

    def foot(self, app_id="morunata-foot"):
        """A foot terminal, focused. What is written to its feed file shows in
        it; what is pasted into it goes to its paste file."""
        self.foot_feed = os.path.join(self.dir, "foot-feed")
        self.foot_pasted = os.path.join(self.dir, "foot-pasted")
        open(self.foot_feed, "wb").close()
        self.spawn(["foot", "--app-id", app_id, "sh", "-c",
                    'tail -f "$0" & exec cat > "$1"', self.foot_feed, self.foot_pasted])
        harness.wait_until(lambda: ('"app_id": "%s"' % app_id) in self.swaymsg("-t", "get_tree").decode(), 20)
        self.focus('[app_id="%s"]' % app_id)

    def foot_copy(self, text: bytes):
        """A copy made by foot itself (the terminal's clipboard sequence),
        after a key press as a user's copy comes: the compositor refuses a
        copy whose input serial is older than the current selection's."""
        import base64
        self.key("Shift_L")
        with open(self.foot_feed, "ab") as f:
            f.write(b"\033]52;c;" + base64.b64encode(text) + b"\a")

    def foot_paste(self):
        """foot's own paste (Ctrl+Shift+V) into the program it runs."""
        self.key("ctrl+shift+v")

    def foot_pastes(self):
        """The lines pasted into foot so far (it turns line ends into CR,
        the terminal back into LF)."""
        with open(self.foot_pasted, "rb") as f:
            return [line for line in f.read().split(b"\n") if line]


class NativeProgram(harness.Program):
    """The real program in a compositor session; its keys go to its X window
    once the compositor has focused it, and the focus goes back after."""

    def __init__(self, session, back=None, home=None):
        self.session = session
        self.back = back
        super().__init__(session, home=home)

    def key(self, *keys):
        self.session.focus('[title="^%s$"]' % harness.TITLE)
        self.session.run(["xdotool", "key", "--clearmodifiers", *keys])
        time.sleep(0.1)
        if self.back:
            self.session.focus(self.back)


class NestedOnXvfb(Compositor):
    """A compositor windowed in a private Xvfb, the compositor's user let in."""

    def __init__(self, prefix):
        super().__init__(prefix)
        self.xvfb = harness.XServer()
        self.xvfb.run(["xhost", "+si:localuser:" + USER])

    def stop(self):
        super().stop()
        self.xvfb.stop()

    def session_env(self, **extra):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.dir, "XDG_RUNTIME_DIR": self.runtime,
               "DISPLAY": self.xvfb.display}
        env.update(extra)
        return env


class Mutter(NestedOnXvfb):
    """GNOME's mutter, nested, with XWayland; it offers no data control."""

    def __init__(self):
        super().__init__("morunata-mutter-")
        self.start(["dbus-run-session", "--", "mutter", "--nested", "--wayland", "--wayland-display=morunata-wl"],
                   self.session_env(MUTTER_DEBUG_DUMMY_MODE_SPECS="1280x800"))
        socket = self.wait_for_socket("morunata-wl")
        # "Using public X11 display :N, (using :M for managed services)"
        marker = "Using public X11 display "
        harness.wait_until(lambda: marker in self.log_text() or self.procs[-1].poll() is not None, 20)
        text = self.log_text()
        if marker not in text:
            raise RuntimeError("mutter started no XWayland: " + text[-2000:])
        display = text.split(marker, 1)[1].split(",", 1)[0].strip()
        self.env = self.client_env(socket, display)
        auth = [n for n in os.listdir(self.runtime) if n.startswith(".mutter-Xwaylandauth")]
        if auth:
            self.env["XAUTHORITY"] = os.path.join(self.runtime, auth[0])
        harness.wait_until(lambda: self.run(["xdpyinfo"], check=False).returncode == 0, 20)


class KWin(NestedOnXvfb):
    """KDE's KWin, windowed in a private Xvfb, with XWayland. The installed
    binary carries a file capability a container may not grant, so a plain
    copy of it runs. Input goes to the Xvfb: a click focuses a window."""

    def __init__(self):
        super().__init__("morunata-kwin-")
        binary = os.path.join(self.dir, "kwin_wayland")
        shutil.copyfile(shutil.which("kwin_wayland"), binary)
        os.chmod(binary, 0o755)
        home = _private_dir(self.dir, "home", self.uid)
        # The first program KWin starts reports the X display, the session
        # bus and the X authority, lets the test's user into XWayland, and
        # names the desktop for the services the bus starts (the portal).
        hello = os.path.join(self.dir, "hello.sh")
        with open(hello, "w") as f:
            f.write('#!/bin/sh\nxhost +si:localuser:%s >/dev/null\n'
                    'dbus-update-activation-environment XDG_CURRENT_DESKTOP=KDE WAYLAND_DISPLAY DISPLAY XAUTHORITY\n'
                    'printf "%%s\\n%%s\\n%%s\\n" "$DISPLAY" "$DBUS_SESSION_BUS_ADDRESS" "$XAUTHORITY"'
                    ' > "$XDG_RUNTIME_DIR/hello.tmp"\n'
                    'mv "$XDG_RUNTIME_DIR/hello.tmp" "$XDG_RUNTIME_DIR/hello"\nexec sleep 100000\n'
                    % pwd.getpwuid(os.geteuid()).pw_name)
        os.chmod(hello, 0o755)
        env = self.session_env(HOME=home, KWIN_COMPOSE="Q", QT_QPA_PLATFORM="wayland")
        self.start(["dbus-run-session", "--", binary, "--x11-display", self.xvfb.display, "--xwayland",
                    "--socket", "morunata-wl", hello], env)
        socket = self.wait_for_socket("morunata-wl")
        answer = os.path.join(self.runtime, "hello")
        harness.wait_until(lambda: os.path.exists(answer) or self.procs[-1].poll() is not None, 30)
        if not os.path.exists(answer):
            raise RuntimeError("KWin started no XWayland: " + self.log_text()[-2000:])
        with open(answer) as f:
            self.display, self.bus, self.xauthority = (f.read().splitlines() + ["", "", ""])[:3]
        self.home = home
        self.env = self.client_env(socket, self.display)

    def click(self, x, y):
        self.xvfb.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])
        time.sleep(0.2)

    def weston_terminal(self):
        """A weston-terminal (foot crashes under this KWin), focused; KWin
        places the first window in the middle."""
        self.spawn(["weston-terminal"])
        time.sleep(1.5)
        self.focus_terminal()

    def focus_terminal(self):
        self.click(300, 450)


class KWinProgram(harness.Program):
    """The program on KWin: its window moved to the top right, out of the
    terminal's way; keys go to it after a click on its status bar."""

    def __init__(self, kwin):
        super().__init__(kwin)
        kwin.run(["xdotool", "windowmove", self.window, "2000", "0"])
        time.sleep(0.3)

    def focus(self):
        geometry = self.x.run(["xdotool", "getwindowgeometry", "--shell", self.window]).stdout.decode()
        g = dict(line.split("=", 1) for line in geometry.split())
        self.x.click(int(g["X"]) + int(g["WIDTH"]) - 10, int(g["Y"]) + int(g["HEIGHT"]) - 6)

    def key(self, *keys):
        self.focus()
        self.x.xvfb.run(["xdotool", "key", "--clearmodifiers", *keys])
        time.sleep(0.1)
        self.x.focus_terminal()
