"""The leak check of the sanitizer build, with the options its stage runs
under: the suppressions for other projects' libraries are read, and a leak
of ours still fails."""

import os
import re
import subprocess
import unittest

LEAKER = os.environ["MORUNATA_LEAKER"]


class LeakCheckTest(unittest.TestCase):
    def test_a_leak_of_ours_fails_under_the_suppressions(self):
        options = os.environ.get("LSAN_OPTIONS", "")
        named = re.search(r"(?:^|:)suppressions=([^:]+)", options)
        self.assertIsNotNone(named, "the leak check runs with no suppression file: LSAN_OPTIONS=%r" % options)
        self.assertTrue(os.path.isfile(named.group(1)), named.group(1))
        done = subprocess.run([LEAKER], capture_output=True, timeout=60)
        report = done.stderr.decode(errors="replace")
        self.assertNotEqual(done.returncode, 0, report)
        self.assertIn("LeakSanitizer: detected memory leaks", report)
        self.assertRegex(report, r"4096 byte\(s\) in 1 object\(s\) allocated from:(.|\n)*LeakOnPurpose")


if __name__ == "__main__":
    unittest.main()
