"""The history and the settings under faults, with the real program on a real
X server: a crash or a lost X server, files that cannot be written (read-only
folder, a folder in place of the file, a full disk), signals while a save
fails or a box of the start is up, bytes the history cannot hold, failures
that keep coming back, a way out whatever stands in place of the history,
settings that no screen can show, and files that others could read."""

import hashlib
import os
import random
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Owner, XServer, copy, copy_recorded, wait_until  # noqa: E402
from homes import HISTORY, SETTINGS as RESTORE, entries  # noqa: E402
from test_persistence import AS_USER, NOBODY, Run, RunsTest, error_boxes, ini_sections, read, wait_until_found, windows  # noqa: E402

# Time for the program to read a copied text from its owner.
SETTLE = 0.3


class FaultTest(RunsTest):
    file_mode = 0o600

    @classmethod
    def setUpClass(cls):
        os.umask(0o022)  # the usual one, under which others could read new files
        super().setUpClass()

    def record(self, run, texts, x=None, home=None, saved=True):
        """RECORD and copies, each back once the program has recorded it: in
        the history file, or (saved=False, when the file cannot be written)
        once the box of the failed write is up."""
        run.record()
        for text in texts:
            if saved:
                # Recorded up to a NUL.
                copy_recorded(x or self.x, home or self.home, text, entry=text.split(b"\0")[0])
            else:
                copy(x or self.x, text)
                wait_until_found(lambda: error_boxes(self.x))

    def dismiss_box(self, run):
        box = wait_until_found(lambda: error_boxes(self.x))
        run.key(box, "Return")
        wait_until(lambda: not error_boxes(self.x))

    def output(self, run):
        return run.output()

    def command(self, run, *words):
        """A command of a later start; the seconds until it was answered."""
        began = time.monotonic()
        harness.command_done(AS_USER, run.env, *words)
        return time.monotonic() - began

    def fresh_home(self):
        """The next case of a table: no program of an earlier one, an empty folder."""
        for run in self.runs:
            run.kill()
        for name in os.listdir(self.home):
            path = self.path(name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)

    # --- nothing lost ---

    def test_recorded_entries_survive_a_kill_and_a_lost_x_server(self):
        clips = [b"entry %d" % i for i in range(20)]
        with self.subTest("kill -9"):
            run = self.start()
            self.record(run, clips)
            run.proc.send_signal(signal.SIGKILL)
            run.ended()
            self.assertEqual(entries(read(self.path(HISTORY))), clips)
        with self.subTest("X server killed"):
            with XServer() as x:
                run = self.start(x)
                more = [b"on a lost display %d" % i for i in range(20)]
                self.record(run, more, x)
                x.proc.kill()
                x.proc.wait()
                run.ended(20)
            self.assertEqual(entries(read(self.path(HISTORY))), clips + more)

    def test_bytes_the_history_cannot_hold(self):
        # A history of random bytes: what follows its first NUL is kept aside.
        original = random.Random(7).randbytes(1 << 20)
        self.write_home_file(HISTORY, original)
        run = self.start(wait=False)
        self.dismiss_box(run)
        run.main_window()
        aside = [n for n in os.listdir(self.home) if re.fullmatch(HISTORY + r"\.unread-\d{8}-\d{6}", n)]
        self.assertEqual(len(aside), 1, os.listdir(self.home))
        self.assertEqual(read(self.path(aside[0])), original)

        # A copy holding a NUL is recorded up to it, and nothing after is lost.
        self.record(run, [b"first", b"pass\0word", b"third"])
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)
        self.assertEqual(entries(read(self.path(HISTORY)))[-3:], [b"first", b"pass", b"third"])
        again = self.start()
        self.assertEqual(error_boxes(self.x), [])
        again.keys("Escape")
        self.assertEqual(again.ended(), 0)
        self.assertEqual(entries(read(self.path(HISTORY)))[-3:], [b"first", b"pass", b"third"])
        self.assertEqual(read(self.path(aside[0])), original)

    # --- never stuck ---

    def test_a_read_only_folder_keeps_the_window_and_a_signal_still_ends_it(self):
        self.write_home_file(HISTORY, b"earlier\r\n")
        run = self.start()
        os.chmod(self.home, 0o555)
        self.addCleanup(os.chmod, self.home, 0o755)
        # New entries still reach the file itself; only a whole save needs the folder.
        self.record(run, [b"recorded", b"recorded too"])
        self.assertEqual(error_boxes(self.x), [])
        self.assertEqual(read(self.path(HISTORY)), b"earlier\r\nrecorded\r\nrecorded too\r\n")
        run.keys("Delete", "Escape")  # a close that must rewrite the file
        wait_until_found(lambda: error_boxes(self.x))  # the failed close: the window stays
        time.sleep(SETTLE)
        self.assertTrue(run.running())
        # A signal now ends the program without another box.
        run.proc.send_signal(signal.SIGTERM)
        self.assertEqual(run.ended(), 1)
        self.assertIn((self.path(HISTORY) + " を作成できません: Permission denied").encode(), self.output(run))
        self.assertEqual(read(self.path(HISTORY)), b"earlier\r\nrecorded\r\nrecorded too\r\n")

    def test_a_start_up_box_answers_commands_and_a_signal_ends_the_program(self):
        histories = {
            "holding a NUL": (b"before\r\n\0after\r\n", 0o600),
            "unreadable": (b"kept\r\n", 0o000),
        }
        for (name, (data, mode)), sig in [(h, s) for h in histories.items()
                                          for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)]:
            with self.subTest(history=name, signal=sig.name):
                self.fresh_home()
                self.write_home_file(HISTORY, data, mode)
                run = self.start(wait=False)
                wait_until_found(lambda: error_boxes(self.x))
                self.assertLess(self.command(run, "show"), 5)
                run.proc.send_signal(sig)
                self.assertEqual(run.ended(), 0)
                # The history that was not read is still there, kept aside.
                aside = [n for n in os.listdir(self.home) if n.startswith(HISTORY + ".unread-")]
                self.assertEqual(len(aside), 1, os.listdir(self.home))
                self.assertEqual(read(self.path(aside[0])), data)

    def test_commands_that_come_while_a_start_up_box_is_up_wait_for_the_window(self):
        self.write_home_file(HISTORY, b"\0")
        run = self.start(wait=False)
        wait_until_found(lambda: error_boxes(self.x))
        self.command(run, "record")
        self.dismiss_box(run)
        run.main_window()
        copy_recorded(self.x, self.home, b"recorded after the box")
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)

    def test_a_folder_in_place_of_the_history_keeps_the_window_until_it_can_save(self):
        os.mkdir(self.path(HISTORY))
        self.own(self.path(HISTORY))
        run = self.start()
        self.record(run, [b"waiting"], saved=False)
        self.dismiss_box(run)
        run.keys("Escape")
        self.dismiss_box(run)
        self.assertTrue(run.running())
        os.rmdir(self.path(HISTORY))
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)
        self.assertEqual(read(self.path(HISTORY)), b"waiting\r\n")

    def test_a_full_disk_keeps_the_earlier_file_whole(self):
        earlier = b"".join(b"%05d %s\r\n" % (i, b"e" * 40) for i in range(600))  # 28 KB
        big = b"x" * 40000
        disk = tempfile.mkdtemp(prefix="morunata-disk-")
        self.addCleanup(shutil.rmtree, disk, True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", disk],
                                 capture_output=True).returncode == 0
        if mounted:
            self.addCleanup(subprocess.run, ["umount", "-l", disk])
            self.home = os.path.join(disk, "home")
            os.mkdir(self.home)
            self.own(self.home)
        # Without the right to mount, a limit on file sizes refuses the write
        # the same way (its signal ignored, as a full disk sends none).
        self.write_home_file(HISTORY, earlier)
        run = self.start() if mounted else self.start_limited(60000)
        self.record(run, [big], saved=False)
        self.dismiss_box(run)
        self.assertEqual(read(self.path(HISTORY)), earlier)
        run.keys("Escape")
        self.dismiss_box(run)
        self.assertTrue(run.running())
        run.proc.send_signal(signal.SIGTERM)
        self.assertNotEqual(run.ended(), 0)
        self.assertEqual(read(self.path(HISTORY)), earlier)
        self.assertEqual(set(os.listdir(self.home)) - {HISTORY, RESTORE}, set(), "a temporary file was left")

    def start_limited(self, size):
        """The program with files limited to size bytes and SIGXFSZ ignored."""
        def limit():
            import resource
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
        run = Run(self.x, self.home, preexec_fn=limit)
        self.runs.append(run)
        run.main_window()
        return run

    def start_traced(self, calls):
        """A run under strace, which notes the program's given system calls
        in the returned trace file, once the main window is up."""
        trace = os.path.join(tempfile.gettempdir(), "morunata-trace-%d-%d" % (os.getpid(), len(self.runs)))
        self.addCleanup(lambda: os.path.exists(trace) and os.remove(trace))
        # (a leak check cannot run under a tracer)
        run = Run(self.x, self.home, wrapper=["strace", "-f", "-qq", "-e", "trace=" + calls, "-o", trace],
                  ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        self.runs.append(run)
        run.main_window()
        return run, trace

    def test_a_large_settings_file_is_read_once_per_window_and_once_per_save(self):
        junk = b"".join(b"[Junk%d]\r\n" % s + b"".join(b"key%d=%s\r\n" % (k, b"v" * 1000) for k in range(100))
                        for s in range(100))
        self.write_home_file(RESTORE, b"[MainForm]\r\nMainForm_Left=40\r\n" + junk)
        run, trace = self.start_traced("openat")
        # The settings dialog is made, and reads its settings, as the window comes up.
        wait_until(lambda: settings_reads(trace) >= 2)
        time.sleep(0.5)
        started = settings_reads(trace)
        run.keys("Escape")
        self.assertEqual(run.proc.wait(20), 0)
        # Read for the main window and for the settings dialog; each of
        # their saves reads the file before it writes it.
        self.assertEqual((started, settings_reads(trace) - started), (2, 2))
        sections = [name for name, _ in ini_sections(self.path(RESTORE))]
        self.assertEqual((sections[0], sections[-2:], len(sections)), ("MainForm", ["Application", "ConfForm"], 103))
        self.assertEqual(dict(ini_sections(self.path(RESTORE))[0][1])["MainForm_Left"], "40")

    def test_failed_settings_alone_report_and_close(self):
        os.mkdir(self.path(RESTORE))
        self.own(self.path(RESTORE))
        run = self.start()
        self.record(run, [b"kept"])
        run.keys("Escape")
        self.dismiss_box(run)
        self.assertEqual(run.ended(), 0)
        self.assertEqual(read(self.path(HISTORY)), b"kept\r\n")

    def test_each_signal_saves_the_history_and_the_settings_once(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                run, trace = self.start_traced("rename,renameat,renameat2")
                self.record(run, [sig.name.encode()])
                before = renames(trace)
                # The program, not strace, gets the signal.
                program = int(subprocess.run(["pgrep", "-P", str(run.proc.pid)], capture_output=True).stdout.split()[0])
                os.kill(program, sig)
                self.assertEqual(run.proc.wait(20), 0)
                saves = renames(trace)[len(before):]
                # The history is rewritten only when its new entry was not
                # added to the file yet.
                self.assertIn(sorted(saves), [[RESTORE], sorted([HISTORY, RESTORE])], saves)
                self.assertEqual(entries(read(self.path(HISTORY)))[-1], sig.name.encode())
                self.assertEqual([name for name, _ in ini_sections(self.path(RESTORE))],
                                 ["MainForm", "Application", "ConfForm"])

    # --- nothing piles up ---

    def test_a_failure_that_keeps_coming_back_shows_one_box(self):
        def vanishing_owner(i):
            owner = Owner(self.x, b"vanishing %d" % i, "--vanish")
            self.addCleanup(owner.stop)
            wait_until(lambda: owner.proc.poll() is not None)  # it ends at the request for the text

        def read_only_folder(i):
            os.chmod(self.home, 0o555)
            copy(self.x, b"not saved %d" % i)
            wait_until_found(lambda: error_boxes(self.x))  # the first failure's box, up from now on
            time.sleep(1)  # the flush after this copy has failed too
            os.chmod(self.home, 0o755)
        self.addCleanup(os.chmod, self.home, 0o755)
        # Each failure after a success: a read of an owner that vanishes, a
        # save into a folder made read-only (a history its mode keeps from
        # appends is saved whole).
        for name, fail in [("owners that vanish", vanishing_owner), ("read-only flips", read_only_folder)]:
            with self.subTest(name):
                self.fresh_home()
                self.write_home_file(HISTORY, b"", 0o400)
                run = self.start()
                run.record()
                for i in range(10):
                    fail(i)
                    wait_until_found(lambda: error_boxes(self.x))
                    copy_recorded(self.x, self.home, b"saved %d" % i)
                self.assertEqual(len(error_boxes(self.x)), 1)
                self.dismiss_box(run)
                run.keys("Escape")
                self.assertEqual(run.ended(), 0)
                self.assertEqual(entries(read(self.path(HISTORY)))[-1], b"saved 9")

    # --- every way out ---

    def test_exit_leaves_at_the_second_try_whatever_stands_in_place_of_the_history(self):
        def fifo(path):
            os.mkfifo(path, 0o600)

        def device(name):
            return lambda path: os.symlink(name, path)
        for name, make, kind in [("FIFO", fifo, stat.S_ISFIFO),
                                 ("/dev/zero", device("/dev/zero"), stat.S_ISLNK),
                                 ("/dev/urandom", device("/dev/urandom"), stat.S_ISLNK),
                                 ("directory", os.mkdir, stat.S_ISDIR)]:
            with self.subTest(name):
                self.fresh_home()
                make(self.path(HISTORY))
                if not os.path.islink(self.path(HISTORY)):
                    self.own(self.path(HISTORY))
                run = self.start()
                run.menu("f", "e")  # FILE -> EXIT: the window stays, once, and says why
                self.dismiss_box(run)
                self.assertTrue(run.running())
                run.menu("f", "e")
                self.assertEqual(run.ended(), 0)
                self.assertTrue(kind(os.lstat(self.path(HISTORY)).st_mode), name)
                self.assertEqual([section for section, _ in ini_sections(self.path(RESTORE))],
                                 ["MainForm", "Application", "ConfForm"])

    # --- bad settings that stick ---

    def test_settings_no_screen_can_show_are_fitted(self):
        self.write_home_file(RESTORE, b"[MainForm]\r\nMainForm_Top=-5000\r\nMainForm_Left=-5000\r\n"
                             b"MainForm_Width=2147483647\r\nMainForm_Height=2147483647\r\n")
        began = time.monotonic()
        run = self.start()
        left, top, width, height = run.geometry()
        self.assertLessEqual(width, 1280)
        self.assertLessEqual(height, 800)
        self.assertTrue(left + width > 0 and top >= 0 and left < 1280 and top < 800, run.geometry())
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)
        self.assertLess(time.monotonic() - began, 15)
        stored = dict(ini_sections(self.path(RESTORE))[0][1])
        self.assertLessEqual(int(stored["MainForm_Width"]), 1280)
        self.assertGreaterEqual(int(stored["MainForm_Top"]), 0)

    def test_a_fifo_in_place_of_the_settings_does_not_hang_the_start(self):
        os.mkfifo(self.path(RESTORE), 0o600)
        self.own(self.path(RESTORE))
        run = self.start()
        self.record(run, [b"recorded"])
        run.keys("Escape")
        self.dismiss_box(run)  # the settings cannot be written there
        self.assertEqual(run.ended(), 0)
        self.assertTrue(stat.S_ISFIFO(os.stat(self.path(RESTORE)).st_mode))
        self.assertEqual(read(self.path(HISTORY)), b"recorded\r\n")

    # --- nothing left behind ---

    def test_leftovers_of_cut_off_saves_go_at_the_next_start(self):
        # What a kill during a save leaves: full copies under the save's own names.
        ours = [HISTORY + ".0badf00d.tmp", RESTORE + ".1234abcd.tmp"]
        for name in ours:
            self.write_home_file(name, b"a full copy\r\n" * 1000)
        self.write_home_file(HISTORY, b"kept\r\n")
        self.write_home_file("victim", b"untouched")
        for name in (HISTORY + ".0badf00.tmp", HISTORY + ".0BADF00D.tmp", HISTORY + ".tmp",
                     HISTORY + ".0badf00d.tmp.keep", "x" + HISTORY + ".0badf00d.tmp"):
            self.write_home_file(name, b"someone else's")
        os.symlink(self.path("victim"), self.path(HISTORY + ".11111111.tmp"))
        os.mkdir(self.path(RESTORE + ".22222222.tmp"))
        self.own(self.path(RESTORE + ".22222222.tmp"))
        survivors = sorted(set(os.listdir(self.home)) - set(ours))
        run = self.start()
        self.assertEqual(sorted(os.listdir(self.home)), survivors)
        self.assertEqual(read(self.path("victim")), b"untouched")
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)
        self.assertEqual(read(self.path(HISTORY)), b"kept\r\n")

    def test_a_link_at_the_lock_path_refuses_every_start(self):
        run = self.start()
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)
        lock = self.folder_lock()
        self.write_home_file("victim", b"untouched")
        os.remove(lock)
        os.symlink(self.path("victim"), lock)
        self.addCleanup(os.remove, lock)
        # Each start refused: a start that ran unlocked let a second one run beside it.
        for _ in range(2):
            run = self.start(wait=False)
            self.assertEqual(run.ended(), 1)
            self.assertIn(b"cannot lock the program folder", self.output(run))
            self.assertIn(b"Too many levels of symbolic links", self.output(run))
        self.assertEqual(read(self.path("victim")), b"untouched")

    def folder_lock(self):
        return self.channel_file(".lock")

    def channel_file(self, suffix, x=None):
        """The lock file or the socket of the test's folder, where the program keeps it."""
        uid = NOBODY if AS_USER else os.getuid()
        owner = "%d:%s" % (uid, os.path.realpath(self.home))
        name = "morunata-%s%s" % (hashlib.sha256(owner.encode()).hexdigest()[:16], suffix)
        places = [(x or self.x).env.get("XDG_RUNTIME_DIR", ""), "/run/user/%d" % uid, "/tmp/morunata-%d" % uid]
        return next(p for p in (os.path.join(place, name) for place in places if place) if os.path.exists(p))

    # --- the command channel under a flood ---

    def test_the_command_socket_outlives_peers_that_use_up_the_descriptors(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard != resource.RLIM_INFINITY and hard < 2048:
            self.skipTest("the flood needs more descriptors than %d" % hard)
        # The flood's own descriptors.
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192) if hard != resource.RLIM_INFINITY else 8192, hard))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_NOFILE, (soft, hard))
        cases = [
            # name, peers, descriptors the program may have (None: 1024 from its start)
            ("1,061 idle peers under a 1024-descriptor limit", 1061, None),
            ("descriptors used up but for a few", 40, 6),
        ]
        # Without a bus, later starts hand their commands over the socket.
        with XServer(bus=False) as x:
            for name, peers, spare in cases:
                with self.subTest(name):
                    if sanitized():
                        # Both cases run the program out of descriptors; the
                        # sanitizers' own checks need some too (a pipe to
                        # probe memory), and fail without them.
                        self.skipTest("descriptors used up fail a sanitizer's checks, not the program")
                    limit = resource.getrlimit(resource.RLIMIT_NOFILE)
                    resource.setrlimit(resource.RLIMIT_NOFILE, (1024, hard))
                    try:
                        run = self.start(x)
                    finally:
                        resource.setrlimit(resource.RLIMIT_NOFILE, limit)
                    try:
                        self.flood(run, self.channel_file(".socket", x), peers, spare)
                    finally:
                        run.kill()  # the next case's start must not find it

    def flood(self, run, socket_path, peers, spare):
        """Commands answered while peers that never send flood the socket,
        and each of those peers let go."""
        harness.command_done(AS_USER, run.env, "show")
        descriptors = lambda: len(os.listdir("/proc/%d/fd" % run.proc.pid))  # noqa: E731
        base = descriptors()
        if spare is not None:
            subprocess.run(AS_USER + ["prlimit", "--pid", str(run.proc.pid), "--nofile=%d" % (base + spare)],
                           check=True)
        flood = subprocess.Popen(AS_USER + ["/usr/bin/python3", "-c", FLOOD, socket_path, str(peers)],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(flood.kill)
        self.assertEqual(int(flood.stdout.readline()), peers)  # all connected, none sending
        # A start is answered while they hang on, and the program holds few of them.
        harness.command_done(AS_USER, run.env, "record")
        self.assertLessEqual(descriptors(), base + 64 + 4)  # 64 peers held at most
        flood.stdin.write(b"count\n")
        flood.stdin.flush()
        self.assertEqual(int(flood.stdout.readline()), peers)
        flood.stdin.close()
        self.assertEqual(flood.wait(10), 0)
        harness.command_done(AS_USER, run.env, "stop")
        harness.command_done(AS_USER, run.env, "quit")
        self.assertEqual(run.ended(), 0)

    # --- nothing leaked ---

    def test_files_are_the_users_alone(self):
        home = os.path.join(self.home, "new")
        victim = self.path("victim")
        self.write_home_file("victim", b"untouched", mode=0o644)
        run = self.start(MORUNATA_HOME=home)
        self.record(run, [b"secret"], home=home)
        # Planted beside the history: a link under the old temporary name.
        os.symlink(victim, os.path.join(home, HISTORY + ".tmp"))
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)
        mode = lambda name: stat.S_IMODE(os.lstat(os.path.join(home, name)).st_mode)  # noqa: E731
        self.assertEqual(stat.S_IMODE(os.stat(home).st_mode), 0o700)
        self.assertEqual((mode(HISTORY), mode(RESTORE)), (0o600, 0o600))
        self.assertEqual(read(victim), b"untouched")

        # A stricter mode of the user's own survives; a history that is a
        # link stays one and its target gets the list.
        os.chmod(os.path.join(home, RESTORE), 0o400)
        target = self.path("elsewhere.dat")
        shutil.move(os.path.join(home, HISTORY), target)
        os.symlink(target, os.path.join(home, HISTORY))
        run = self.start(MORUNATA_HOME=home)
        self.record(run, [b"more"], home=home)
        run.keys("Escape")
        self.assertEqual(run.ended(), 0)
        self.assertEqual(mode(RESTORE), 0o400)
        self.assertTrue(os.path.islink(os.path.join(home, HISTORY)))
        self.assertEqual(read(target), b"secret\r\nmore\r\n")


# Peers of the command socket that connect and never send: argv[2] of them,
# all held until stdin says "count"; then how many the program let go
# within 10 s, and the end once stdin closes.
FLOOD = r"""
import select, socket, sys, time
path, wanted = sys.argv[1], int(sys.argv[2])
peers = []
deadline = time.monotonic() + 20
while len(peers) < wanted and time.monotonic() < deadline:
    peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    peer.setblocking(False)
    try:
        peer.connect(path)
        peers.append(peer)
    except BlockingIOError:  # the program's queue is full
        peer.close()
        time.sleep(0.001)
print(len(peers), flush=True)
sys.stdin.readline()
waiting = select.poll()
for peer in peers:
    waiting.register(peer, select.POLLIN)
open_peers = {peer.fileno(): peer for peer in peers}
deadline = time.monotonic() + 10
while open_peers and time.monotonic() < deadline:
    for fd, _ in waiting.poll(200):
        try:
            gone = open_peers[fd].recv(1) == b""
        except ConnectionResetError:
            gone = True
        if gone:
            waiting.unregister(fd)
            del open_peers[fd]
print(len(peers) - len(open_peers), flush=True)
sys.stdin.read()
"""


def sanitized():
    """Whether the program under test is built with a sanitizer."""
    with open(harness.PROGRAM, "rb") as f:
        binary = f.read()
    return b"__asan_init" in binary or b"__ubsan_handle" in binary


def settings_reads(trace):
    """How often the traced program opened the settings file to read it."""
    with open(trace, errors="replace") as f:
        return len(re.findall(r'openat\(.*/%s", O_RDONLY' % re.escape(RESTORE), f.read()))


def renames(trace):
    """The names the traced program renamed files to, in order."""
    with open(trace, errors="replace") as f:
        return [os.path.basename(m) for m in re.findall(r'rename(?:at2?)?\(.*?"[^"]*",.*?"([^"]*)"', f.read())]


if __name__ == "__main__":
    unittest.main(verbosity=2)
