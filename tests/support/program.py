"""A program under test, in a process of its own: started with its output
in a file (a full pipe would stop it), ended politely and then for good,
and its output at hand when a wait on it fails."""

import signal
import subprocess
import tempfile

from waits import wait_until


class Program:
    """args run in env (and in cwd); popen: more for subprocess.Popen."""

    def __init__(self, args, env, cwd=None, **popen):
        self.env = env
        self.log = tempfile.NamedTemporaryFile(prefix="morunata-log-", suffix=".txt")
        self.proc = subprocess.Popen(args, env=env, cwd=cwd, stdout=self.log, stderr=subprocess.STDOUT, **popen)

    def output(self) -> bytes:
        """What the program wrote to stdout and stderr so far."""
        with open(self.log.name, "rb") as f:
            return f.read()

    def running(self):
        return self.proc.poll() is None

    def ended(self, timeout=10):
        """The exit code once the program has ended by itself."""
        return self.proc.wait(timeout)

    def close(self, timeout=10):
        """SIGTERM, as a desktop's logout sends it, then SIGKILL after
        timeout seconds; the exit code."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return self.proc.wait()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()

    def wait_until(self, predicate, timeout=10, what="the condition", step=0.05, error=TimeoutError):
        """waits.wait_until, whose failure also tells whether the program
        still runs and the end of what it wrote."""
        def failure():
            state = "still runs" if self.running() else "ended with exit code %s" % self.proc.returncode
            tail = self.output()[-2000:].decode(errors="replace")
            return "%s (the program %s; its output ends:\n%s)" % (what() if callable(what) else what, state, tail)
        return wait_until(predicate, timeout, failure, step, error)

    def discard(self):
        """Ends the program and drops its output."""
        self.kill()
        self.log.close()
