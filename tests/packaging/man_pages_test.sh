#!/bin/sh
# Every page of the build tree reads with `man -l`, from the source folder
# by a relative path and from / by an absolute one: a page that points at
# another (.so) shows that page's NAME line, which names it too, and man
# finds every page it opens (a .so it cannot follow warns on stderr).
#   man_pages_test.sh DOCS_MAN_DIR BUILD_MAN_DIR SOURCE_DIR
set -eu
docs=$1
built=$2
source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MANWIDTH=80 LC_ALL=C.UTF-8
unset MANPATH MANPAGER PAGER MANOPT
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

# The NAME paragraph of a page as man -l shows it, run from folder $1, on
# one line.
name_line() {
    (cd "$1" && man -l "$2" 2>"$work/err") | sed -n '/^NAME/,/^$/p' | sed '1d;/^$/d;s/^ *//' |
        tr '\n' ' ' | sed 's/ $//'
}

pages=0
redirects=0
for built_page in "$built"/man*/*; do
    pages=$((pages + 1))
    page=$(basename "$built_page")
    section_dir=$(basename "$(dirname "$built_page")")
    relative=${built_page#"$source"/}
    first=$(head -n 1 "$docs/$page")
    for from in "$source" /; do
        case $from in
        /) path=$built_page ;;
        *) path=$relative ;;
        esac
        line=$(name_line "$from" "$path")
        grep -q -e "can't open" -e 'failed .so' "$work/err" &&
            fail "man -l $path (from $from) says: $(head -n 1 "$work/err")"
        [ -n "$line" ] || fail "man -l $path (from $from) shows no NAME line"
        case $first in
        ".so "*)
            target=$docs/$(basename "${first#.so }")
            want=$(name_line / "$target")
            [ "$line" = "$want" ] || fail "$section_dir/$page shows '$line', its target '$want'"
            ;;
        esac
        # The page is named on its NAME line (relay_set_ref among relay_set's).
        name=${page%.*}
        printf '%s\n' "$line" | grep -q -e "\\(^\\|[ ,]\\)$name\\([ ,]\\|$\\)" ||
            fail "$section_dir/$page: its NAME line '$line' does not name $name"
    done
    case $first in ".so "*) redirects=$((redirects + 1)) ;; esac
done
[ "$pages" -gt 0 ] || fail "no pages in $built"
[ "$redirects" -gt 0 ] || fail "no redirect pages among the $pages in $built"
exit $status
