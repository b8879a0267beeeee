#!/bin/sh
# scripts/configure with a stand-in cmake that notes how it was called: CMake
# runs for a new folder and for changed flags only, `make run` (console)
# makes a new folder the console's alone and never turns one configured for
# everything back into the console's (that would drop the tests from it).
#   configure_test.sh SOURCE_DIR
set -eu
configure=$1/scripts/configure
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat >"$work/bin/cmake" <<'STAND_IN'
#!/bin/sh
# -S . -B BUILD ARGS...: the cache made, the arguments noted.
mkdir -p "$4"
: >"$4/CMakeCache.txt"
shift 4
echo "$*" >>"$CMAKE_CALLS"
STAND_IN
chmod +x "$work/bin/cmake"
export PATH="$work/bin:$PATH" CMAKE_CALLS="$work/calls"
build=$work/build
status=0

# step: what make asks for, its flags, and the cmake call it must make ("-"
# for none).
check() {
    want=$1
    flags=$2
    expected=$3
    : >"$CMAKE_CALLS"
    # shellcheck disable=SC2086
    sh "$configure" "$build" "$want" $flags
    called=$(cat "$CMAKE_CALLS")
    [ -n "$called" ] || called=-
    if [ "$called" != "$expected" ]; then
        echo "FAIL: configure $want $flags: cmake called with '$called', expected '$expected'" >&2
        status=1
    fi
}

check console "-DW=ON" "-DTOVRIK_CONSOLE_ONLY=ON -DW=ON"
check console "-DW=ON" "-"
check console "-DW=OFF" "-DTOVRIK_CONSOLE_ONLY=ON -DW=OFF"
check all "-DW=OFF" "-DTOVRIK_CONSOLE_ONLY=OFF -DW=OFF"
check all "-DW=OFF" "-"
check console "-DW=OFF" "-"
check console "-DW=ON" "-DTOVRIK_CONSOLE_ONLY=OFF -DW=ON"
check all "-DW=ON" "-"
rm "$build/CMakeCache.txt"
check all "-DW=ON" "-DTOVRIK_CONSOLE_ONLY=OFF -DW=ON"
rm -rf "$build"
check all "" "-DTOVRIK_CONSOLE_ONLY=OFF"
check console "" "-"

# A cmake that fails leaves no stamp, so the next start tries again.
rm -rf "$build"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/cmake"
if sh "$configure" "$build" console -DW=ON 2>/dev/null; then
    echo "FAIL: configure succeeded although cmake failed" >&2
    status=1
fi
[ ! -e "$build/make-configure.stamp" ] || { echo "FAIL: a failed configure left a stamp" >&2; status=1; }
exit $status
