"""Helpers for the end-to-end tests: a private Xvfb, the real program, and
the real clipboard peers (xclip, xsel, xdotool)."""

import os
import shutil
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAM = os.environ.get("MORUNATA_BIN", os.path.join(ROOT, "build", "morunata"))
TITLE = "モルナタ"


class XServer:
    """An Xvfb on a free display, chosen by the server itself (-displayfd)."""

    def __init__(self, size="1280x800x24"):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        self.env.pop("WAYLAND_DISPLAY", None)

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

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def copy(x, data: bytes, tool="xclip"):
    """Puts data on the CLIPBOARD from a separate process, as a user's copy."""
    if tool == "xclip":
        args = ["xclip", "-i", "-selection", "clipboard"]
    else:
        args = ["xsel", "--clipboard", "--input"]
    # The peer stays behind to serve the data; it must not hold our pipes.
    subprocess.run(args, input=data, env=x.env, timeout=10, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def paste(x, target="UTF8_STRING", timeout=10) -> bytes:
    """One paste, as another program makes it."""
    return x.run(["xclip", "-o", "-selection", "clipboard", "-t", target], timeout=timeout).stdout


class Program:
    """The real morunata on the given X server, with a folder of its own."""

    def __init__(self, x, home=None, args=()):
        self.x = x
        self.home = home or tempfile.mkdtemp(prefix="morunata-home-")
        self.env = dict(x.env, MORUNATA_HOME=self.home)
        self.proc = subprocess.Popen([PROGRAM, *args], env=self.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.window = wait_for_window(x, TITLE)

    def key(self, *keys):
        self.x.run(["xdotool", "windowactivate", "--sync", self.window, "key", "--clearmodifiers", *keys])

    def close(self, timeout=10):
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return self.proc.wait()

    def remove_home(self):
        shutil.rmtree(self.home, ignore_errors=True)


def wait_for_window(x, name, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = x.run(["xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"], check=False)
        ids = found.stdout.split()
        if ids:
            return ids[0].decode()
        time.sleep(0.05)
    raise TimeoutError("no window named " + name)
