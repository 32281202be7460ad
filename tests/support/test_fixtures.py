"""The fixtures the end-to-end suites share, where their own runs do not
show them: the failures they report, and the settings files they read."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import homes  # noqa: E402
import program  # noqa: E402
from waits import first_found, wait_until  # noqa: E402

# Waits end within the second.
SHORT = 0.3


class Waits(unittest.TestCase):
    def test_the_first_true_answer_is_returned(self):
        answers = iter([None, "", [], "there"])
        self.assertEqual(wait_until(lambda: next(answers), SHORT, step=0), "there")
        lists = iter([[], ["0x1", "0x2"]])
        self.assertEqual(first_found(lambda: next(lists), SHORT), "0x1")

    def test_a_wait_that_times_out_names_what_it_waited_for_and_how_long(self):
        asked = []
        with self.assertRaises(AssertionError) as caught:
            wait_until(lambda: False, SHORT, lambda: asked.append(1) or "the box to close", error=AssertionError)
        self.assertEqual(str(caught.exception), "timed out after 0.3 s waiting for the box to close")
        self.assertEqual(asked, [1], "what is asked once, at the end")
        with self.assertRaises(TimeoutError):
            first_found(lambda: [], SHORT)


class Programs(unittest.TestCase):
    def start(self, code):
        started = program.Program([sys.executable, "-c", code], dict(os.environ))
        self.addCleanup(started.discard)
        return started

    def test_a_failed_wait_on_a_program_tells_how_it_ended_and_what_it_wrote(self):
        cases = [
            ("ended", "import sys; print('cannot open the display', flush=True); sys.exit(3)",
             "ended with exit code 3"),
            ("still runs", "import sys, time; print('cannot open the display', file=sys.stderr, flush=True); "
             "time.sleep(30)", "still runs"),
        ]
        for name, code, state in cases:
            with self.subTest(name):
                started = self.start(code)
                started.wait_until(lambda: b"cannot open the display" in started.output(), 10, "its line")
                if name == "ended":
                    started.ended()
                with self.assertRaises(TimeoutError) as caught:
                    started.wait_until(lambda: False, SHORT, "a window named x")
                message = str(caught.exception)
                self.assertIn("waiting for a window named x (the program %s;" % state, message)
                self.assertIn("cannot open the display", message)

    def test_close_ends_a_program_that_ignores_sigterm(self):
        cases = [("takes SIGTERM", "import time; print('ready', flush=True); time.sleep(30)", -15),
                 ("ignores SIGTERM", "import signal, time; signal.signal(signal.SIGTERM, signal.SIG_IGN); "
                  "print('ready', flush=True); time.sleep(30)", -9)]
        for name, code, code_at_end in cases:
            with self.subTest(name):
                started = self.start(code)
                started.wait_until(lambda: b"ready" in started.output(), 10, "ready")
                self.assertEqual(started.close(timeout=1), code_at_end)
                self.assertFalse(started.running())


class Homes(unittest.TestCase):
    def test_a_home_is_private_and_has_nothing_of_the_users_session(self):
        home = homes.Home()
        self.addCleanup(home.remove)
        for folder in (home.home, home.runtime):
            self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)
        self.assertEqual((home.env["HOME"], home.env["XDG_RUNTIME_DIR"]), (home.home, home.runtime))
        self.assertFalse(set(home.env) & (set(homes.USER_SESSION) - {"HOME", "XDG_RUNTIME_DIR"}))
        home.remove()
        self.assertFalse(os.path.exists(home.dir))

    def test_the_history_file_is_read_entry_by_entry(self):
        folder = homes.program_folder(self)
        self.assertEqual(homes.history_file(folder), b"")
        with open(os.path.join(folder, homes.HISTORY), "wb") as f:
            f.write(b"one\r\n\r\nthree\nstill three\r\n")
        self.assertEqual(homes.history(folder), [b"one", b"", b"three\nstill three"])

    def test_settings_are_read_as_the_program_reads_them_or_strictly(self):
        good = "[MainForm]\r\nMainForm_Top = 5\r\n; a comment\r\nMainForm_Left=\r\n[Application]\r\nmnuCRLF=a=b\r\n"
        wanted = [("MainForm", [("MainForm_Top", "5"), ("MainForm_Left", "")]), ("Application", [("mnuCRLF", "a=b")])]
        self.assertEqual(homes.ini_sections(good), wanted)
        self.assertEqual(homes.ini_sections(good, strict=True), wanted)
        self.assertEqual([homes.ini_value(good, "Application", "mnuCRLF"), homes.ini_value(good, "ConfForm", "x")],
                         ["a=b", None])
        # What a program may find in a file it did not write, and passes over.
        for name, text, lenient, first_k in [
            ("a line before any section", "stray\r\n[A]\r\nk=1\r\n", [("A", [("k", "1")])], "1"),
            ("a line without =", "[A]\r\nno equals sign\r\nk=1\r\n", [("A", [("k", "1")])], "1"),
            ("a key given twice", "[A]\r\nk=1\r\nk=2\r\n", [("A", [("k", "1"), ("k", "2")])], "1"),
            ("a section given twice", "[A]\r\n[A]\r\nk=1\r\n", [("A", []), ("A", [("k", "1")])], "1"),
        ]:
            with self.subTest(name):
                self.assertEqual(homes.ini_sections(text), lenient)
                self.assertEqual(homes.ini_value(text, "A", "k"), first_k)
                with self.assertRaises(ValueError):
                    homes.ini_sections(text, strict=True)

if __name__ == "__main__":
    unittest.main()
