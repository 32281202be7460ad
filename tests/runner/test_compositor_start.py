"""A compositor that a test needs and cannot have fails the test, saying
why: missing programs and compositors that do not come up are no skips."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "wayland"))
import compositors  # noqa: E402


class NeverComesUp(compositors.Sway):
    name = "never"

    def _start(self):
        compositors.wait_for(lambda: False, 0.2, "never did not start: its log is empty")


class CompositorStartTest(unittest.TestCase):
    def test_what_cannot_start_fails_with_the_reason(self):
        cases = [
            ("a program the test needs is missing", compositors.Sway, ("/nonexistent/peer",),
             "sway did not come up: /nonexistent/peer is not installed"),
            ("the compositor does not come up in time", NeverComesUp, (),
             "never did not come up: never did not start: its log is empty"),
        ]
        for what, cls, needs, reason in cases:
            with self.subTest(what):
                with self.assertRaises(AssertionError) as caught:
                    compositors.start(cls, *needs)
                self.assertEqual(str(caught.exception), reason)


if __name__ == "__main__":
    unittest.main()
