"""The downloads as a user gets them: the Debian package extracted into a
temporary root (never installed), its program run from there on a private
Xvfb, its metadata and man page read by the desktop's own tools, lintian;
and the one version in every place that carries it.

    MORUNATA_VERSION=1.0.0 MORUNATA_DIST=dist python3 -m unittest test_package
"""

import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "x11"))
import harness  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
VERSION = os.environ["MORUNATA_VERSION"]
DIST = os.environ.get("MORUNATA_DIST", os.path.join(ROOT, "dist"))
ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, check=True,
                      text=True).stdout.strip()
DEB = os.path.join(DIST, "morunata_%s_%s.deb" % (VERSION, ARCH))
ZIP = os.path.join(DIST, "morunata-%s-windows.zip" % VERSION)
DOC = "usr/share/doc/morunata"
MAN = "usr/share/man/man1/morunata.1.gz"

root = None


def setUpModule():
    global root
    root = tempfile.mkdtemp(prefix="morunata-deb-")
    done = subprocess.run(["dpkg-deb", "-x", DEB, root], capture_output=True, text=True)
    assert done.returncode == 0, "%s: %s (make package)" % (DEB, done.stderr.strip())


def tearDownModule():
    if root:
        shutil.rmtree(root, ignore_errors=True)


def field(name):
    return subprocess.run(["dpkg-deb", "-f", DEB, name], capture_output=True, check=True,
                          text=True).stdout.strip()


def metainfo_path():
    folder = os.path.join(root, "usr/share/metainfo")
    names = [n for n in os.listdir(folder) if n.endswith(".metainfo.xml")]
    assert len(names) == 1, names
    return os.path.join(folder, names[0])


def changelog_date():
    """The date of this version's heading in CHANGELOG.md."""
    with open(os.path.join(ROOT, "CHANGELOG.md"), encoding="utf-8") as f:
        found = re.search(r"^## %s - (\d{4}-\d\d-\d\d)$" % re.escape(VERSION), f.read(), re.M)
    assert found, "CHANGELOG.md has no section for %s" % VERSION
    return found.group(1)


def exe_versions(data: bytes):
    """The version record of a Windows exe: (file version, product version)
    of its fixed part, and its ProductVersion string."""
    at = data.index(struct.pack("<I", 0xFEEF04BD))
    _, _, fms, fls, pms, pls = struct.unpack_from("<6I", data, at)

    def dotted(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    key = "ProductVersion".encode("utf-16-le") + b"\0\0"
    start = data.index(key) + len(key)
    while data[start:start + 2] == b"\0\0":  # padding to the value
        start += 2
    end = start
    while data[end:end + 2] != b"\0\0":
        end += 2
    return dotted(fms, fls), dotted(pms, pls), data[start:end].decode("utf-16-le")


class Contents(unittest.TestCase):
    def test_control_fields(self):
        self.assertEqual(field("Package"), "morunata")
        self.assertEqual(field("Version"), VERSION)
        self.assertEqual(field("Architecture"), ARCH)
        # Found by dpkg-shlibdeps from the program's own libraries.
        depends = field("Depends")
        for library in ("libc6 (>=", "libqt6widgets6 (>=", "libxcb1", "libxcb-keysyms1"):
            self.assertIn(library, depends)
        self.assertIn("fonts-ipafont-gothic", field("Recommends"))

    def test_files_a_desktop_program_carries(self):
        for path in ("usr/bin/morunata", "usr/share/applications/morunata.desktop",
                     "usr/share/icons/hicolor/48x48/apps/morunata.png",
                     "usr/share/icons/hicolor/scalable/apps/morunata.svg", MAN,
                     DOC + "/README.md", DOC + "/copyright", DOC + "/changelog.gz"):
            self.assertTrue(os.path.isfile(os.path.join(root, path)), path)
        self.assertTrue(os.access(os.path.join(root, "usr/bin/morunata"), os.X_OK))
        self.assertEqual(os.listdir(root), ["usr"])

    def test_copyright_names_the_licence(self):
        with open(os.path.join(root, DOC, "copyright"), encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                        "copyright-format/1.0/\n"))
        self.assertIn("\nCopyright: 2026 the morunata authors\nLicense: Expat\n", text)
        # The licence's own text, line for line.
        with open(os.path.join(ROOT, "LICENSE"), encoding="utf-8") as f:
            permission = f.read().split("\n\n", 2)[2]
        body = text.split("\n\nLicense: Expat\n", 1)[1]
        unfolded = "\n".join("" if line == " ." else line[1:] for line in body.splitlines())
        self.assertEqual(unfolded.strip(), permission.strip())

    def test_debian_changelog_has_this_release(self):
        with gzip.open(os.path.join(root, DOC, "changelog.gz"), "rt", encoding="utf-8") as f:
            first = f.readline()
        self.assertEqual(first, "morunata (%s) unstable; urgency=medium\n" % VERSION)


class Metainfo(unittest.TestCase):
    def test_validates(self):
        done = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo_path()],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_release_screenshot_rating_launchable(self):
        component = ET.parse(metainfo_path()).getroot()
        release = component.find("releases/release")
        self.assertEqual((release.get("version"), release.get("date")), (VERSION, changelog_date()))
        self.assertTrue(component.findtext("screenshots/screenshot/caption").strip())
        self.assertIsNotNone(component.find("content_rating"))
        launchable = component.findtext("launchable[@type='desktop-id']")
        self.assertTrue(os.path.isfile(os.path.join(root, "usr/share/applications", launchable)))


class ManPage(unittest.TestCase):
    def test_renders_without_warnings(self):
        page = os.path.join(root, MAN)
        done = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", page], capture_output=True,
                              env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr.decode(), "")
        text = re.sub(r".\x08", "", done.stdout.decode())
        for heading in ("NAME", "SYNOPSIS", "COMMANDS", "ENVIRONMENT", "FILES", "EXIT STATUS"):
            self.assertRegex(text, r"(?m)^%s$" % heading)
        self.assertIn("morunata %s" % VERSION, text)

    def test_whatis_line(self):
        done = subprocess.run(["lexgrog", os.path.join(root, MAN)], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(': "morunata - record clipboard text and play it back one entry per paste"',
                      done.stdout)


class Lintian(unittest.TestCase):
    def test_no_errors(self):
        done = subprocess.run(["lintian", "--fail-on", "error", DEB], capture_output=True, text=True,
                              timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotRegex(done.stdout, r"(?m)^E: ")


class OneVersion(unittest.TestCase):
    """The project version, wherever the downloads carry it."""

    def test_program_says_it(self):
        done = subprocess.run([os.path.join(root, "usr/bin/morunata"), "--version"],
                              capture_output=True, text=True, timeout=10)
        self.assertEqual((done.returncode, done.stdout), (0, "morunata %s\n" % VERSION))

    def test_windows_zip(self):
        folder = "morunata-%s/" % VERSION
        with zipfile.ZipFile(ZIP) as z:
            names = sorted(z.namelist())
            self.assertEqual(names, sorted([folder] + [folder + n for n in (
                "morunata-x64.exe", "morunata-x86.exe", "README.txt", "LICENSE.txt")]))
            machines = {}
            for exe in ("morunata-x64.exe", "morunata-x86.exe"):
                data = z.read(folder + exe)
                self.assertEqual(exe_versions(data), (VERSION + ".0", VERSION + ".0", VERSION), exe)
                pe = struct.unpack_from("<I", data, 0x3C)[0]
                machines[exe] = struct.unpack_from("<H", data, pe + 4)[0]
            self.assertEqual(machines, {"morunata-x64.exe": 0x8664, "morunata-x86.exe": 0x14C})
            with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
                self.assertEqual(z.read(folder + "LICENSE.txt"), f.read())


class Runs(unittest.TestCase):
    """The packaged program on Xvfb, from the extracted tree only: records a
    copy, serves it to a paste, saves it at exit."""

    def test_record_play_save(self):
        harness.PROGRAM = os.path.join(root, "usr/bin/morunata")
        clips = ["パッケージから".encode(), b"second"]
        with harness.XServer() as x:
            p = harness.Program(x)
            self.addCleanup(p.remove_home)
            self.addCleanup(p.close)
            p.record()
            for clip in clips:
                harness.copy(x, clip)
                time.sleep(0.2)
            p.play()
            harness.wait_until(lambda: "text/plain;charset=utf-8" in harness.targets(x), 20)
            got = []
            for _ in range(3):
                time.sleep(0.3)  # past the re-offer
                got.append(harness.paste(x))
            self.assertEqual(got, [c + b"\r\n" for c in clips + clips[:1]])  # WITH CRLF is on
            p.key("Escape")
            self.assertEqual(p.proc.wait(10), 0)
            self.assertEqual(p.history(), clips)

if __name__ == "__main__":
    unittest.main()
