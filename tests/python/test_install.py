"""The package as `cmake --install --component python` lays it out: where
Debian's python3 finds it under the prefix, and working from there."""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile
import unittest

from simulated_bench import DEADLINE, SimulatedBenchCase, program

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..", "python", "tovrik")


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
            package = os.path.join("lib", "python3", "dist-packages", "tovrik")
            sources = sorted(f for f in os.listdir(SOURCE) if f.endswith(".py"))
            self.assertEqual(sorted(installed), [os.path.join(package, f) for f in sources])

            packages = os.path.join(prefix, "lib", "python3", "dist-packages")
            found = dict(os.environ, PYTHONPATH=packages)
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

if __name__ == "__main__":
    unittest.main()
