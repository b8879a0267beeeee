"""The package as `cmake --install --component python` lays it out (where
Debian's python3 finds it under the prefix, with the pytest plugin's entry
point, and working from there), and as the venv commands of docs/python.md
install it from a copy of the source tree, without any package index."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from simulated_bench import DEADLINE, SimulatedBenchCase, program

TOP = os.path.join(os.path.dirname(__file__), "..", "..")
SOURCE = os.path.join(TOP, "python", "tovrik")


class InstallTest(SimulatedBenchCase):
    def test_the_python_component_installs_the_package_that_works_from_there(self) -> None:
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(
                [program("TOVRIK_CMAKE"), "--install", program("TOVRIK_BUILD_DIR"),
                 "--component", "python", "--prefix", prefix],
                check=True, capture_output=True, timeout=DEADLINE * 6,
            )
            installed = []
            for folder, _, files in os.walk(prefix):
                installed += [os.path.relpath(os.path.join(folder, f), prefix) for f in files]
            packages_dir = program("TOVRIK_PYTHON_DIR")
            configured = program("TOVRIK_INSTALL_PREFIX")
            if configured in ("/usr", "/usr/local"):
                # Where Debian's python3 looks under that prefix by itself.
                self.assertIn(os.path.join(configured, packages_dir), sys.path)
            package = os.path.join(packages_dir, "tovrik")
            sources = sorted(
                f for f in os.listdir(SOURCE) if f.endswith(".py") or f == "py.typed"
            )
            info = os.path.join(packages_dir, f"tovrik-{program('TOVRIK_PROJECT_VERSION')}.dist-info")
            self.assertEqual(
                sorted(installed),
                sorted(
                    [os.path.join(package, f) for f in sources]
                    + [os.path.join(info, f) for f in ("METADATA", "entry_points.txt", "top_level.txt")]
                ),
            )

            packages = os.path.join(prefix, packages_dir)
            found = dict(os.environ, PYTHONPATH=packages)
            # Only the installed package's own entry points: other pytest
            # plugins the machine has (labgrid's) are not ours to count.
            plugin = subprocess.run(
                [sys.executable, "-c",
                 "from importlib.metadata import entry_points, version\n"
                 "print(version('tovrik'), [(e.name, e.value) for e in entry_points(group='pytest11')\n"
                 "                          if e.value.startswith('tovrik')])"],
                env=found, capture_output=True, text=True, timeout=DEADLINE, check=True,
            )
            self.assertEqual(
                plugin.stdout,
                f"{program('TOVRIK_PROJECT_VERSION')} [('tovrik', 'tovrik.pytest_plugin')]\n",
            )
            where = subprocess.run(
                [sys.executable, "-c", "import tovrik; print(tovrik.__file__)"],
                env=found, capture_output=True, text=True, timeout=DEADLINE, check=True,
            )
            self.assertEqual(where.stdout, os.path.join(prefix, package, "__init__.py") + "\n")
            done = subprocess.run(
                [sys.executable, "-m", "tovrik", "--simulated"],
                env=found, capture_output=True, text=True, timeout=DEADLINE,
            )
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stdout.splitlines()[0], "driver 1.2, simulated board")

    def test_the_guide_venv_commands_install_it_offline(self) -> None:
        """python3 -m venv --system-site-packages, then pip install
        --no-build-isolation from the source tree: no index is reached (pip
        is told there is none), and the venv's python finds the library
        where the system's loader finds it (LD_LIBRARY_PATH stands in for an
        installed library here)."""
        copy = os.path.join(self.folder, "clone")
        shutil.copytree(os.path.join(TOP, "python"), os.path.join(copy, "python"),
                        ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
        shutil.copytree(os.path.join(TOP, "examples", "pytest"), os.path.join(copy, "bench"))
        os.remove(os.path.join(copy, "bench", "conftest.py"))  # the entry point loads it
        venv = os.path.join(self.folder, "venv")
        offline = {k: v for k, v in os.environ.items()
                   if k not in ("PYTHONPATH", "TOVRIK_LIBRARY_PATH")}
        offline.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
        for command in (
            ["/usr/bin/python3", "-m", "venv", "--system-site-packages", venv],
            [os.path.join(venv, "bin", "pip"), "install", "--no-build-isolation", "./python"],
        ):
            done = subprocess.run(command, cwd=copy, env=offline, capture_output=True,
                                  text=True, timeout=DEADLINE * 6)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        python = os.path.join(venv, "bin", "python")
        version = subprocess.run([python, "-c", "import tovrik; print(tovrik.__version__)"],
                                 cwd=self.folder, env=offline, capture_output=True, text=True,
                                 timeout=DEADLINE)
        self.assertEqual(version.stdout, program("TOVRIK_PROJECT_VERSION") + "\n", version.stderr)
        loaded = dict(offline, LD_LIBRARY_PATH=program("TOVRIK_LIBRARY_PATH"))
        bench = subprocess.run([python, "-m", "pytest", "-p", "no:cacheprovider",
                                "--tovrik-board=simulated", "bench"], cwd=copy, env=loaded,
                               capture_output=True, text=True, timeout=DEADLINE * 3)
        self.assertEqual(bench.returncode, 0, bench.stdout + bench.stderr)
        self.assertIn("tovrik board: simulated (libtovrik-sim.so.1)", bench.stdout)

if __name__ == "__main__":
    unittest.main()
