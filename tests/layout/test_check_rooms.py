"""scripts/check-rooms on small trees of its own: each kind of wrong include
fails it, the includes the rooms allow pass."""
import pathlib
import subprocess
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-rooms"

# The tree every case starts from: one header per room and one in the core.
BASE = {
    "core/clip/clipboard.h": "",
    "linux/common/report_later.h": "",
    "linux/x11/paste_server.h": "",
    "linux/wayland/data_control.h": "",
    "linux/ui/main_window.h": "",
    "linux/app/session_clipboard.h": "",
}

# (file, what it includes, the fault it must give or None)
CASES = [
    ("linux/app/main.cpp", "ui/main_window.h", None),
    ("linux/app/main.cpp", "x11/paste_server.h", None),
    ("linux/ui/a.cpp", "common/report_later.h", None),
    ("linux/x11/a.cpp", "x11/paste_server.h", None),
    ("linux/wayland/a.cpp", "clip/clipboard.h", None),
    ("linux/wayland/a.cpp", "ext-data-control-v1-client.h", None),
    ("linux/x11/a.cpp", "ui/main_window.h", "includes ui/main_window.h sideways"),
    ("linux/ui/a.cpp", "wayland/data_control.h", "includes wayland/data_control.h sideways"),
    ("linux/common/a.cpp", "x11/paste_server.h", "includes x11/paste_server.h upward"),
    ("linux/ui/a.cpp", "app/session_clipboard.h", "includes app/session_clipboard.h upward"),
    ("linux/x11/a.cpp", "paste_server.h", "includes paste_server.h without its room"),
    ("core/clip/a.cpp", "common/report_later.h", "the core includes common/report_later.h"),
    ("linux/a.cpp", "common/report_later.h", "lies in no room"),
]


class CheckRoomsTest(unittest.TestCase):
    def test_cases(self):
        for source, include, fault in CASES:
            with self.subTest(source=source, include=include), tempfile.TemporaryDirectory() as root:
                files = dict(BASE)
                files[source] = f'#include "{include}"\n'
                for name, text in files.items():
                    path = pathlib.Path(root, name)
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_text(text)
                run = subprocess.run([CHECK, root], capture_output=True, text=True)
                if fault is None:
                    self.assertEqual((run.returncode, run.stderr), (0, ""))
                else:
                    self.assertEqual(run.returncode, 1)
                    self.assertEqual(run.stderr, f"{source}: {fault}\n")


if __name__ == "__main__":
    unittest.main()
