"""scripts/ctest-run on a small ctest project of its own: what failed, what
passed only on a retry and what was skipped all show in the summary, and
nothing that could not run counts as passed."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUNNER = os.path.join(ROOT, "scripts", "ctest-run")

PROJECT = textwrap.dedent("""\
    cmake_minimum_required(VERSION 3.20)
    project(runner_check NONE)
    enable_testing()
    set(py {python})
    add_test(NAME passes COMMAND sh -c "echo fine")
    # Fails on its first run only, as a test on a loaded machine may.
    add_test(NAME flaky COMMAND sh -c "if [ -e ${{CMAKE_BINARY_DIR}}/tried ]; then exit 0; fi; \\
      touch ${{CMAKE_BINARY_DIR}}/tried; echo 'the first try broke'; exit 1")
    add_test(NAME always_fails COMMAND sh -c "echo 'a real fault'; exit 1")
    add_test(NAME no_program COMMAND ${{CMAKE_BINARY_DIR}}/not-built)
    add_test(NAME setup_fails COMMAND sh -c "exit 1")
    add_test(NAME needs_setup COMMAND sh -c "exit 0")
    set_tests_properties(setup_fails PROPERTIES FIXTURES_SETUP broken)
    set_tests_properties(needs_setup PROPERTIES FIXTURES_REQUIRED broken)
    add_test(NAME says_it_skips COMMAND sh -c "exit 77")
    set_tests_properties(says_it_skips PROPERTIES SKIP_RETURN_CODE 77)
    add_test(NAME all_cases_skipped COMMAND ${{py}} {cases} Skipped)
    add_test(NAME one_case_skipped COMMAND ${{py}} {cases} Partly)
    add_test(NAME gtest_case_skipped COMMAND ${{py}} {cases} GTest)
    set_tests_properties(gtest_case_skipped PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    add_test(NAME left_out COMMAND sh -c "exit 1")
    """)

CASES = textwrap.dedent("""\
    import sys, unittest
    class Skipped(unittest.TestCase):
        @classmethod
        def setUpClass(cls):
            raise unittest.SkipTest("no such desktop on this platform")
        def test_a(self):
            pass
    class Partly(unittest.TestCase):
        def test_skipped(self):
            self.skipTest("not on this platform")
        def test_runs(self):
            pass
    if sys.argv[1] == "GTest":
        print("[ RUN      ] Suite.Case\\nsuite.cpp:12: Skipped\\nno such device on this platform\\n"
              "[  SKIPPED ] Suite.Case (0 ms)\\n[  SKIPPED ] 1 test, listed below:\\n[  SKIPPED ] Suite.Case")
    else:
        unittest.main(argv=[sys.argv[0], sys.argv[1]], verbosity=2)
    """)


class RunnerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="morunata-runner-")
        cases = os.path.join(cls.dir, "cases.py")
        with open(cases, "w") as f:
            f.write(CASES)
        source = os.path.join(cls.dir, "src")
        os.mkdir(source)
        with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT.format(python=sys.executable, cases=cases))
        cls.build = os.path.join(cls.dir, "build")
        subprocess.run(["cmake", "-S", source, "-B", cls.build], check=True, capture_output=True, timeout=120)
        cls.results = os.path.join(cls.dir, "results")
        env = dict(os.environ, MORUNATA_CTEST_EXCLUDE="^left_out$")
        cls.run_done = subprocess.run([RUNNER, "run", cls.results, "stage", cls.build], env=env,
                                      capture_output=True, timeout=300)
        cls.summary = subprocess.run([RUNNER, "summary", cls.results, "stage", "never_ran"], capture_output=True,
                                     timeout=60)
        cls.text = cls.summary.stdout.decode()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def section(self, title):
        """The lines of one section of the summary."""
        lines = self.text.split("\n" + title + "\n", 1)[1].split("\n\n", 1)[0]
        return lines.splitlines()

    def test_failures_fail_the_run(self):
        self.assertEqual(self.run_done.returncode, 1, self.run_done.stdout.decode())
        self.assertEqual(self.summary.returncode, 1, self.text)
        failed = "\n".join(self.section("FAILED:"))
        # What could not run failed too: a test with no program, one whose
        # fixture failed, and a stage that left no results.
        for name in ("always_fails", "no_program", "setup_fails", "needs_setup", "never_ran"):
            self.assertIn(name, failed)
        self.assertIn("a real fault", failed)
        for name in ("passes", "flaky", "says_it_skips", "one_case_skipped"):
            self.assertNotIn(name, failed)

    def test_a_pass_on_a_retry_is_listed_with_its_first_failure(self):
        self.assertEqual(self.section("Passed only on a retry:"),
                         ["  stage: flaky, whose first failure ended:", "      the first try broke"])

    def test_every_skip_is_listed_with_its_reason(self):
        skipped = self.section("Skipped:")
        self.assertEqual(len(skipped), 4, skipped)
        self.assertIn("  stage: gtest_case_skipped: Suite.Case: no such device on this platform", skipped)
        self.assertIn("  stage: says_it_skips: SKIP_RETURN_CODE=77", skipped)
        self.assertTrue(any("all_cases_skipped" in s and "no such desktop on this platform" in s for s in skipped))
        self.assertTrue(any("one_case_skipped" in s and "not on this platform" in s for s in skipped))

    def test_the_last_line_counts_and_the_exclusion_is_named(self):
        # passes, flaky, one_case_skipped; the four above and the stage that
        # never ran; says_it_skips, all_cases_skipped and gtest_case_skipped.
        # left_out is not run.
        self.assertEqual(self.text.rstrip("\n").splitlines()[-1], "3 passed, 5 failed, 3 skipped")
        self.assertIn("left out by MORUNATA_CTEST_EXCLUDE: ^left_out$", self.text)
        self.assertNotIn("left_out:", self.text)

    def test_a_clean_stage_passes(self):
        done = subprocess.run([RUNNER, "run", self.results, "clean", self.build, "-R", "^passes$"],
                              capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout.decode())
        summary = subprocess.run([RUNNER, "summary", self.results, "clean"], capture_output=True, timeout=60)
        self.assertEqual(summary.returncode, 0)
        self.assertEqual(summary.stdout.decode().rstrip("\n").splitlines()[-1], "1 passed, 0 failed")


if __name__ == "__main__":
    unittest.main()
