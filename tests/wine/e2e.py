"""End-to-end tests of morunata.exe under Wine on a private Xvfb, against
real peers: xclip copies and pastes through Wine's X11 clipboard bridge,
xdotool presses keys in the Wine window, copyq reads every offer, and
chain_probe.exe is a clipboard viewer, a hot key holder, a Windows-side
copier and paster and a list inspector in the same Wine session.

    python3 e2e.py CASE      (WINEPREFIX names a booted prefix)
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_harness import (CTRL, TITLE, VK_F2, CopyQ, Probe, Program, Session, click, copy_and_wait,  # noqa: E402
                          japanese_locale,
                          expect, ini_sections, ini_value, paste_after_offer, wait_for, windows_any,
                          windows_named, windows_paste)


# ---------------------------------------------------------------- cases

def record_play_restart(s):
    p = Program(s)
    p.key("ctrl+Insert")  # RECORD
    for text in (b"alpha", b"beta", b"gamma"):
        copy_and_wait(s, text)
    p.key("alt+BackSpace")  # PLAY
    got = [paste_after_offer(s), windows_paste(s), paste_after_offer(s), windows_paste(s)]
    expect(got, [b"alpha\n", b"beta\r\n", b"gamma\n", b"alpha\r\n"], "pastes while playing")
    p.key("Escape")
    assert p.exited(), "Escape did not end the program"
    expect(s.read("youcantrashme.dat"), b"alpha\r\nbeta\r\ngamma\r\n", "history file")
    ini = s.read("Restore.ini").decode()
    expect(ini_sections(ini), [
        ("MainForm", ["MainForm_Top", "MainForm_Left", "MainForm_Width", "MainForm_Height"]),
        ("Application", ["mnuCRLF"]),
        ("ConfForm", ["ConfForm_Top", "ConfForm_Left", "ConfForm_Width", "ConfForm_Height",
                      "hkRecord", "chkRecord", "hkPlay", "chkPlay", "hkStop", "chkStop"]),
    ], "settings file layout")
    expect([ini_value(ini, "MainForm", k) for k in ("MainForm_Left", "MainForm_Top", "MainForm_Width",
                                                      "MainForm_Height")], ["419", "225", "208", "200"],
           "designed bounds")
    expect(ini_value(ini, "Application", "mnuCRLF"), "1", "WITH CRLF")
    expect(ini_value(ini, "ConfForm", "hkRecord"), "Ctrl+F1", "record hot key")
    expect(ini_value(ini, "ConfForm", "chkRecord"), "0", "record row")

    # The next start takes the stored bounds and option, and the list.
    ini = ini.replace("MainForm_Left=419", "MainForm_Left=120").replace("MainForm_Top=225", "MainForm_Top=80")
    ini = ini.replace("mnuCRLF=1", "mnuCRLF=0")
    s.write("Restore.ini", ini.encode())
    p = Program(s)
    g = p.geometry()
    assert 100 <= int(g["X"]) <= 130 and 60 <= int(g["Y"]) <= 130, g
    p.key("alt+BackSpace")
    expect(paste_after_offer(s), b"alpha", "first paste after a restart, without CR LF")
    expect(paste_after_offer(s), b"beta", "second paste")
    p.key("Escape")
    assert p.exited()
    expect(ini_value(s.read("Restore.ini").decode(), "Application", "mnuCRLF"), "0", "WITH CRLF kept off")


def neighbour_dies(s):
    """Another program on the clipboard that dies (a second morunata in
    another folder, a viewer of the old chain) cannot make us deaf."""
    p = Program(s)
    p.key("ctrl+Insert")
    copy_and_wait(s, b"one")
    other = Program(s, "other")
    viewer = Probe(s, "viewer")
    copy_and_wait(s, b"two")
    other.kill()
    viewer.proc.kill()
    viewer.proc.wait()
    copy_and_wait(s, b"three")
    wait_for(lambda: windows_named(s.x) == [p.window], 20, "the killed program's window to go")
    # WORKAROUND: Wine leaves the keyboard with the killed program's window
    # until another is clicked, as a user would.
    p.click(100, 100)
    p.key("Escape")
    assert p.exited()
    expect(s.read("youcantrashme.dat"), b"one\r\ntwo\r\nthree\r\n", "recorded before and after the others died")


UNICODE = "caf\u00e9 \u65e5\u672c \u2713 \U0001F600".encode("utf-8")


def unicode_round_trip(s):
    """Text outside any ANSI code page, copied in X11 and in a Windows
    program, is recorded, stored as UTF-8 and played back exactly."""
    p = Program(s)
    p.key("ctrl+Insert")
    copy_and_wait(s, UNICODE)  # xclip, UTF8_STRING
    copier = Probe(s, "copy-unicode", (UNICODE + b" win").hex())
    copier.proc.wait(20)
    time.sleep(0.5)
    p.key("alt+BackSpace")
    expect(paste_after_offer(s), UNICODE + b"\n", "X11 paste of the X11 copy")
    expect(windows_paste(s, "paste-unicode"), UNICODE + b" win\r\n", "Unicode paste of the Windows copy")
    p.key("Escape")
    assert p.exited()
    expect(s.read("youcantrashme.dat"), UNICODE + b"\r\n" + UNICODE + b" win\r\n", "history file, UTF-8")


def unicode_with_notepad(s):
    """Played into notepad, copied back out of it: the text stays whole."""
    s.write("youcantrashme.dat", UNICODE + b"\r\n")
    p = Program(s)
    notepad = subprocess.Popen(["wine", "notepad"], env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        editor = wait_for(lambda: (windows_named(s.x, ".* - Notepad") or [None])[0], 60, "notepad")
        time.sleep(1)  # notepad takes the focus once it is up
        # WORKAROUND: with no window manager, Wine moves the activation from
        # one of its windows to another on a click, not on a focus change.
        p.click(100, 100)
        p.key("alt+BackSpace")
        time.sleep(0.5)
        click(s, editor, 100, 100)
        p.key("ctrl+v", window=editor)
        probe = Probe(s, "notepad-text")
        probe.proc.wait(20)
        expect(bytes.fromhex(probe.lines()[1]) if len(probe.lines()) > 1 else None, UNICODE + b"\r\n",
               "notepad's text after the paste")
        p.click(100, 100)
        p.key("ctrl+Delete")   # STOP
        p.key("ctrl+Insert")   # RECORD
        click(s, editor, 100, 100)
        p.key("ctrl+a", "ctrl+c", window=editor)
        p.click(100, 100)
        time.sleep(0.5)
        p.key("Escape")
        assert p.exited()
        expect(s.read("youcantrashme.dat"), UNICODE + b"\r\n" + UNICODE + b"\r\n\r\n",
               "history: the entry, then notepad's copy of it (with its line end)")
    finally:
        notepad.kill()
        notepad.wait()


def folders_of_any_name(s):
    """Program folders whose names are not ASCII (one whose Shift-JIS bytes
    hold a '\\'), in a Japanese locale where there is one: the list loads,
    saves and ends, nothing is made beside the folders, and an error names
    the folder right."""
    japanese_locale(s)
    names = ["\u65e5\u672c\u8a9e\u30d5\u30a9\u30eb\u30c0", "\u8868\u793a\u30bd\u30d5\u30c8"]
    for name in names:
        os.makedirs(os.path.join(s.folder, name))
        with open(os.path.join(s.folder, name, "youcantrashme.dat"), "wb") as f:
            f.write(b"kept\r\n")
        p = Program(s, name)
        p.key("ctrl+Insert")
        copy_and_wait(s, name.encode("utf-8"))
        p.key("Escape")
        assert p.exited(), "Escape did not end the program in " + name
        expect(p.read("youcantrashme.dat"), b"kept\r\n" + name.encode("utf-8") + b"\r\n", "history in " + name)
        expect(sorted(os.listdir(p.folder)), ["Restore.ini", "morunata.exe", "youcantrashme.dat"], "files in " + name)
    # A folder in place of the history: the failed save's box names it whole.
    broken = "\u8868\u793a\u58ca\u308c"
    os.makedirs(os.path.join(s.folder, broken, "youcantrashme.dat"))
    p = Program(s, broken)
    p.key("Escape")
    wait_for(lambda: [w for w in windows_named(s.x) if w != p.window], 20, "the error box")
    probe = Probe(s, "box-text")
    probe.proc.wait(20)
    text = bytes.fromhex(probe.lines()[1]).decode("utf-8") if probe.lines()[0] == "text" else ""
    wanted = "Z:" + os.path.join(s.folder, broken, "youcantrashme.dat").replace("/", "\\")
    assert wanted in text, "the box says %r" % text
    s.x.run(["xdotool", "key", "Return"])
    p.kill()
    expect(sorted(n for n in os.listdir(s.folder) if not n.endswith(".log")), sorted(names + [broken]),
           "nothing made beside the folders")


def second_start(s):
    """A second start on the same folder raises the first window and ends;
    the first keeps recording alone."""
    p = Program(s)
    p.key("ctrl+Insert")
    copy_and_wait(s, b"one")
    second = Program(s, wait=False)
    assert second.exited(), "the second start did not end"
    expect(windows_named(s.x), [p.window], "windows after the second start")
    copy_and_wait(s, b"two")
    p.key("Escape")
    assert p.exited()
    expect(s.read("youcantrashme.dat"), b"one\r\ntwo\r\n", "history of the one program")


def take_split_and_words(s):
    """A block copied in X11, SPLIT by a later start's word, then played with
    TAKE set the same way: one cell per paste, then nothing; the list and
    the option are kept as they ended."""
    p = Program(s)
    p.key("ctrl+Insert")
    copy_and_wait(s, b"name")
    copy_and_wait(s, b"a1\tb1\tc1\na2\t\tc2\na3\tb3\tc3\n")
    p.key("ctrl+Delete")
    exe = os.path.join(s.folder, "morunata.exe")
    for words in (["last"], ["split"], ["take", "on"], ["once"]):
        done = subprocess.run(["wine", exe, *words], env=s.env, cwd=s.folder, timeout=60,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        expect(done.returncode, 0, "morunata.exe " + " ".join(words))
    expect(windows_named(s.x), [p.window], "windows after the words")
    p.key("alt+c", "w")  # WITH CRLF off
    p.key("alt+BackSpace")
    cells = [b"a1", b"b1", b"c1", b"a2", b"", b"c2", b"a3", b"b3", b"c3"]
    expect([windows_paste(s) for _ in cells], cells, "a cell per paste")
    # ONCE: play ended after the last row, with "name" still on the list.
    time.sleep(0.5)
    expect(windows_paste(s), None, "a paste after the end")
    p.key("Escape")
    assert p.exited()
    expect(s.read("youcantrashme.dat"), b"name\r\n", "what TAKE left")
    ini = s.read("Restore.ini").decode()
    expect([ini_value(ini, "Application", k) for k in ("mnuTake", "mnuOnce", "mnuReverse")], ["1", "1", None],
           "the options kept")

    # With no program running, the words start one and apply there.
    first = subprocess.Popen(["wine", exe, "once", "off"], env=s.env, cwd=s.folder,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = wait_for(lambda: (windows_named(s.x) or [None])[0], 30, "the main window")
    p.key("Escape", window=window)
    expect(first.wait(20), 0, "the program started by a word")
    ini = s.read("Restore.ini").decode()
    expect([ini_value(ini, "Application", k) for k in ("mnuTake", "mnuOnce")], ["1", "0"], "ONCE turned off")


def play_with_copyq(s):
    """PLAY beside an X11 clipboard manager that reads every offer (Wine
    relays each of its reads as a render request, so copyq moves the list on
    by itself) and a Windows program that keeps the clipboard busy: the
    offers keep coming and a Windows program's pastes keep being served."""
    s.write("youcantrashme.dat", b"a\r\nb\r\nc\r\n")
    copyq = CopyQ(s.x)  # a server, settings and runtime folder of its own
    try:
        p = Program(s)
        viewer = Probe(s, "viewer")  # hears of every new offer
        busy = Probe(s, "busy")
        p.key("alt+BackSpace")
        for _ in range(6):
            offers = viewer.lines().count("draw")
            pasted = windows_paste(s)
            assert pasted in (b"a\r\n", b"b\r\n", b"c\r\n"), pasted
            # Each paste is followed by a new offer, whatever copyq does.
            wait_for(lambda: viewer.lines().count("draw") > offers, 5, "an offer after the paste")
        busy.stop()
        viewer.stop()
        p.key("Escape")
        assert p.exited()
    finally:
        copyq.stop()


def list_text_from_another_program(s):
    """An inspection tool asking the list for a huge row's text gets no
    answer, and the program lives on."""
    s.write("youcantrashme.dat", b"short\r\n" + b"x" * 20000 + b"\r\n")
    p = Program(s)
    for index in ("0", "1"):
        probe = Probe(s, "lbtext", index)
        probe.proc.wait(20)
        expect(probe.lines(), ["len", "-1", "text", "-1"], "LB_GETTEXTLEN and LB_GETTEXT of row " + index)
    assert p.proc.poll() is None, "the program died"
    p.key("alt+BackSpace")
    expect(windows_paste(s), b"short\r\n", "a paste after the questions")
    p.key("Escape")
    assert p.exited()


def hot_keys(s):
    s.write("Restore.ini", b"[ConfForm]\r\nhkRecord=Ctrl+F1\r\nchkRecord=1\r\nhkPlay=Ctrl+F2\r\nchkPlay=1\r\n"
                           b"hkStop=Shift+Ctrl+F3\r\nchkStop=1\r\n")
    holder = Probe(s, "hotkey", str(CTRL), str(VK_F2))
    expect(holder.lines(), ["registered", "1"], "the probe holds Ctrl+F2")
    p = Program(s)
    p.key("ctrl+F1")  # the record hot key
    copy_and_wait(s, b"by hot key")
    p.key("shift+ctrl+F3")  # stop
    copy_and_wait(s, b"not recorded")
    p.key("Escape")
    assert p.exited()
    holder.stop()
    expect(s.read("youcantrashme.dat"), b"by hot key\r\n", "recorded between the hot keys")
    ini = s.read("Restore.ini").decode()
    # The taken combination switched its row off, silently; the others stay on.
    expect([ini_value(ini, "ConfForm", k) for k in ("chkRecord", "chkPlay", "chkStop")], ["1", "0", "1"],
           "rows after start")
    expect(ini_value(ini, "ConfForm", "hkPlay"), "Ctrl+F2", "the refused row keeps its combination")


def malformed_settings(s):
    s.write("Restore.ini", b"garbage without a section\r\n[MainForm]\r\nMainForm_Left=12a\r\nMainForm_Top=yes\r\n"
                           b"MainForm_Width=\r\nMainForm_Height=0x100\r\nno equals sign\r\n"
                           b"[Application]\r\nmnuCRLF=maybe\r\n[ConfForm]\r\nhkRecord=Bogus+Key\r\nchkRecord=2\r\n"
                           b"hkPlay=F5\r\nchkPlay=1\r\n")
    p = Program(s)
    time.sleep(1)
    expect(len(windows_named(s.x)), 1, "windows titled " + TITLE + " (an error box would be a second)")
    g = p.geometry()
    assert 400 <= int(g["X"]) <= 440, g  # invalid left: the designed 419
    p.key("alt+BackSpace")
    expect(windows_paste(s), b"\r\n", "an empty list plays CR LF (the option's default)")
    p.key("Escape")
    assert p.exited()
    ini = s.read("Restore.ini").decode()
    expect(ini_value(ini, "MainForm", "MainForm_Left"), "419", "left rewritten")
    # 0x100 is a valid integer: the height was applied (the window may not go below its minimum).
    assert int(ini_value(ini, "MainForm", "MainForm_Height")) >= 200, ini
    expect(ini_value(ini, "Application", "mnuCRLF"), "1", "flag read as its default")
    expect([ini_value(ini, "ConfForm", k) for k in ("hkRecord", "chkRecord", "hkPlay", "chkPlay")],
           ["", "0", "F5", "0"], "rows without a usable combination switched off")


def unfit_bounds(s):
    """Stored bounds far off the screen and far too big come back on the
    screen (1280 x 800) and no bigger than it, and are saved so."""
    s.write("Restore.ini", b"[MainForm]\r\nMainForm_Top=-5000\r\nMainForm_Left=-5000\r\n"
                           b"MainForm_Width=2147483647\r\nMainForm_Height=100000\r\n")
    p = Program(s)
    g = {k: int(v) for k, v in p.geometry().items() if k in ("X", "Y", "WIDTH", "HEIGHT")}
    assert 0 <= g["X"] and 0 <= g["Y"] and g["WIDTH"] <= 1280 and g["HEIGHT"] <= 800, g
    p.key("Escape")
    assert p.exited()
    ini = s.read("Restore.ini").decode()
    assert 0 < int(ini_value(ini, "MainForm", "MainForm_Width")) <= 1280, ini
    assert -1280 < int(ini_value(ini, "MainForm", "MainForm_Left")) < 1280, ini

    # The settings dialog, a fixed one, comes back at its designed size (a
    # client area of 204 x 310 in its frame), neither a sliver nor a screen.
    for width, height in ((-5, 0), (100000, 100000)):
        s.write("Restore.ini", ("[ConfForm]\r\nConfForm_Top=0\r\nConfForm_Left=0\r\nConfForm_Width=%d\r\n"
                                "ConfForm_Height=%d\r\n" % (width, height)).encode())
        p = Program(s)
        p.key("Escape")
        assert p.exited()
        ini = s.read("Restore.ini").decode()
        size = [int(ini_value(ini, "ConfForm", k)) for k in ("ConfForm_Width", "ConfForm_Height")]
        print("ConfForm stored %dx%d saved as %s" % (width, height, size))
        assert 204 <= size[0] < 240 and 310 <= size[1] < 360, (width, height, ini)


def failed_save(s):
    s.write("youcantrashme.dat", b"keep\r\nthis\r\n")
    # A read-only history is not replaced: the save fails.
    os.chmod(s.path("youcantrashme.dat"), 0o444)
    p = Program(s)
    p.key("ctrl+Insert")
    copy_and_wait(s, b"new")
    p.key("Escape")
    boxes = wait_for(lambda: [w for w in windows_named(s.x) if w != p.window], 10, "the error box")
    assert p.proc.poll() is None, "the window must stay open after a failed close"
    expect(s.read("youcantrashme.dat"), b"keep\r\nthis\r\n", "history after the failed save")
    assert not os.path.exists(s.path("Restore.ini")), "settings are saved only after the history"
    expect(sorted(os.listdir(s.folder)), ["morunata.exe", "youcantrashme.dat"], "no temporary file left")
    p.key("Return", window=boxes[0])
    wait_for(lambda: windows_named(s.x) == [p.window], 10, "the error box to close")
    os.chmod(s.path("youcantrashme.dat"), 0o644)
    p.key("Escape")
    assert p.exited(), "the second close should succeed"
    expect(s.read("youcantrashme.dat"), b"keep\r\nthis\r\nnew\r\n", "history after the second close")


def way_out(s):
    """A history that cannot be written keeps the window at the first close,
    with a box that says the next one leaves without it; the second close
    leaves, and the settings are saved."""
    def folder(path):
        os.mkdir(path)

    def read_only(path):
        with open(path, "wb") as f:
            f.write(b"kept\r\n")
        os.chmod(path, 0o444)
    history = s.path("youcantrashme.dat")
    for name, make in (("a folder", folder), ("a read-only file", read_only)):
        make(history)
        p = Program(s)
        p.key("ctrl+Insert")
        copy_and_wait(s, b"not saved")
        # The flush that follows the copy fails first, and says so.
        flushed = wait_for(lambda: [w for w in windows_named(s.x) if w != p.window], 10, "the failed flush's box")
        p.key("Return", window=flushed[0])
        wait_for(lambda: windows_named(s.x) == [p.window], 10, "the failed flush's box to close")
        p.key("Escape")
        boxes = wait_for(lambda: [w for w in windows_named(s.x) if w != p.window], 10, "the error box")
        assert p.proc.poll() is None, name + ": the first close must keep the window"
        p.key("Return", window=boxes[0])
        wait_for(lambda: windows_named(s.x) == [p.window], 10, "the error box to close")
        p.key("Escape")
        assert p.exited(), name + ": the second close must leave"
        assert os.path.isdir(history) if name == "a folder" else s.read("youcantrashme.dat") == b"kept\r\n", name
        assert ini_value(s.read("Restore.ini").decode(), "Application", "mnuCRLF") == "1", name
        if os.path.isdir(history):
            os.rmdir(history)
        else:
            os.chmod(history, 0o644)
            os.remove(history)
        os.remove(s.path("Restore.ini"))


def leftover_temporaries(s):
    """The temporary files of saves a kill cut off go at the next start,
    by the save's own names; look-alikes and a folder of such a name stay."""
    ours = ["youcantrashme.dat.1234-0123456789abcdef.tmp", "Restore.ini.77-fedcba9876543210.tmp"]
    for name in ours:
        s.write(name, b"a full copy\r\n" * 1000)
    s.write("youcantrashme.dat", b"kept\r\n")
    for name in ("youcantrashme.dat.1234-0123456789abcde.tmp", "youcantrashme.dat.-0123456789abcdef.tmp",
                 "youcantrashme.dat.12x4-0123456789abcdef.tmp", "youcantrashme.dat.1234-0123456789ABCDEF.tmp",
                 "youcantrashme.dat.tmp", "youcantrashme.dat.1234-0123456789abcdef.tmp.keep"):
        s.write(name, b"someone else's")
    os.mkdir(s.path("youcantrashme.dat.99-0123456789abcdef.tmp"))
    survivors = sorted((set(os.listdir(s.folder)) - set(ours)) | {"morunata.exe"})
    p = Program(s)
    expect(sorted(os.listdir(s.folder)), survivors, "the folder once the program is up")
    p.key("Escape")
    assert p.exited()
    expect(s.read("youcantrashme.dat"), b"kept\r\n", "history")


def dialogs(s):
    """CONF and INFO open and close from the keyboard; CANCEL restores, APPLY applies,
    and the hot key box adds Ctrl to a key typed alone."""
    p = Program(s)
    p.key("shift+F1")  # CONF
    conf = wait_for(lambda: [w for w in windows_named(s.x) if w != p.window], 10, "the settings dialog")[0]
    p.key("space", window=conf)  # the focus starts on chkRecord: switch the record row on
    p.key("Escape", window=conf)  # CANCEL: the row goes back to off
    wait_for(lambda: windows_named(s.x) == [p.window], 10, "the dialog to close")
    p.key("shift+F1")
    conf = wait_for(lambda: [w for w in windows_named(s.x) if w != p.window], 10, "the settings dialog")[0]
    p.key("space", window=conf)
    p.key("Tab", "F5", window=conf)  # a key without modifier becomes Ctrl+F5 in the hot key box
    p.key("Return", window=conf)  # APPLY
    wait_for(lambda: windows_named(s.x) == [p.window], 10, "the dialog to close")
    p.key("ctrl+F5")  # now a working hot key
    copy_and_wait(s, b"after apply")
    p.key("shift+F2")  # INFO
    info = wait_for(lambda: [w for w in windows_named(s.x) if w != p.window], 10, "the about box")[0]
    p.key("Escape", window=info)
    wait_for(lambda: windows_named(s.x) == [p.window], 10, "the about box to close")
    p.key("Escape")
    assert p.exited()
    expect(s.read("youcantrashme.dat"), b"after apply\r\n", "recorded through the applied hot key")
    ini = s.read("Restore.ini").decode()
    expect([ini_value(ini, "ConfForm", k) for k in ("chkRecord", "hkRecord")], ["1", "Ctrl+F5"], "applied row saved")


def keys_in_list(s):
    """Selection keys, Backspace's empty type-ahead, Delete, and Ctrl+Del that stops without deleting."""
    p = Program(s)
    p.key("ctrl+Insert")
    for text in (b"a", b"b", b"c"):
        copy_and_wait(s, text)
    p.key("Down", "Down")       # the third row
    p.key("BackSpace")          # an empty search text: back to the first row
    p.key("Down")               # the second row
    p.key("Delete")             # deletes "b", selects the first row
    p.key("ctrl+Delete")        # STOP: the shortcut, not a deletion
    copy_and_wait(s, b"not recorded")
    p.key("alt+BackSpace")
    expect([windows_paste(s), windows_paste(s), windows_paste(s)], [b"a\r\n", b"c\r\n", b"a\r\n"],
           "pastes after the edits")
    p.key("Escape")
    assert p.exited()
    expect(s.read("youcantrashme.dat"), b"a\r\nc\r\n", "history after the edits")


def session_end(s):
    """Log-off without a close still keeps the list and the settings."""
    p = Program(s)
    p.key("ctrl+Insert")
    copy_and_wait(s, b"kept at log-off")
    p.key("alt+BackSpace")  # WITH CRLF toggled off below, to see the option saved
    p.key("alt+c", "w")     # CLIP, WITH CRLF
    subprocess.run(["wineboot", "--end-session", "--force"], env=s.env, timeout=60, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.kill()
    expect(s.read("youcantrashme.dat"), b"kept at log-off\r\n", "history written at session end")
    expect(ini_value(s.read("Restore.ini").decode(), "Application", "mnuCRLF"), "0", "option written at session end")


def killed_after_a_copy(s):
    """A kill 300 ms after a copy loses nothing: what was recorded is in the
    history file by then, without a close."""
    p = Program(s)
    p.key("ctrl+Insert")
    copy_and_wait(s, b"first")
    copy_and_wait(s, b"last")
    time.sleep(0.3)
    p.kill()
    expect(s.read("youcantrashme.dat"), b"first\r\nlast\r\n", "history after the kill")


def file_dialogs(s):
    """SAVE and OPEN through the system's file dialogs, typed into as a user would."""
    s.write("other.txt", b"from\r\nanother file\r\n")
    p = Program(s)
    p.key("ctrl+Insert")
    copy_and_wait(s, b"saved entry")
    wine_folder = "Z:" + s.folder.replace("/", "\\") + "\\"

    def dialog_answer(path):
        wait_for(lambda: [w for w in windows_any(s.x) if w != p.window], 20, "a file dialog")
        time.sleep(0.5)
        s.x.run(["xdotool", "key", "ctrl+a"])
        s.x.run(["xdotool", "type", "--delay", "20", path])
        s.x.run(["xdotool", "key", "Return"])

    p.key("ctrl+s")
    dialog_answer(wine_folder + "saved.txt")
    # Asked before creating a new file: yes is the default answer.
    time.sleep(1)
    if not os.path.exists(s.path("saved.txt")):
        s.x.run(["xdotool", "key", "Return"])
    wait_for(lambda: os.path.exists(s.path("saved.txt")), 10, "the saved file")
    expect(s.read("saved.txt"), b"saved entry\r\n", "file written by SAVE")

    p.key("ctrl+o")
    dialog_answer(wine_folder + "other.txt")
    wait_for(lambda: windows_any(s.x) == [p.window], 20, "the open dialog to close")
    p.key("alt+BackSpace")
    expect([windows_paste(s), windows_paste(s)], [b"from\r\n", b"another file\r\n"], "the opened file replaced the list")
    p.key("Escape")
    assert p.exited()
    expect(s.read("youcantrashme.dat"), b"from\r\nanother file\r\n", "history after OPEN")


def record_after_play(s):
    """RECORD while our offer still stands: pastes get nothing and nothing is recorded, no cycle."""
    s.write("youcantrashme.dat", b"only\r\n")
    p = Program(s)
    p.key("alt+BackSpace")
    expect(windows_paste(s), b"only\r\n", "paste while playing")
    p.key("ctrl+Insert")
    expect(windows_paste(s), None, "paste while recording, from our standing offer")
    time.sleep(1.5)  # a render-record cycle would fill the list with empty entries meanwhile
    copy_and_wait(s, b"new")
    p.key("Escape")
    assert p.exited()
    expect(s.read("youcantrashme.dat"), b"only\r\nnew\r\n", "history")


def utf16_history(s):
    """A history that Windows Notepad saved as "Unicode" (UTF-16 LE with its
    mark) or "Unicode big endian" is read as its text, and the next save
    writes it in the list's own format."""
    text = "caf\u00e9\r\n\u30e2\u30eb\u30ca\u30bf\r\n\U0001F600\r\n"
    for encoded in (b"\xff\xfe" + text.encode("utf-16-le"), b"\xfe\xff" + text.encode("utf-16-be")):
        s.write("youcantrashme.dat", encoded)
        p = Program(s)
        p.key("ctrl+Insert")  # RECORD
        copy_and_wait(s, b"new")
        no_box(s, p, "after the start")
        p.key("Escape")
        assert p.exited()
        expect(s.read("youcantrashme.dat"), text.encode("utf-8") + b"new\r\n", "history after the save")


def status_text(s):
    probe = Probe(s, "status-text")
    probe.proc.wait(20)
    words = probe.lines()
    return bytes.fromhex("".join(words[1:2])).decode() if words[:1] == ["text"] else None


def no_box(s, p, what):
    expect(windows_named(s.x), [p.window], "windows " + what + " (no error box)")


def copies_under_a_held_clipboard(s):
    """A clipboard tool that keeps the clipboard open 3 s, then 10 s, after
    each copy delays the copies (longer than the 2 s that were once tried)
    but loses none, and keeps their order."""
    p = Program(s)
    p.key("ctrl+Insert")  # RECORD
    for text, hold in ((b"one", 3000), (b"two", 3000), (b"three", 10000)):
        copier = Probe(s, "copy-and-hold", text.hex(), str(hold))
        wait_for(lambda: "free" in copier.lines(), hold / 1000 + 20, "the copier to let go")
        copier.proc.wait(20)
    time.sleep(0.5)
    no_box(s, p, "after the held copies")
    p.key("Escape")
    assert p.exited()
    expect(s.read("youcantrashme.dat"), b"one\r\ntwo\r\nthree\r\n", "history")


def play_under_a_held_clipboard(s):
    """A paste that keeps the clipboard open 3 s (as our own tool does) or
    for as long as notepad takes to insert a long line: the status line says
    PLAY waits, PLAY comes back by itself, and the next paste gets the next
    entry."""
    # Wine's notepad takes time that grows with the square of a line's
    # length: about 5 s for these 64 KiB (and some 20 minutes for 1 MiB).
    big = b"0123456789abcdef" * 4096
    s.write("youcantrashme.dat", b"first\r\nsecond\r\n" + big + b"\r\nlast\r\n")
    p = Program(s)
    p.key("alt+BackSpace")  # PLAY
    expect(status_text(s), "NOW PLAYING...", "status while playing")
    holder = Probe(s, "paste-and-hold", "3000")
    expect(holder.lines()[:2], ["text", b"first\r\n".hex()], "the held paste")
    wait_for(lambda: status_text(s) == "NOW WAITING...", 3, "the status to say PLAY waits")
    wait_for(lambda: "free" in holder.lines(), 20, "the holder to let go")
    wait_for(lambda: status_text(s) == "NOW PLAYING...", 5, "the status to say PLAY plays again")
    expect(windows_paste(s), b"second\r\n", "the paste after the held one")
    no_box(s, p, "after the held paste")

    notepad = subprocess.Popen(["wine", "notepad"], env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        editor = wait_for(lambda: (windows_named(s.x, ".* - Notepad") or [None])[0], 60, "notepad")
        time.sleep(1)  # notepad takes the focus once it is up
        click(s, editor, 100, 100)
        started = time.monotonic()
        p.key("ctrl+v", window=editor)
        seen = set()
        wait_for(lambda: seen.add(status_text(s)) or "NOW WAITING..." in seen, 20, "the status to say PLAY waits")
        wait_for(lambda: status_text(s) == "NOW PLAYING...", 60, "PLAY to come back after notepad's paste")
        print("notepad's paste held the clipboard about %.1f s" % (time.monotonic() - started))
        probe = Probe(s, "notepad-text")
        probe.proc.wait(20)
        expect(bytes.fromhex(probe.lines()[1]) if len(probe.lines()) > 1 else None, big + b"\r\n",
               "notepad's text after the paste")
        expect(windows_paste(s), b"last\r\n", "the paste after notepad's")
        no_box(s, p, "after notepad's paste")
    finally:
        notepad.kill()
        notepad.wait()
    # WORKAROUND: Wine leaves the keyboard with the killed program's window
    # until another is clicked, as a user would.
    p.click(100, 100)
    p.key("Escape")
    assert p.exited()


CASES = {f.__name__: f for f in (record_play_restart, neighbour_dies, hot_keys, malformed_settings, failed_save,
                                 way_out, dialogs, keys_in_list, session_end, file_dialogs, record_after_play,
                                 unfit_bounds, unicode_round_trip, unicode_with_notepad, folders_of_any_name,
                                 second_start, take_split_and_words, play_with_copyq, list_text_from_another_program,
                                 leftover_temporaries, copies_under_a_held_clipboard, play_under_a_held_clipboard,
                                 utf16_history, killed_after_a_copy)}

if __name__ == "__main__":
    session = Session()
    try:
        CASES[sys.argv[1]](session)
        print("ok", sys.argv[1])
    except BaseException:
        # What the screen showed when the case failed, for the log reader.
        shot = os.path.join(tempfile.gettempdir(), "morunata-wine-%s.png" % sys.argv[1])
        session.x.run(["import", "-window", "root", shot], check=False, timeout=30)
        print("screen at failure:", shot)
        raise
    finally:
        session.close()
