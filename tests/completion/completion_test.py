#!/usr/bin/env python3
"""The tools' bash completion, driven as bash drives it on Tab.

Each case is a command line with the cursor at its end: the line is split
into COMP_WORDS as readline splits it (blanks, then '=' and ':' as words of
their own), the completion is loaded on demand by the program's name from
the source folder through bash-completion's loader, its function called,
and COMPREPLY read back.  The commands and options each program's --help
lists must all be offered, so the completion cannot fall behind the tools.
"""

import argparse
import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest

ARGS = None

DRIVER = r'''
source "$1" || exit 1
COMP_LINE=$2
COMP_POINT=${#COMP_LINE}
shift 2
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_completion_loader "${COMP_WORDS[0]}"
registered=$(complete -p "${COMP_WORDS[0]}") || exit 1
case $registered in *" -F _tovrik"*) ;; *) echo "no tovrik completion: $registered" >&2; exit 1 ;; esac
func=${registered#*-F }
func=${func%% *}
$func "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''

BENCH = '''\
[relays]
uut_power = 5
"fan-relay" = 7   # quoted key

[inputs]
uut_ready = 3

[channels]
vsupply = { channel = 4, min = "2.40 V", max = "2.60 V" }

[simulate.inputs]
uut_ready = { follows = "uut_power", delay = "50 ms" }
'''

OTHER_BENCH = '''\
[relays]
lamp = 1
'''


def comp_words(line):
    """The words readline gives a completion for `line`."""
    words = []
    for token in re.split(r'[ \t]+', line):
        words.extend(re.findall(r'[=:]+|[^=:]+', token) or [''])
    return words


class Workspace:
    """A working folder of the test's own: bench files, recordings, a script."""

    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.path = self.tmp.name
        self.home = os.path.join(self.path, 'home')
        self.work = os.path.join(self.path, 'work')
        os.makedirs(self.home)
        os.makedirs(os.path.join(self.work, 'recordings'))
        # bash-completion's loader finds the completions here by name.
        user_dir = os.path.join(self.path, 'user-completion')
        os.makedirs(user_dir)
        os.symlink(os.path.abspath(ARGS.completions), os.path.join(user_dir, 'completions'))
        self.user_dir = user_dir
        files = {'bench.toml': BENCH, 'other.toml': OTHER_BENCH, 'rec.csv': '', 'rec.jsonl': '',
                 'notes.txt': '', 'run-check.sh': '#!/bin/sh\n'}
        for name, text in files.items():
            with open(os.path.join(self.work, name), 'w', encoding='utf-8') as f:
                f.write(text)
        script = os.path.join(self.work, 'run-check.sh')
        os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)

    def env(self, extra=None):
        env = {'PATH': '/usr/bin:/bin', 'HOME': self.home, 'LC_ALL': 'C.UTF-8',
               'BASH_COMPLETION_USER_DIR': self.user_dir}
        env.update(extra or {})
        return env

    def complete(self, line, env=None):
        ran = subprocess.run([ARGS.bash, '--norc', '--noprofile', '-c', DRIVER, 'driver',
                              ARGS.helpers, line] + comp_words(line),
                             cwd=self.work, env=self.env(env), capture_output=True, text=True,
                             check=False)
        if ran.returncode != 0:
            raise AssertionError(f'completing {line!r} failed: {ran.stderr.strip()}')
        return [word for word in ran.stdout.split('\n') if word]


def numbers(last):
    return [str(n) for n in range(last + 1)]


IO_COMMANDS = ['info', 'get', 'inputs', 'wait', 'set', 'clear', 'pulse', 'relays', 'analog',
               'temp', 'read', 'log', 'monitor', 'watch', 'control', 'check', 'plot', 'lines']
IO_JSON_COMMANDS = ['info', 'lines', 'get', 'inputs', 'relays', 'analog', 'temp', 'read', 'monitor',
                    'check']
SIM_COMMANDS = ['status', 'input', 'inputs', 'analog', 'temp', 'watch', 'trace', 'fault',
                'reset', 'play', 'run', 'bench']

# (line, what the reply is, or has and has not).  `is` compares as sets.
CASES = [
    # First word, and --json before the command narrowing it.
    ('tovrik-io-sim ', {'is': IO_COMMANDS}),
    ('tovrik-io se', {'is': ['set']}),
    ('tovrik-io-sim -', {'has': ['--bench', '--json', '--version', '--help']}),
    ('tovrik-io-sim --json ', {'is': IO_JSON_COMMANDS}),
    ('tovrik-io-sim --bench other.toml --json ', {'is': IO_JSON_COMMANDS}),
    ('tovrik-sim ', {'is': SIM_COMMANDS}),
    ('tovrik-sim --json ', {'is': ['status']}),
    # --json after the command, and not twice.
    ('tovrik-io-sim read -', {'has': ['--json', '--bench']}),
    ('tovrik-io-sim --json read -', {'not': ['--json'], 'has': ['--bench']}),
    ('tovrik-io-sim wait 3 1 -', {'has': ['--timeout', '--any'], 'not': ['--json']}),
    ('tovrik-sim status -', {'has': ['--json']}),
    ('tovrik-sim --json status -', {'not': ['--json']}),
    ('tovrik-sim reset -', {'is': ['--force', '--help', '-h']}),
    # Option values from a fixed set, spaced or after '='.
    ('tovrik-io-sim log --format ', {'is': ['csv', 'jsonl']}),
    ('tovrik-io-sim log --format=j', {'is': ['jsonl']}),
    ('tovrik-io-sim monitor --edge ', {'is': ['rising', 'falling', 'both']}),
    ('tovrik-io-sim monitor 3 --edge=f', {'is': ['falling']}),
    ('tovrik-io-sim log --count ', {'is': []}),
    ('tovrik-io-sim monitor --timeout 50 ', {'has': ['0', '31', 'relay:']}),
    ('tovrik-sim play rec.csv --speed ', {'is': []}),
    ('tovrik-sim fault ', {'is': ['none', 'no-board', 'adc-stuck']}),
    ('tovrik-sim input 3 ', {'is': ['0', '1', 'off', 'on', 'low', 'high']}),
    ('tovrik-sim input ', {'is': numbers(31)}),
    ('tovrik-sim analog ', {'is': numbers(10)}),
    ('tovrik-sim analog 4 ', {'is': []}),
    # Line numbers and the bench file's names (./bench.toml here).
    ('tovrik-io-sim set ', {'has': numbers(19) + ['all', 'uut_power', 'fan-relay'],
                            'not': ['20', 'uut_ready', 'vsupply']}),
    ('tovrik-io-sim clear 3,5,', {'has': ['3,5,0', '3,5,19', '3,5,uut_power'],
                                  'not': ['3,5,all']}),
    ('tovrik-io-sim get uut', {'is': ['uut_ready']}),
    ('tovrik-io-sim wait ', {'has': numbers(31) + ['all', 'uut_ready'], 'not': ['32']}),
    ('tovrik-io-sim wait 3 ', {'is': ['0', '1']}),
    ('tovrik-io-sim wait --timeout 20 uut_ready ', {'is': ['0', '1']}),
    ('tovrik-io-sim pulse ', {'has': ['19', 'uut_power'], 'not': ['all', '20']}),
    ('tovrik-io-sim pulse 5 ', {'is': []}),
    ('tovrik-io-sim analog ', {'has': numbers(10) + ['vsupply'], 'not': ['11']}),
    ('tovrik-io-sim monitor rel', {'is': ['relay:']}),
    ('tovrik-io-sim monitor relay:1', {'is': ['1'] + [str(n) for n in range(10, 20)]}),
    ('tovrik-io-sim monitor relay:uut', {'is': ['uut_power']}),
    ('tovrik-io-sim monitor uut', {'is': ['uut_ready']}),
    # The bench file named on the line, after the command too, or by the
    # environment, wins over ./bench.toml.
    ('tovrik-io-sim --bench other.toml set ', {'has': ['lamp'], 'not': ['uut_power']}),
    ('tovrik-io-sim set --bench=other.toml l', {'is': ['lamp']}),
    (('tovrik-io-sim set ', {'TOVRIK_BENCH': 'other.toml'}),
     {'has': ['lamp'], 'not': ['uut_power']}),
    ('tovrik-io-sim --bench missing.toml set ', {'has': ['19'], 'not': ['uut_power']}),
    # Files.
    ('tovrik-io-sim log --output ', {'is': ['rec.csv', 'rec.jsonl', 'recordings']}),
    ('tovrik-io-sim log --output=rec.j', {'is': ['rec.jsonl']}),
    ('tovrik-io-sim --bench ', {'is': ['bench.toml', 'other.toml', 'recordings']}),
    ('tovrik-sim play ', {'is': ['rec.csv', 'rec.jsonl', 'recordings']}),
    ('tovrik-sim play rec.csv ', {'is': []}),
    ('tovrik-sim bench o', {'is': ['other.toml']}),
    # The inner command of control -- and run --.
    ('tovrik-io-sim control ', {'is': ['--']}),
    ('tovrik-io-sim control -- ./run-', {'is': ['./run-check.sh']}),
    ('tovrik-io-sim control -- tovrik-sim fa', {'is': ['fault']}),
    ('tovrik-io-sim control -- tovrik-io-sim set 1', {'has': ['1', '19'], 'not': ['2']}),
    ('tovrik-io-sim --bench other.toml control -- tovrik-io-sim monitor relay:',
     {'has': ['0', '19'], 'not': ['relay:0']}),
    ('tovrik-sim run ', {'is': ['--']}),
    ('tovrik-sim run -- tovrik-io-sim w', {'is': ['wait', 'watch']}),
    ('tovrik-sim run -- tovrik-io-sim --json ', {'is': IO_JSON_COMMANDS}),
]


def help_listing(program, *command):
    """The subcommands and options the program's --help lists."""
    ran = subprocess.run([program, *command, '--help'], capture_output=True, text=True,
                         check=True, env={'PATH': '/usr/bin:/bin'})
    commands, options, section = [], [], None
    for line in ran.stdout.splitlines():
        if re.match(r'^\S.*:$', line):
            section = line[:-1]
            continue
        if not line.startswith('  ') or line.startswith('   '):
            continue
        first = line.split()[0]
        if section == 'Subcommands':
            commands.append(first)
        elif section == 'Options':
            options.extend(first.split(','))
    return commands, options


class CompletionTest(unittest.TestCase):
    def setUp(self):
        self.workspace = Workspace()
        self.addCleanup(self.workspace.tmp.cleanup)

    def check(self, line, expected, env=None):
        reply = self.workspace.complete(line, env)
        if 'is' in expected:
            self.assertEqual(sorted(set(reply)), sorted(set(expected['is'])), line)
        for word in expected.get('has', []):
            self.assertIn(word, reply, line)
        for word in expected.get('not', []):
            self.assertNotIn(word, reply, line)

    def test_cases(self):
        for line, expected in CASES:
            env = None
            if isinstance(line, tuple):
                line, env = line
            with self.subTest(line=line, env=env):
                self.check(line, expected, env)

    def test_everything_the_help_lists_is_offered(self):
        for program, name in ((ARGS.tovrik_io_sim, 'tovrik-io-sim'),
                              (ARGS.tovrik_sim, 'tovrik-sim')):
            commands, options = help_listing(program)
            self.assertTrue(commands and options, f'{name} --help lists nothing')
            with self.subTest(program=name):
                self.check(f'{name} ', {'has': commands})
                self.check(f'{name} -', {'has': options})
            for command in commands:
                _, command_options = help_listing(program, command)
                with self.subTest(program=name, command=command):
                    self.check(f'{name} {command} -', {'has': command_options})


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ('--bash', '--helpers', '--completions', '--tovrik-io-sim', '--tovrik-sim'):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    if not os.path.exists(ARGS.helpers):
        sys.exit(f'{ARGS.helpers} is missing: install bash-completion (make deps)')
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == '__main__':
    main()
