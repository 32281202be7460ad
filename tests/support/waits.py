"""One way for every end-to-end test to wait: ask, and ask again, until the
answer comes or the time is up; then say what never came."""

import time


def wait_until(predicate, timeout=10, what="the condition", step=0.05, error=TimeoutError):
    """predicate's first true value, asked every step seconds. When none
    comes within timeout seconds: error, naming what was waited for (what
    may be a function, for a text known only then, such as a log's end) and
    for how long."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    raise error("timed out after %g s waiting for %s" % (timeout, what() if callable(what) else what))


def first_found(find, timeout=20, what="the window", error=TimeoutError):
    """The first of what find() lists, once it lists anything."""
    return wait_until(lambda: next(iter(find()), None), timeout, what, error=error)
