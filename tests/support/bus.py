"""A session bus of the test's own, so that tests running at once never
meet and none reaches the user's."""

import os
import signal
import subprocess


class SessionBus:
    """dbus-daemon in a process group of its own, with the services it
    starts on demand, all ended together; address: where its clients reach
    it. args: how it is configured (--session, or --config-file=...),
    address: where it listens (else where its configuration says), wrapper:
    how it is run (as another user)."""

    def __init__(self, env, args=("--session",), address=None, wrapper=()):
        listen = ["--address=" + address] if address else []
        self.proc = subprocess.Popen([*wrapper, "dbus-daemon", *args, "--nofork", "--print-address", *listen],
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        self.address = self.proc.stdout.readline().decode().strip()
        self.proc.stdout.close()
        if not self.address:
            self.stop()
            raise RuntimeError("dbus-daemon did not start")

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        self.proc.wait()
