"""`morunata.exe autostart [on|off]` under Wine: the user's Run entry as
Wine's own `reg` sees it, written, reported and removed; bad words change
nothing; a plain start of the program switches nothing on.

    python3 autostart.py      (WINEPREFIX names a booted prefix)
"""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_harness import WINDIR, Program, Session, expect  # noqa: E402

RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"


def wine(s, *args, cwd=None):
    return subprocess.run(["wine", *args], env=s.env, cwd=cwd, capture_output=True, timeout=60)


def reg_query(s):
    """The REG_SZ line of the value "morunata", or None when there is none."""
    done = wine(s, "reg", "query", RUN_KEY, "/v", "morunata")
    if done.returncode != 0:
        return None
    return [line.strip() for line in done.stdout.decode(errors="replace").splitlines() if "REG_SZ" in line][0]


def reg_value(s):
    """The value exactly as stored, through `reg export` (UTF-16, so the
    console's code page loses nothing)."""
    out = os.path.join(s.folder, "run.reg")
    expect(wine(s, "reg", "export", RUN_KEY, out, "/y").returncode, 0, "reg export")
    with open(out, "rb") as f:
        text = f.read().decode("utf-16")
    for line in text.splitlines():
        if line.startswith('"morunata"='):
            # "morunata"="\"Z:\\path\\morunata.exe\""
            return line.split("=", 1)[1][1:-1].replace('\\"', '"').replace("\\\\", "\\")
    return None


def main():
    s = Session()
    try:
        # A plain start and close of the program leaves autostart off.
        p = Program(s)
        p.key("Escape")
        assert p.exited(), "Escape did not end the program"
        expect(reg_query(s), None, "Run entry after a plain start")

        # A copy in a folder whose name has a space and Japanese in it.
        folder = os.path.join(s.folder, "ツール 置き場")
        os.makedirs(folder)
        exe = os.path.join(folder, "morunata.exe")
        shutil.copy(os.path.join(WINDIR, "morunata.exe"), exe)
        win_path = subprocess.run(["winepath", "-w", exe], env=s.env, capture_output=True,
                                  check=True).stdout.decode().strip()
        quoted = '"%s"' % win_path

        def autostart(*words):
            done = wine(s, exe, "autostart", *words, cwd=folder)
            return done.returncode, done.stdout.decode(), done.stderr.decode()

        expect(autostart(), (0, "autostart: off\r\n", ""), "report before any change")

        expect(autostart("on"), (0, "autostart: on (%s)\r\n" % quoted, ""), "autostart on")
        line = reg_query(s)
        assert line is not None and line.split(None, 2)[:2] == ["morunata", "REG_SZ"], line
        expect(reg_value(s), quoted, "the Run value: the quoted exe path")
        expect(autostart(), (0, "autostart: on (%s)\r\n" % quoted, ""), "report when on")

        for words in (("maybe",), ("on", "off"), ("ON",)):
            code, out, err = autostart(*words)
            expect((code, out), (2, ""), "exit code and output of autostart %s" % " ".join(words))
            assert "Usage: morunata.exe autostart [on|off]" in err, err
        expect(reg_value(s), quoted, "the Run value after words not understood")

        expect(autostart("off"), (0, "autostart: off\r\n", ""), "autostart off")
        expect(reg_query(s), None, "Run entry after autostart off")
        expect(autostart("off"), (0, "autostart: off\r\n", ""), "autostart off when already off")
        print("ok autostart")
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
