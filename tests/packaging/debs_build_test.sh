#!/bin/sh
# The packages for the package tests: packaging/build-debs without the test
# suite (it runs here already), on as many jobs as `make test` was given
# (PACKAGE_BUILD_JOBS), else on DEFAULT_JOBS.  It is the longest test, and
# by the time it ends the others have, so it may take them all.
#   debs_build_test.sh SOURCE_DIR WORK_DIR OUT_DIR DEFAULT_JOBS
set -eu
exec env DEB_BUILD_OPTIONS=nocheck sh "$1/packaging/build-debs" "$1" "$2" "$3" "${PACKAGE_BUILD_JOBS:-$4}"
