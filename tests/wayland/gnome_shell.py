"""A GNOME session for the hot key tests: gnome-shell nested in a private
Xvfb with its XWayland, on a session bus and a system bus of its own, as the
compositors' unprivileged user; keys by xdotool on the Xvfb. (Run headless,
the shell takes no input that its clients see: the keys of a virtual device
made inside it reach no window. Nested, a click made by xdotool does not
press the settings dialog's buttons; its keys work.) Unsafe mode lets the test
ask the shell about its windows (Eval). The portal (xdg-desktop-portal with
GNOME's backend) and the settings' shortcuts dialog start from the session
bus as they do in a desktop session.

    shell = compositors.start(GnomeShell)
    shell.user_run(["xclip", ...])    # as the session's user, in it
    shell.windows()                   # [[wm class, title, focused]]
    shell.keys("ctrl+F1")
"""

import json
import os
import re
import shutil
import subprocess

import compositors
from compositors import CannotRunHere, Unavailable, as_user, harness, wait_for

APP_ID = os.environ.get("MORUNATA_APP_ID", "invalid.morunata.morunata")
DESKTOP_ENTRY = os.path.join(os.path.dirname(harness.PROGRAM), "linux", APP_ID + ".desktop")
SHORTCUTS_DIALOG = "/usr/libexec/gnome-control-center-global-shortcuts-provider"
DIALOG_CLASS = "org.gnome.Settings.GlobalShortcutsProvider"


def release():
    try:
        with open("/etc/os-release") as f:
            return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line).get("VERSION_CODENAME", "")
    except OSError:
        return ""


class GnomeShell(compositors.NestedCompositor):
    programs = ("gnome-shell", "dbus-run-session", "dbus-daemon", "gdbus", "unshare", "xclip", "xdotool", "xwininfo",
                "Xvfb",
                "Xwayland", "xhost", "/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gnome",
                SHORTCUTS_DIALOG)
    name = "gnome-shell"

    def __init__(self, needs=()):
        if not os.path.exists(SHORTCUTS_DIALOG) and release() == "bookworm":
            raise CannotRunHere("GNOME 43 has no shortcuts portal")
        super().__init__(needs)

    def _start(self):
        self.socket = "wayland-0"
        self.start_host()
        # The portal knows a program by the id it registers only where a
        # desktop entry of that name is installed whose program the user can
        # run: the build's entry, in the home, starting a copy of the binary
        # that the session's user reaches (the build's may lie in root's
        # home). The tests run that copy.
        self.program = os.path.join(self.dir, "morunata")
        shutil.copy(harness.PROGRAM, self.program)
        os.chmod(self.program, 0o755)
        share = os.path.join(self.home, ".local", "share")
        apps = os.path.join(share, "applications")
        os.makedirs(apps)
        with open(DESKTOP_ENTRY) as f:
            entry = re.sub(r"(?m)^Exec=.*$", lambda _: "Exec=" + self.program, f.read())
        with open(os.path.join(apps, os.path.basename(DESKTOP_ENTRY)), "w") as f:
            f.write(entry)
        for folder in (os.path.join(self.home, ".local"), share, apps):
            os.chown(folder, self.uid, -1)
        # XWayland makes its socket there as the session's user.
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        os.chmod("/tmp/.X11-unix", 0o1777)
        system = os.path.join(self.runtime, "system-bus")
        self.procs.append(subprocess.Popen(
            as_user(["dbus-daemon", "--session", "--nofork", "--address=unix:path=" + system]),
            env=self.user_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True))
        wait_for(lambda: os.path.exists(system), 10, "the session's system bus did not start")
        self.system_bus = "unix:path=" + system
        env = self.user_env(XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="wayland",
                            DBUS_SYSTEM_BUS_ADDRESS=self.system_bus, DISPLAY=self.host.display,
                            MUTTER_DEBUG_DUMMY_MODE_SPECS="1280x800")
        shell = ["dbus-run-session", "--", "sh", "-c",
                 'echo "$DBUS_SESSION_BUS_ADDRESS" > "$XDG_RUNTIME_DIR/bus-address.tmp" &&'
                 ' mv "$XDG_RUNTIME_DIR/bus-address.tmp" "$XDG_RUNTIME_DIR/bus-address" && exec "$@"', "sh",
                 "gnome-shell", "--nested", "--wayland", "--unsafe-mode"]
        # gnome-shell takes a /run/systemd for a systemd session, which this
        # one is not: the shell runs where it is hidden, in a mount namespace
        # of its own. Its mounts stay there: private, or in a chroot (where /
        # is no mount point and cannot be made private) as private as the
        # chroot's own.
        private = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                                 stderr=subprocess.DEVNULL).returncode == 0
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private" if private else "unchanged", "sh", "-c",
             '[ ! -d /run/systemd ] || mount -t tmpfs tmpfs /run/systemd && exec "$@"', "sh", *as_user(shell)],
            env=env, stdout=self.log, stderr=subprocess.STDOUT, cwd=self.runtime, start_new_session=True)
        address = os.path.join(self.runtime, "bus-address")

        def ready():
            if self.proc.poll() is not None:
                raise Unavailable("gnome-shell ended at start: " + self.log_tail())
            return os.path.exists(address) and os.path.exists(os.path.join(self.runtime, self.socket))
        wait_for(ready, 40, lambda: "gnome-shell did not start: " + self.log_tail())
        with open(address) as f:
            self.bus = f.read().strip()
        wait_for(lambda: self.eval("global.display !== null") is True, 20,
                 lambda: "gnome-shell does not answer Eval: " + self.log_tail())
        self.display = self.eval("imports.gi.GLib.getenv('DISPLAY')")
        self.xauthority = self.eval("imports.gi.GLib.getenv('XAUTHORITY')") or ""
        if not self.display or self.display == self.host.display:
            raise Unavailable("gnome-shell runs no XWayland: " + self.log_tail())
        # root's clients (xdotool, xprop) may use its X side too.
        wait_for(lambda: self.user_run(["xhost", "+si:localuser:root"], check=False).returncode == 0, 20,
                 "the XWayland of gnome-shell does not let root in")
        # The portal runs, as it does in a desktop session from the login on
        # (started for the program's first call, it may take longer to come
        # up than the program waits for it).
        wait_for(lambda: self.user_run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
             "/org/freedesktop/portal/desktop", "--method", "org.freedesktop.DBus.Properties.Get",
             "org.freedesktop.portal.GlobalShortcuts", "version"], check=False, timeout=30).returncode == 0,
            40, lambda: "the portal offers no shortcuts: " + self.log_tail())
        # The shell starts in its overview, where keys go to the search.
        self.eval("Main.overview.hide(); true")
        self.focus_host_window()

    def session_env(self, **extra):
        """The environment of a program the session's user starts."""
        env = self.user_env(XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="wayland",
                            DBUS_SESSION_BUS_ADDRESS=self.bus, DBUS_SYSTEM_BUS_ADDRESS=self.system_bus,
                            WAYLAND_DISPLAY=self.socket, DISPLAY=self.display or "",
                            XAUTHORITY=self.xauthority or "")
        env.update(extra)
        return env

    def user_run(self, args, input=None, timeout=20, check=True):
        return subprocess.run(as_user(args), input=input, capture_output=True, timeout=timeout,
                              env=self.session_env(), check=check)

    def eval(self, script):
        """What a script run inside gnome-shell returns (as JSON), or None
        when it fails."""
        done = self.user_run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                              "/org/gnome/Shell", "--method", "org.gnome.Shell.Eval", script], check=False)
        out = done.stdout.decode().strip()
        # (true, '"result"')
        if done.returncode != 0 or not out.startswith("(true, "):
            return None
        text = out[len("(true, "):-1].strip()
        if text.startswith("'") and text.endswith("'"):
            text = text[1:-1].replace("\\'", "'").replace("\\\\", "\\")
        try:
            return json.loads(text) if text else None
        except ValueError:
            return None

    def windows(self):
        """The shell's windows: [wm class, title, focused] each."""
        found = self.eval("global.get_window_actors().map(a => a.meta_window)"
                          ".map(w => [w.get_wm_class(), w.get_title(), w.has_focus()])")
        return found or []

    def activate(self, wm_class, timeout=10):
        """Gives the first window of that class the focus; whether it has it
        within the time (the shell hands it over in a moment)."""
        try:
            return harness.wait_until(lambda: self.activate_once(wm_class), timeout, step=0.2)
        except TimeoutError:
            return False

    def activate_once(self, wm_class):
        return self.eval("let w = global.get_window_actors().map(a => a.meta_window)"
                         ".find(w => w.get_wm_class() == %s); if (w) w.activate(global.get_current_time());"
                         " !!w && w.has_focus()" % json.dumps(wm_class))

    def log_tail(self, size=1500):
        try:
            with open(self.log_path, "rb") as f:
                return f.read()[-size:].decode(errors="replace")
        except OSError:
            return ""
