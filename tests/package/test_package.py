"""The downloads as a user gets them: the Debian package extracted into a
temporary root (never installed), its program run from there on a private
Xvfb, its metadata and man page read by the desktop's own tools, lintian;
the package built again to the same bytes; and the one version in every
place that carries it.

    MORUNATA_VERSION=1.1.0 MORUNATA_DIST=dist python3 -m unittest test_package
"""

import calendar
import configparser
import gzip
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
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


def app_id():
    """The application id: the metainfo's name, which the desktop entry shares."""
    return os.path.basename(metainfo_path())[:-len(".metainfo.xml")]


def desktop_entry():
    return "usr/share/applications/%s.desktop" % app_id()


def placeholder_app_id():
    """The default component id, under the reserved .invalid domain."""
    return os.path.basename(metainfo_path()).startswith("invalid.")


def changelog_date():
    """The date of this version's heading in CHANGELOG.md."""
    with open(os.path.join(ROOT, "CHANGELOG.md"), encoding="utf-8") as f:
        found = re.search(r"^## %s - (\d{4}-\d\d-\d\d)$" % re.escape(VERSION), f.read(), re.M)
    assert found, "CHANGELOG.md has no section for %s" % VERSION
    return found.group(1)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def ar_members(path):
    """The members of an ar archive (a .deb): (name, mtime, uid, gid, data)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data.startswith(b"!<arch>\n"), path
    at, members = 8, []
    while at < len(data):
        header = data[at:at + 60]
        name, mtime, uid, gid, size = (header[0:16], header[16:28], header[28:34], header[34:40],
                                       header[48:58])
        size = int(size)
        members.append((name.decode().rstrip().rstrip("/"), int(mtime), int(uid), int(gid),
                        data[at + 60:at + 60 + size]))
        at += 60 + size + size % 2
    return members


def tar_part(deb, member):
    """The named tar member of a .deb, open."""
    return tarfile.open(fileobj=io.BytesIO(dict((m[0], m[4]) for m in ar_members(deb))[member]))


def tar_members(deb, member):
    """The entries of the named tar member of a .deb, in archive order."""
    with tar_part(deb, member) as t:
        return t.getmembers()


def file_sums(deb):
    """The md5sums of a .deb's files, as its control part lists them."""
    with tar_part(deb, "control.tar.gz") as t:
        return t.extractfile("./md5sums").read().decode()


def source_date():
    """The time every file of the package has: the last commit's, or in a
    tree that is no git checkout, midnight (UTC) of the newest release."""
    try:
        done = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%ct"], capture_output=True,
                              text=True)
        if done.returncode == 0:
            return int(done.stdout)
    except FileNotFoundError:
        pass
    newest = re.search(r"(?m)^## [0-9]\S* - (\d{4}-\d\d-\d\d)$", read(os.path.join(ROOT, "CHANGELOG.md")))
    return calendar.timegm(time.strptime(newest.group(1), "%Y-%m-%d"))


def rendered_man_page():
    """The man page as a reader sees it, plain text whatever the renderer's
    escapes: man strips its own formatting when the output is not a terminal
    unless MAN_KEEP_FORMATTING is set, and groff's SGR or overstrike escapes
    are removed should any pass."""
    env = dict(os.environ, MANWIDTH="80", GROFF_NO_SGR="1")
    env.pop("MAN_KEEP_FORMATTING", None)
    done = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", os.path.join(root, MAN)],
                          capture_output=True, env=env)
    text = re.sub(r"\x1b\[[0-9;]*m", "", done.stdout.decode())
    return done, re.sub(r".\x08", "", text)


def man_sections(text):
    """The rendered page by its headings (lines in the first column)."""
    sections, heading = {}, None
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Z ]*$", line):
            heading = line
            sections[heading] = []
        elif heading:
            sections[heading].append(line.strip())
    return dict((h, " ".join(w for w in lines if w)) for h, lines in sections.items())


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
        for path in ("usr/bin/morunata", desktop_entry(),
                     "usr/share/icons/hicolor/48x48/apps/morunata.png",
                     "usr/share/icons/hicolor/scalable/apps/morunata.svg", MAN,
                     DOC + "/README.md.gz", DOC + "/copyright", DOC + "/changelog.gz"):
            self.assertTrue(os.path.isfile(os.path.join(root, path)), path)
        self.assertTrue(os.access(os.path.join(root, "usr/bin/morunata"), os.X_OK))
        self.assertEqual(os.listdir(root), ["usr"])
        self.assertEqual(sorted(os.listdir(os.path.join(root, DOC))),
                         ["README.md.gz", "changelog.gz", "copyright"])

    def test_compressed_documents(self):
        """Compressed as gzip -9n does it: no file name, no time; the README
        is the tree's own."""
        for path in (DOC + "/README.md.gz", DOC + "/changelog.gz", MAN):
            with open(os.path.join(root, path), "rb") as f:
                head = f.read(10)
            flags, mtime = head[3], struct.unpack_from("<I", head, 4)[0]
            self.assertEqual((head[:3], flags & 0x08, mtime), (b"\x1f\x8b\x08", 0, 0), path)
        with gzip.open(os.path.join(root, DOC, "README.md.gz"), "rt", encoding="utf-8") as f:
            self.assertEqual(f.read(), read(os.path.join(ROOT, "README.md")))

    def test_desktop_entry(self):
        entry = os.path.join(root, desktop_entry())
        done = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry, encoding="utf-8")
        keys = parser["Desktop Entry"]
        self.assertEqual(keys["Name"], "モルナタ")
        # A launcher finds it by what it does, not only by its Japanese name.
        self.assertTrue(keys.get("GenericName", "").strip())
        self.assertIn("clipboard", keys.get("Keywords", "").lower().split(";"))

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
    def test_validates_cleanly(self):
        """Not an error, a warning or a hint, even pedantic, but for what the
        placeholder id and an older validator cannot help."""
        version = subprocess.run(["appstreamcli", "--version"], capture_output=True, check=True,
                                 text=True).stdout
        major = int(re.search(r"(\d+)\.\d+", version).group(1))
        component_id = ET.parse(metainfo_path()).getroot().findtext("id")
        allowed = set()
        if placeholder_app_id():
            allowed.add("cid-maybe-not-rdns " + component_id)  # .invalid is no known top-level domain
        if major < 1:
            allowed.add("unknown-tag developer")  # the tag came with appstream 1.0
        done = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo_path()],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        issues = re.findall(r"(?m)^[EWIP]: \S+ ([a-z0-9-]+(?: \S+)?)", done.stdout)
        self.assertTrue(set(issues) <= allowed, done.stdout)

    def test_developer_and_home_page(self):
        component = ET.parse(metainfo_path()).getroot()
        developer = component.find("developer")
        self.assertTrue(developer.get("id") and developer.findtext("name").strip())
        self.assertIsNone(component.find("developer_name"))  # deprecated
        homepage = component.findtext("url[@type='homepage']")
        self.assertRegex(homepage, r"^https://")
        self.assertEqual(field("Homepage"), homepage)

    def test_release_screenshot_rating_launchable(self):
        component = ET.parse(metainfo_path()).getroot()
        release = component.find("releases/release")
        self.assertEqual((release.get("version"), release.get("date")), (VERSION, changelog_date()))
        self.assertTrue(component.findtext("screenshots/screenshot/caption").strip())
        self.assertIsNotNone(component.find("content_rating"))
        launchable = component.findtext("launchable[@type='desktop-id']")
        self.assertEqual(launchable, component.findtext("id") + ".desktop")
        self.assertTrue(os.path.isfile(os.path.join(root, "usr/share/applications", launchable)))


class ManPage(unittest.TestCase):
    def test_renders_without_warnings(self):
        done, text = rendered_man_page()
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr.decode(), "")
        for heading in ("NAME", "SYNOPSIS", "COMMANDS", "ENVIRONMENT", "FILES", "EXIT STATUS", "NOTES"):
            self.assertRegex(text, r"(?m)^%s$" % heading)
        self.assertIn("morunata %s" % VERSION, text)
        self.assertNotRegex(text, r"[\x00-\x08\x1b]")

    def test_says_what_the_readme_says(self):
        """FILES names every file of the program folder the README names, and
        NOTES the portal that binds the hot keys."""
        readme = read(os.path.join(ROOT, "README.md"))
        sections = man_sections(rendered_man_page()[1])
        files = set(re.findall(r"`((?:youcantrashme\.dat|Restore\.ini)[^`]*)`", readme))
        self.assertIn("youcantrashme.dat.unread-YYYYMMDD-HHMMSS", files)
        for name in files:
            self.assertIn(name, sections["FILES"])
        portals = set(re.findall(r"org\.freedesktop\.portal\.\w+", readme))
        self.assertTrue(portals)
        for portal in portals:
            self.assertIn(portal, sections["NOTES"])
        self.assertIn("KDE Plasma", sections["NOTES"])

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


class Reproducible(unittest.TestCase):
    """The same tree gives the same package, byte for byte."""

    def test_times_owners_and_order(self):
        """Every time is the tree's own, every file root's, and the files
        are in order, so nothing of the build's moment or machine gets in."""
        when = source_date()
        members = ar_members(DEB)
        self.assertEqual([m[0] for m in members], ["debian-binary", "control.tar.gz", "data.tar.gz"])
        self.assertEqual({m[1:4] for m in members}, {(when, 0, 0)})
        for member in ("control.tar.gz", "data.tar.gz"):
            entries = tar_members(DEB, member)
            self.assertEqual({(e.mtime, e.uid, e.gid, e.uname, e.gname) for e in entries},
                             {(when, 0, 0, "root", "root")}, member)
        names = [e.name for e in tar_members(DEB, "data.tar.gz")]
        self.assertEqual(names, sorted(names))

    def test_built_again_elsewhere(self):
        """A fresh build in another folder gives the bytes of `make package`."""
        work = tempfile.mkdtemp(prefix="morunata-rebuild-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        env = dict(os.environ, PACKAGE_BUILD=os.path.join(work, "build"), PACKAGE_DIST=work)
        done = subprocess.run([os.path.join(ROOT, "scripts/package")], capture_output=True, text=True,
                              env=env, timeout=1400)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        again = os.path.join(work, os.path.basename(DEB))
        with open(DEB, "rb") as a, open(again, "rb") as b:
            same = a.read() == b.read()
        # On a difference, name the files that differ, and the archives' times
        # (a package made at another commit differs in those alone).
        sums = [set(file_sums(deb).splitlines()) for deb in (DEB, again)]
        times = [{m[1] for m in ar_members(deb)} for deb in (DEB, again)]
        self.assertTrue(same, "files that differ: %s; times %s against %s"
                        % (sorted(sums[0] ^ sums[1]), times[0], times[1]))


class OneVersion(unittest.TestCase):
    """The project version, wherever the downloads carry it."""

    def test_releases_agree(self):
        """CHANGELOG.md opens with the work not yet released, then this
        version, the newest release; the AppStream releases, the Debian
        changelog and the man page say the same."""
        changelog = read(os.path.join(ROOT, "CHANGELOG.md"))
        headings = re.findall(r"(?m)^## (.*)$", changelog)
        self.assertEqual(headings[0], "Unreleased")
        released = [tuple(h.split(" - ")) for h in headings[1:]]
        self.assertEqual(released[0], (VERSION, changelog_date()))

        component = ET.parse(metainfo_path()).getroot()
        self.assertEqual([(r.get("version"), r.get("date")) for r in component.findall("releases/release")],
                         released)

        with gzip.open(os.path.join(root, DOC, "changelog.gz"), "rt", encoding="utf-8") as f:
            debian = f.read()
        versions = re.findall(r"(?m)^morunata \(([^)]+)\) unstable; urgency=medium$", debian)
        dates = re.findall(r"(?m)^ -- .+>  \w\w\w, (\d\d) (\w\w\w) (\d{4}) ", debian)
        months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
        self.assertEqual(list(zip(versions, ["%s-%02d-%s" % (y, months.index(m) + 1, d)
                                             for d, m, y in dates])), released)

        with gzip.open(os.path.join(root, MAN), "rt", encoding="utf-8") as f:
            title = f.readline()
        self.assertEqual(title, '.TH MORUNATA 1 "%s" "morunata %s" "User Commands"\n'
                         % (changelog_date(), VERSION))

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
                manifest = re.search(rb'<assemblyIdentity [^>]*name="morunata" version="([^"]*)"', data)
                self.assertEqual(manifest.group(1).decode(), VERSION + ".0", exe)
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
