"""Every place that states the project's version says the same: the sources
that carry it written out (checked against project() in the top
CMakeLists.txt), and what the build made, what `cmake --install` lays out
and what the Debian packages hold.  The same for the soname's ABI number
and the oldest Python the package runs on.  Lists every difference, then
exits 1.

    versions_test.py --project 1.2.0 --abi 1 --source SOURCE_DIR
        [--build BUILD_DIR] [--install BUILD_DIR --cmake CMAKE] [--debs DEBS_DIR]
"""

from __future__ import annotations

import argparse
import ctypes
import gzip
import re
import subprocess
import sys
import tempfile
from pathlib import Path


class Report:
    def __init__(self, project: str, abi: str) -> None:
        self.project = project
        self.abi = abi
        self.api = api_number(project)
        self.python: str | None = None  # the source's requires-python
        self.problems: list[str] = []
        self.places = 0

    def expect(self, where: object, what: str, said: object, wanted: object) -> None:
        self.places += 1
        if said != wanted:
            self.problems.append(f"{where}: {what} is {said!r}, expected {wanted!r}")

    def fail(self, message: str) -> None:
        self.problems.append(message)


def api_number(version: str) -> int:
    major, minor, patch = (int(part) for part in version.split("."))
    return major << 16 | minor << 8 | patch


def version_key(version: str) -> tuple[int, ...]:
    return tuple(int(part) for part in version.split("."))


def first(pattern: str, text: str) -> str | None:
    found = re.search(pattern, text, re.MULTILINE)
    return found.group(1) if found else None


def python_minimum(requirement: str | None) -> str | None:
    """">=3.11" and ">= 3.11" alike."""
    return re.sub(r"\s+", "", requirement) if requirement else None


# The sources: what is written out there.

def check_sources(source: Path, report: Report) -> None:
    top = (source / "CMakeLists.txt").read_text()
    report.expect("CMakeLists.txt", "project()'s version",
                  first(r"^project\(tovrik VERSION (\S+) ", top), report.project)
    report.expect("CMakeLists.txt", "TOVRIK_ABI_VERSION",
                  first(r"^set\(TOVRIK_ABI_VERSION (\d+)\)", top), report.abi)

    python = source / "python"
    init = (python / "tovrik" / "__init__.py").read_text()
    report.expect("python/tovrik/__init__.py", "__version__",
                  first(r'^__version__ = "([^"]*)"$', init), report.project)
    pyproject = (python / "pyproject.toml").read_text()
    report.expect("python/pyproject.toml", "the version's source",
                  first(r"^version = (\{.*\})$", pyproject), '{attr = "tovrik.__version__"}')
    report.python = python_minimum(first(r'^requires-python = "([^"]+)"$', pyproject))
    if report.python is None:
        report.fail("python/pyproject.toml: no requires-python")
    metadata = (python / "dist-info" / "METADATA.in").read_text()
    report.expect("python/dist-info/METADATA.in", "Version",
                  first(r"^Version: (.*)$", metadata), "@TOVRIK_PYTHON_VERSION@")
    report.expect("python/dist-info/METADATA.in", "Requires-Python",
                  first(r"^Requires-Python: (.*)$", metadata), "@TOVRIK_PYTHON_REQUIRES@")
    loader = (python / "tovrik" / "_driver.py").read_text()
    for name in ("REAL_LIBRARY", "SIMULATED_LIBRARY"):
        report.expect("python/tovrik/_driver.py", f"{name}'s soname number",
                      first(rf'^{name} = "libtovrik(?:-sim)?\.so\.(\d+)"$', loader), report.abi)

    debian = source / "debian"
    changelog = (debian / "changelog").read_text()
    report.expect("debian/changelog", "the latest entry's upstream version",
                  first(r"^tovrik \(([^)-]+)-[^)]+\) ", changelog), report.project)
    control = (debian / "control").read_text()
    report.expect("debian/control", "X-Python3-Version",
                  python_minimum(first(r"^X-Python3-Version: (.*)$", control)), report.python)
    report.expect("debian/control", "the runtime package",
                  first(r"^Package: (libtovrik\d+)$", control), f"libtovrik{report.abi}")
    for symbols in sorted(debian.glob(f"libtovrik{report.abi}.symbols*")):
        where = f"debian/{symbols.name}"
        text = symbols.read_text()
        for soname, package in re.findall(r"^(\S+\.so\.\d+) (\S+) #MINVER#$", text, re.MULTILINE):
            report.expect(where, f"{soname}'s package", package, f"libtovrik{report.abi}")
            report.expect(where, "soname number", soname.rsplit(".", 1)[1], report.abi)
        # A call first exported by a version not yet made would ask for a
        # library that does not exist.
        for call, version in re.findall(r"^ (\S+)@Base (\S+)$", text, re.MULTILINE):
            report.places += 1
            if version_key(version) > version_key(report.project):
                report.fail(f"{where}: {call} came with {version}, after {report.project}")
        report.expect(where, "tovrik_version's version",
                      first(r"^ tovrik_version@Base (\S+)$", text), report.project)

    for page in sorted((source / "docs" / "man").iterdir()):
        text = page.read_text()
        if not text.startswith(".so "):
            report.expect(f"docs/man/{page.name}", "the title's version",
                          first(r'^\.TH \S+ \d "[^"]*" "tovrik ([^"]*)"', text),
                          "@PROJECT_VERSION@")
    # Prose that names a version names this one (or a Debian revision of it).
    guides = sorted(str(p.relative_to(source)) for p in (source / "docs").glob("*.md"))
    for doc in ["README.md", "debian/README.source"] + guides:
        text = (source / doc).read_text()
        for said in re.findall(r"(?<![\w.])(\d+\.\d+\.\d+)(?![.\d])", text):
            report.expect(doc, "a version named", said, report.project)


# What the build made and what is installed: each kind of file, found by its
# name under a tree, and what it says.

def header_versions(path: Path, report: Report) -> None:
    text = path.read_text()
    report.expect(path, "TOVRIK_VERSION_STRING",
                  first(r'^#define TOVRIK_VERSION_STRING "([^"]*)"', text), report.project)
    parts = [first(rf"^#define TOVRIK_VERSION_{part} (\d+)$", text)
             for part in ("MAJOR", "MINOR", "PATCH")]
    report.expect(path, "the parts", ".".join(str(p) for p in parts), report.project)
    api = first(r"^#define TOVRIK_API_VERSION (0x[0-9A-Fa-f]+)\b", text)
    report.expect(path, "TOVRIK_API_VERSION", api and int(api, 16), report.api)


def pc_version(path: Path, report: Report) -> None:
    report.expect(path, "Version", first(r"^Version: (.*)$", path.read_text()), report.project)


def cmake_version(path: Path, report: Report) -> None:
    report.expect(path, "PACKAGE_VERSION",
                  first(r'^set\(PACKAGE_VERSION "([^"]*)"\)', path.read_text()), report.project)


def metadata_versions(path: Path, report: Report) -> None:
    text = path.read_text()
    report.expect(path, "Version", first(r"^Version: (.*)$", text), report.project)
    report.expect(path, "Requires-Python",
                  python_minimum(first(r"^Requires-Python: (.*)$", text)), report.python)
    if path.parent.name.endswith(".dist-info"):
        report.expect(path.parent, "the folder's version",
                      first(r"^tovrik-(.*)\.dist-info$", path.parent.name), report.project)


def package_version(path: Path, report: Report) -> None:
    report.expect(path, "__version__",
                  first(r'^__version__ = "([^"]*)"$', path.read_text()), report.project)


def page_version(path: Path, report: Report) -> None:
    data = path.read_bytes()
    text = (gzip.decompress(data) if path.suffix == ".gz" else data).decode()
    if not text.startswith(".so "):
        report.expect(path, "the title's version",
                      first(r'^\.TH \S+ \d "[^"]*" "tovrik ([^"]*)"', text), report.project)


def library_versions(link: Path, report: Report) -> None:
    """libtovrik.so.1 and libtovrik-sim.so.1: the file they lead to
    (libtovrik.so.1.2.0), its soname, and (the simulated board's, which
    needs no board) what tovrik_version answers."""
    path = link.resolve()
    name, _, version = path.name.partition(".so.")
    report.expect(link, "the file's version", version, report.project)
    dynamic = subprocess.run(["objdump", "-p", str(path)], capture_output=True, text=True,
                             check=True).stdout
    report.expect(path, "soname", first(r"^\s*SONAME\s+(\S+)$", dynamic),
                  f"{name}.so.{report.abi}")
    if name == "libtovrik-sim":
        library = ctypes.CDLL(str(path))
        library.tovrik_version.restype = ctypes.c_uint32
        library.tovrik_version.argtypes = []
        report.expect(path, "tovrik_version()", library.tovrik_version(), report.api)


# (what, its file names, how to read it); links are left out but for the
# libraries, which are found by their soname's link ({abi}).
KINDS = [
    ("the version header", ["tovrik_version.h"], header_versions),
    ("a pkg-config file", ["tovrik*.pc"], pc_version),
    ("the CMake package's version file", ["tovrikConfigVersion.cmake"], cmake_version),
    ("the Python package's metadata", ["METADATA"], metadata_versions),
    ("the Python package", ["tovrik/__init__.py"], package_version),
    ("a manual page", ["man*/*.[135]", "man*/*.[135].gz"], page_version),
    ("a shared library", ["libtovrik.so.{abi}", "libtovrik-sim.so.{abi}"], library_versions),
]


def check_tree(tree: Path, folders: list[str], report: Report, absent: tuple[str, ...] = ()) -> None:
    """Every kind of file but those absent found at least once under the
    folders of tree, and each one checked."""
    for kind, patterns, check in KINDS:
        found = sorted({
            path
            for folder in folders
            for pattern in patterns
            for path in (tree / folder).rglob(pattern.format(abi=report.abi))
            if path.is_file() and (check is library_versions or not path.is_symlink())
        })
        if not found and kind not in absent:
            report.fail(f"{tree}: no {kind} ({' '.join(patterns)}) under {', '.join(folders)}")
        for path in found:
            check(path, report)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--project", required=True)
    parser.add_argument("--abi", required=True)
    parser.add_argument("--source", type=Path, required=True)
    parser.add_argument("--build", type=Path)
    parser.add_argument("--install", type=Path)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--debs", type=Path)
    args = parser.parse_args()
    report = Report(args.project, args.abi)

    check_sources(args.source, report)
    with tempfile.TemporaryDirectory() as work:
        if args.build:
            # Only what the build made for installing; the tests' own copies
            # of the tree (the package build's) are left alone.
            # The Python package itself is the source's (checked above).
            check_tree(args.build, ["include", "packaging", "python", "man"], report,
                       absent=("the Python package",))
        if args.install:
            prefix = Path(work, "prefix")
            subprocess.run([args.cmake, "--install", str(args.install), "--prefix", str(prefix)],
                           check=True, capture_output=True)
            check_tree(prefix, ["."], report)
        if args.debs:
            root = Path(work, "root")
            debs = sorted(d for d in args.debs.glob("*.deb") if "-dbgsym_" not in d.name)
            if not debs:
                report.fail(f"no packages in {args.debs}")
            for deb in debs:
                subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
            check_tree(root, ["."], report)

    for problem in report.problems:
        print(problem, file=sys.stderr)
    if report.problems:
        return 1
    print(f"{report.places} places say version {report.project}, ABI {report.abi}, "
          f"Python {report.python}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
