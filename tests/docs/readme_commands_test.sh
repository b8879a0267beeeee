#!/bin/sh
# Every command the README gives (each line of its code blocks), as it
# stands, and every relative link of the README and the guides.
#
# Run, in a folder laid out as a clone after `make build` (build/ is this
# build) on a simulated board of the test's own, with none of the runner's
# TOVRIK_* and XDG_* settings:
#   - the five-line bench check (and its copy in docs/scripting.md): it fails
#     when input 3 stays 0, and passes when tovrik-sim sets it from beside
#     the check while it waits;
#   - the tour's tovrik-sim lines with their alias, in one shell: each exits
#     0 with nothing on stderr, and the board is then as their comments say;
#   - cmake --install, into a DESTDIR of the test's own.
# Checked instead, since they need a terminal, root or the package lists:
#   - make TARGET: the Makefile has the target (make -n);
#   - sudo ldconfig: ldconfig is there;
#   - sudo adduser USER tovrik: the tovrik package's postinst makes the group;
#   - the pytest command: python_command_tests runs it (test_command.py).
# A command that none of these covers fails the test: a new one needs a
# case here.
#   readme_commands_test.sh SOURCE_DIR BUILD_DIR TOVRIK_IO_SIM TOVRIK_SIM WORK_DIR
set -u
source=$1 build=$2 io=$3 sim=$4 work=$5
readme=$source/README.md
rm -rf "$work" && mkdir -p "$work/clone" || exit 1
clone=$work/clone
ln -s "$build" "$clone/build" || exit 1
for name in $(env | sed -n 's/^\(\(TOVRIK\|XDG\)_[A-Za-z0-9_]*\)=.*/\1/p'); do
    unset "$name"
done
export TOVRIK_SIM_STATE="$work/board.state"
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# code_lines FILE: each line of the file's code blocks, indented or fenced as
# shell (a fence without a language, sh, bash or shell), without the indent.
code_lines() {
    awk '/^```/ { if (fence) { fence = 0 } else { fence = 1; shell = ($0 ~ /^``` *(sh|bash|shell)? *$/) }
                  next }
         fence { if (shell) print; next }
         /^    / && (blank || block) { print substr($0, 5); block = 1; blank = 0; next }
         /^ *$/ { blank = 1; next }
         { blank = 0; block = 0 }' "$1"
}

# The five-line check of FILE: the indented block after "A five-line bench
# check", run from the clone as it stands.
five_line_check() {
    awk '/^A five-line bench check/ {found = 1; next}
         found && /^    / {print substr($0, 5); started = 1; next}
         found && started {exit}' "$1" > "$work/check.sh"
    lines=$(grep -c . "$work/check.sh")
    if [ "$lines" -ne 5 ]; then
        fail "$1: the check has $lines lines, not 5: $(cat "$work/check.sh")"
        return
    fi
    "$sim" reset > /dev/null || exit 1
    if (cd "$clone" && sh "$work/check.sh") > "$work/out" 2>&1; then
        fail "$1: the check passed with input 3 at 0"
    fi
    grep -q '^FAIL: no input 3$' "$work/out" || fail "$1: the check said '$(cat "$work/out")'"
    [ "$("$io" relays)" = none ] || fail "$1: relays left on after the failed check"
    (cd "$clone" && sh "$work/check.sh") > "$work/out" 2>&1 &
    check=$!
    "$sim" input 3 1 > /dev/null
    wait "$check"
    [ "$(cat "$work/out")" = PASS ] || fail "$1: the check said '$(cat "$work/out")' with input 3 at 1"
    # Relays 5 and 8 were switched on and off again.
    [ "$("$io" relays)" = none ] || fail "$1: relays left on after the check passed"
}

five_line_check "$readme"
five_line_check "$source/docs/scripting.md"

# Each of the README's commands to the check that covers it.
: > "$work/tour.sh"
: > "$work/install.sh"
code_lines "$readme" > "$work/commands"
[ -s "$work/commands" ] || fail "no command found in the README"
while IFS= read -r line; do
    # shellcheck disable=SC2016 # '$io ' is the README's own variable
    case $line in
    '') ;;
    'make '*)
        target=${line#make }
        target=${target%%[ #]*}
        env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -n -C "$source" "$target" > /dev/null 2>&1 ||
            fail "the Makefile has no target '$target' ($line)" ;;
    'alias tovrik-sim='* | 'tovrik-sim '*) printf '%s\n' "$line" >> "$work/tour.sh" ;;
    'io='* | '$io '*) ;; # the five-line check, run above
    'cmake --install '*) printf '%s\n' "$line" >> "$work/install.sh" ;;
    'sudo ldconfig'*)
        PATH="$PATH:/usr/sbin:/sbin" command -v ldconfig > /dev/null || fail "no ldconfig ($line)" ;;
    'sudo adduser '*' tovrik'*)
        grep -q 'addgroup --system --quiet tovrik' "$source/debian/tovrik.postinst" ||
            fail "the tovrik package makes no group tovrik ($line)" ;;
    *' pytest --tovrik-board=simulated '*)
        grep -q 'pytest_command(README)' "$source/tests/python/test_command.py" ||
            fail "no test runs the README's pytest command ($line)" ;;
    *) fail "the README gives a command this test does not cover: $line" ;;
    esac
done < "$work/commands"

# The tour in one shell, as typed after its alias: each line's status and
# stderr kept apart (a line's comment ends at its newline, inside the braces).
[ -s "$work/tour.sh" ] || fail "no tovrik-sim line in the README"
awk '/^alias / {print; next}
     {printf "{ %s\n} > \"$1/tour.%d.out\" 2> \"$1/tour.%d.err\" || echo %d >> \"$1/tour.failed\"\n",
             $0, NR, NR, NR}' "$work/tour.sh" > "$work/tour_run.sh"
"$sim" reset > /dev/null || exit 1
(cd "$clone" && sh "$work/tour_run.sh" "$work") || fail "the tour's shell failed"
n=0
while IFS= read -r line; do
    n=$((n + 1))
    if grep -qx "$n" "$work/tour.failed" 2> /dev/null; then
        fail "the tour's '$line' failed: $(cat "$work/tour.$n.err")"
    elif [ -s "$work/tour.$n.err" ]; then
        fail "the tour's '$line' said: $(cat "$work/tour.$n.err")"
    fi
done < "$work/tour.sh"

# What the tour's comments promise, read back from the board after it.
promise() { # LINE ACTUAL WANTED
    grep -q "^$1" "$work/tour.sh" || return 0
    [ "$2" = "$3" ] || fail "after the tour's '$1' the board reads '$2', not '$3'"
}
promise 'tovrik-sim input 7 1 ' "$("$io" get 7)" 1
promise 'tovrik-sim analog 4 2.5V ' "$("$io" analog 4)" "2048 2.501"
promise 'tovrik-sim temp 25 ' "$("$io" temp)" 25.00

# cmake --install as written, into a folder of the test's own.
if [ -s "$work/install.sh" ]; then
    (cd "$clone" && DESTDIR="$work/root" sh "$work/install.sh") > "$work/install.out" 2>&1 ||
        fail "the README's cmake --install failed: $(tail -n 3 "$work/install.out")"
    [ -f "$work/root/usr/local/include/tovrik.h" ] || fail "cmake --install put no tovrik.h in /usr/local"
fi

# Every relative link leads to a file, and a link to a heading (#...) to one
# of the file's headings as GitHub names them.
anchors() {
    awk '/^```/ {fence = !fence; next}
         !fence && /^#+ / {
             h = tolower($0); sub(/^#+ /, "", h)
             gsub(/[^a-z0-9 _-]/, "", h); gsub(/ /, "-", h); print h }' "$1"
}
for page in "$readme" "$source"/docs/*.md; do
    folder=$(dirname "$page")
    grep -o '](\([^)]*\))' "$page" | sed 's/^](\(.*\))$/\1/' > "$work/links"
    while IFS= read -r link; do
        case $link in http://* | https://* | mailto:*) continue ;; esac
        file=${link%%#*}
        [ -n "$file" ] && target=$folder/$file || target=$page
        if [ ! -e "$target" ]; then
            fail "$page: the link $link leads nowhere"
            continue
        fi
        case $link in *'#'*)
            anchors "$target" | grep -qxF -e "${link#*#}" ||
                fail "$page: the link $link names no heading of $file" ;;
        esac
    done < "$work/links"
done

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "the README's commands: as written"
