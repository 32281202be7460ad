"""Screenshots of morunata.exe's three windows under Wine, for a person to
look at: the main window with a few clips while playing, the settings
dialog, the about box. Not a test.

    WINEPREFIX=<a prefix of its own> python3 screenshots.py OUTDIR

Wine is told to draw the window frames itself (there is no window manager
on the private X server), so captions and frame buttons show.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_harness as e2e  # noqa: E402


def shoot(s, name, out):
    time.sleep(0.8)
    path = os.path.join(out, name + ".png")
    s.x.run(["import", "-window", "root", "-crop", "640x480+200+100", "+repage", path], timeout=30)
    print(path)


def main(out):
    os.makedirs(out, exist_ok=True)
    s = e2e.Session()
    # A Japanese session (ANSI code page 932) when the system has the locale.
    if "ja_JP.utf8" in subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout:
        s.env["LANG"] = "ja_JP.UTF-8"
    try:
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
                       env=s.env, check=True, capture_output=True)
        p = e2e.Program(s)
        p.key("ctrl+Insert")
        for text in ("abc", "モルナタ", "line one\r\nline two", "x" * 300):
            e2e.copy_and_wait(s, text.encode("utf-8"))
        p.key("alt+BackSpace")
        e2e.paste_after_offer(s)
        shoot(s, "main-window", out)
        g = p.geometry()  # the frame's corner; PLAY's button lies 75, 59 inside it
        s.x.run(["xdotool", "mousemove", str(int(g["X"]) + 75), str(int(g["Y"]) + 59)])
        time.sleep(1.5)
        shoot(s, "tool-tip", out)
        s.x.run(["xdotool", "mousemove", "0", "0"])
        p.key("alt+c")
        shoot(s, "clip-menu", out)
        p.key("Escape", "Escape")
        p.key("shift+F1")
        conf = e2e.wait_for(lambda: [w for w in e2e.windows_named(s.x) if w != p.window], 10, "CONF")[0]
        shoot(s, "settings-dialog", out)
        p.key("Escape", window=conf)
        e2e.wait_for(lambda: e2e.windows_named(s.x) == [p.window], 10, "CONF to close")
        p.key("shift+F2")
        info = e2e.wait_for(lambda: [w for w in e2e.windows_named(s.x) if w != p.window], 10, "INFO")[0]
        shoot(s, "about-box", out)
        p.key("Escape", window=info)
        p.key("Escape")
        p.exited()
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1])
