"""tovrik-io plot end to end: a recording with names drawn by gnuplot into
SVG and PNG, and exported as VCD; what each file holds is checked (the
lanes that changed, named from the recording and the bench file, the limit
band and the breaches; a PNG of the size drawn; a VCD a reader takes), and
the refusals come before anything is written.

    plot_test.py TOVRIK_IO_SIM WORKDIR
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

IO = sys.argv.pop(1)
WORKDIR = sys.argv.pop(1)

HEADER = ("time (tovrik-log 1),inputs,relays," + ",".join(f"count{n}" for n in range(11)) + "," +
          ",".join(f"volts{n}" for n in range(11)) + ",degC")
NAMES = "names,3=uut_ready,5=uut_power,,,,,vsupply,,,,,,,,,,,vsupply,,,,,,,"


def row(ms: int, inputs: int, relays: int, count4: int) -> str:
    counts = [0] * 11
    counts[4] = count4
    counts[10] = 1379
    volts = [f"{c / 819:.3f}" for c in counts]
    return (f"2026-12-22T21:30:{ms // 1000:02d}.{ms % 1000:03d}+01:00,0x{inputs:08X},0x{relays:05X}," +
            ",".join(map(str, counts)) + "," + ",".join(volts) + ",25.00")


# Relay 5 on at 100 ms, input 3 follows at 150 ms, the supply rises to 2.5 V
# and sags below its 2.4 V minimum at 300 ms; relay 5 off at 400 ms.
ROWS = [row(0, 0, 0, 0), row(100, 0, 1 << 5, 0), row(150, 1 << 3, 1 << 5, 2048),
        row(200, 1 << 3, 1 << 5, 2048), row(300, 1 << 3, 1 << 5, 1900),
        row(400, 0, 0, 0), row(500, 0, 0, 0)]
BENCH = ('[relays]\nuut_power = 5\n[inputs]\nuut_ready = 3\n[channels]\n'
         'vsupply = { channel = 4, min = "2.40 V", max = "2.60 V" }\n'
         'spare = { channel = 7 }\n')


class Plot(unittest.TestCase):
    def setUp(self) -> None:
        shutil.rmtree(WORKDIR, ignore_errors=True)
        os.makedirs(WORKDIR)
        self.recording = self.write("run.csv", "\n".join([HEADER, NAMES] + ROWS) + "\n")
        self.bench = self.write("names.toml", BENCH)
        self.env = {"PATH": os.environ["PATH"], "HOME": WORKDIR,
                    "TOVRIK_SIM_STATE": os.path.join(WORKDIR, "none.state")}

    def write(self, name: str, text: str) -> str:
        path = os.path.join(WORKDIR, name)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        return path

    def io(self, *args: str, env: dict[str, str] | None = None) -> subprocess.CompletedProcess[str]:
        return subprocess.run([IO, *args], capture_output=True, text=True, cwd=WORKDIR,
                              env=env or self.env, timeout=60, check=False)

    def plotted(self, *args: str) -> str:
        run = self.io("plot", self.recording, *args)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        return run.stdout

    def svg_texts(self, path: str) -> list[str]:
        tree = ElementTree.parse(path)  # the SVG is well-formed XML
        return ["".join(node.itertext()).strip() for node in tree.iter("{http://www.w3.org/2000/svg}text")]

    def test_the_svg_names_the_lanes_that_changed_and_marks_the_breaches(self) -> None:
        svg = os.path.join(WORKDIR, "run.svg")
        self.plotted("--bench", self.bench, "-o", svg)
        texts = self.svg_texts(svg)
        for label in ("in 3 uut_ready", "relay 5 uut_power", "ch 4 vsupply",
                      "ch 4 vsupply limits", "ch 4 vsupply outside its limits",
                      "inputs", "relays", "volts", "seconds from the first sample"):
            self.assertIn(label, texts)
        self.assertFalse([t for t in texts if re.match(r"(in|relay|ch) (0|1|2|7)\b", t)],
                         "only the lanes that changed")
        # A point for each sample outside 2.40..2.60 V (0, 100, 300, 400 and
        # 500 ms; those at 150 and 200 ms are within), and one in the key.
        ns = "{http://www.w3.org/2000/svg}"
        breaches = [group for group in ElementTree.parse(svg).iter(ns + "g")
                    if group.findtext(ns + "title") == "ch 4 vsupply outside its limits"]
        self.assertEqual(len(breaches), 1)
        self.assertEqual(len(list(breaches[0].iter(ns + "use"))), 5 + 1)

        every = os.path.join(WORKDIR, "every.svg")
        self.plotted("--all", "-o", every)
        texts = self.svg_texts(every)
        for label in ("in 0", "in 31", "relay 19", "ch 10", "in 3 uut_ready"):
            self.assertIn(label, texts)
        self.assertNotIn("ch 4 vsupply limits", texts, "no bench file, no limits")

    def test_the_png_is_drawn_at_its_size(self) -> None:
        png = os.path.join(WORKDIR, "run.PNG")
        self.plotted("--output", png)
        with open(png, "rb") as file:
            head = file.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        width, height = struct.unpack(">II", head[16:24])
        self.assertEqual(width, 1100)
        self.assertGreater(height, 400)

    def test_the_vcd_holds_every_change_at_its_time(self) -> None:
        vcd = os.path.join(WORKDIR, "run.vcd")
        self.plotted("--vcd", vcd)
        with open(vcd, encoding="ascii") as file:
            text = file.read()
        wires = dict(re.findall(r"\$var wire 1 (\S+) (\S+) \$end", text))
        reals = dict(re.findall(r"\$var real 64 (\S+) (\S+) \$end", text))
        self.assertEqual(sorted(wires.values()), ["in3_uut_ready", "relay5_uut_power"])
        self.assertEqual(list(reals.values()), ["ch4_vsupply"])
        self.assertIn("$timescale 1 ms $end", text)
        # Replay the dump: the value of each lane at every time.
        changes: dict[str, list[tuple[int, str]]] = {name: [] for name in [*wires.values(), *reals.values()]}
        names = {**wires, **reals}
        now = 0
        for line in text.split("$enddefinitions $end\n")[1].splitlines():
            if line.startswith("#"):
                now = int(line[1:])
            elif line[:1] in "01" and line[1:] in names:
                changes[names[line[1:]]].append((now, line[0]))
            elif line.startswith("r"):
                value, code = line[1:].split()
                changes[names[code]].append((now, value))
        self.assertEqual(changes["relay5_uut_power"], [(0, "0"), (100, "1"), (400, "0")])
        self.assertEqual(changes["in3_uut_ready"], [(0, "0"), (150, "1"), (400, "0")])
        self.assertEqual(changes["ch4_vsupply"],
                         [(0, "0.000"), (150, "2.501"), (300, "2.320"), (400, "0.000")])
        sigrok = shutil.which("sigrok-cli")
        if sigrok:
            shown = subprocess.run([sigrok, "-I", "vcd", "-i", vcd, "--show"], capture_output=True,
                                   text=True, timeout=60, check=False)
            self.assertEqual(shown.returncode, 0, shown.stderr)
            self.assertIn("- in3_uut_ready: logic", shown.stdout)
            self.assertIn("- relay5_uut_power: logic", shown.stdout)

    def test_refusals_come_before_anything_is_written(self) -> None:
        cases = [
            (["plot", self.recording], 2, "plot needs -o FILE.svg or FILE.png, or --vcd FILE.vcd"),
            (["plot", self.recording, "-o", "run.pdf"], 2, "output 'run.pdf' is neither .svg nor .png"),
            (["plot", "missing.csv", "-o", "x.svg"], 2,
             "missing.csv: cannot be read (No such file or directory)"),
            (["plot", self.write("bad.csv", HEADER + "\n" + NAMES + "\n" + ROWS[0] + "\n1,2\n"),
              "--vcd", "x.vcd"], 2, "bad.csv: line 4: 2 columns where a row has 26"),
        ]
        for args, status, says in cases:
            with self.subTest(args=args):
                run = self.io(*args)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertEqual(run.stdout, "")
                self.assertTrue(run.stderr.startswith("tovrik-io-sim: "), run.stderr)
                self.assertIn(says, run.stderr)
                self.assertEqual(run.stderr.count("\n"), 1)
        self.assertFalse([f for f in os.listdir(WORKDIR) if f.startswith("x.")])
        # No gnuplot on PATH: said so, with where to get it.
        bare = os.path.join(WORKDIR, "bare")
        os.makedirs(bare)
        run = self.io("plot", self.recording, "-o", "x.svg", env={**self.env, "PATH": bare})
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr,
                         "tovrik-io-sim: plot needs gnuplot (Debian: apt install gnuplot-nox)\n")


if __name__ == "__main__":
    unittest.main()
