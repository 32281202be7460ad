"""Private folders for a test's programs, and the files the program keeps in
its program folder: the history (youcantrashme.dat) and the settings
(Restore.ini)."""

import os
import shutil
import subprocess
import tempfile

HISTORY = "youcantrashme.dat"
SETTINGS = "Restore.ini"

# What a test inherits from the session of the user who runs it and must not
# reach: their bus, their display and their folders (the XDG ones default to
# the test's own home once these are gone).
USER_SESSION = ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
                "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "HOME")


class Home:
    """A folder of the test's own with a home and a runtime folder in it
    (both mode 700), and an environment that has these and nothing of the
    user's session."""

    def __init__(self, prefix="morunata-session-"):
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.home = os.path.join(self.dir, "home")
        self.runtime = os.path.join(self.dir, "run")
        os.mkdir(self.runtime, 0o700)
        os.mkdir(self.home, 0o700)
        self.env = {k: v for k, v in os.environ.items() if k not in USER_SESSION}
        self.env.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.home)

    def remove(self):
        remove_session_folder(self.dir)


def program_folder(test, uid=None):
    """A program folder for one test case, removed after it; owned by uid
    where given (a program run as that user must write in it)."""
    folder = tempfile.mkdtemp(prefix="morunata-home-")
    if uid is not None:
        os.chown(folder, uid, uid)
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


def remove_session_folder(path):
    """Removes a session's folder. The session's services may have mounted
    file systems in it (the document portal mounts one at run/doc), which
    outlive their process: each is unmounted first, lazily, so that nothing
    of a test stays in the machine's mount table."""
    path = os.path.realpath(path)
    with open("/proc/self/mountinfo") as f:
        points = [line.split()[4] for line in f]
    for point in reversed(points):
        if point == path or point.startswith(path + "/"):
            for unmount in (["fusermount3", "-uz", point], ["fusermount", "-uz", point], ["umount", "-l", point]):
                if shutil.which(unmount[0]) and subprocess.run(unmount, stderr=subprocess.DEVNULL).returncode == 0:
                    break
    shutil.rmtree(path, ignore_errors=True)


def history_file(folder) -> bytes:
    """The history file in the program folder, empty while it is missing."""
    try:
        with open(os.path.join(folder, HISTORY), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def entries(data: bytes):
    """The entries of a history file's bytes (every entry is followed by
    CR LF)."""
    return data.split(b"\r\n")[:-1] if data else []


def history(folder):
    """The entries of the history file in the program folder, which must be
    there."""
    with open(os.path.join(folder, HISTORY), "rb") as f:
        return entries(f.read())


def ini_sections(text, strict=False):
    """[(section, [(key, value), ...]), ...] of a settings file's text, in
    file order, as the program reads it: comments and lines that are no
    key=value of a section are passed over. strict: such a line, or a
    section or key given twice, is an error instead, for a file that the
    program wrote itself."""
    sections = []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line or line[0] in "#;":
            continue
        if line.startswith("[") and line.endswith("]"):
            if strict and line[1:-1] in (name for name, _ in sections):
                raise ValueError("line %d: section %s again" % (number, line))
            sections.append((line[1:-1], []))
        elif "=" in line and sections:
            key, value = (part.strip() for part in line.split("=", 1))
            if strict and key in (k for k, _ in sections[-1][1]):
                raise ValueError("line %d: key %s again in [%s]" % (number, key, sections[-1][0]))
            sections[-1][1].append((key, value))
        elif strict:
            raise ValueError("line %d is no setting: %r" % (number, line))
    return sections


def ini_value(text, section, key):
    """The first value of key in section of a settings file's text, None
    where it has none."""
    found = (v for name, values in ini_sections(text) if name == section for k, v in values if k == key)
    return next(found, None)

