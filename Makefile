# The two commands: `make run` starts the console on the simulated board,
# `make test` builds and runs every test.  Both install what they need first.
JOBS ?= $(shell nproc)
# CMake's own makefiles are sub-makes of this one: no "Entering directory"
# lines from them.
MAKEFLAGS += --no-print-directory
BUILD ?= build
CMAKE_FLAGS ?=
# Warnings are errors unless WERROR=OFF.
WERROR ?= ON
ifeq ($(SANITIZE),1)
BUILD := build-sanitize
CMAKE_FLAGS += -DTOVRIK_SANITIZE=ON
endif

.PHONY: all deps configure build run test package package-check bench fuzz format check-format clean

all: build

# Every package list (scripts/deps/*.txt); `make run` installs only its own
# (scripts/deps/run.txt).
deps:
	@scripts/install-deps

# CMake runs only when the build folder is new or these flags changed
# (scripts/configure keeps them in a stamp beside the cache).
CONFIGURE_FLAGS = -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) $(CMAKE_FLAGS)
configure: deps
	@scripts/configure $(BUILD) all $(CONFIGURE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the console and what it links, quietly: the build's output is shown
# only when it fails.  A new build folder is configured for the console
# alone, which needs only a compiler and CMake; `make build` or `make test`
# later makes it whole.
run:
	@scripts/install-deps run
	@scripts/configure $(BUILD) console $(CONFIGURE_FLAGS)
	@cmake --build $(BUILD) --target tovrik-test-sim -j $(JOBS) >$(BUILD)/run-build.log 2>&1 \
		|| { cat $(BUILD)/run-build.log; exit 1; }
	@$(BUILD)/console/tovrik-test-sim

# The tests make their own boards, bench files and places: none of the
# user's own settings reaches them.
TEST_ENV = env -u TOVRIK_BENCH -u TOVRIK_BOARD -u TOVRIK_BOARD_DIR -u TOVRIK_LIBRARY_PATH \
	-u TOVRIK_RELAY_CONTROL -u TOVRIK_SIM_STATE
# The package-building test (packaging_debs_build) gets the same JOBS.
test: build
	@$(TEST_ENV) PACKAGE_BUILD_JOBS=$(JOBS) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The Debian packages: dpkg-buildpackage on a copy of the tree (with the
# tests unless DEB_BUILD_OPTIONS=nocheck).
package: deps
	@packaging/build-debs . build-package build-package/debs $(JOBS)

# Two package builds compared byte for byte, then the packages installed,
# upgraded, removed and purged in a throw-away Debian root (mmdebstrap; needs
# the mirrors), and a newcomer's first `make run` in another
# (scripts/check-first-run, about a minute).  A few minutes: CI runs it
# once, `make test` does not.
package-check: deps
	@packaging/check-packages . build-package/check $(JOBS)
	@JOBS=$(JOBS) scripts/check-first-run . build-package/first-run || [ $$? -eq 77 ]

bench:
	@scripts/bench

# The libFuzzer targets, built with clang in build-fuzz/ and run FUZZ_TIME
# seconds each, one after the other (scripts/fuzz).
FUZZ_TIME ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTOVRIK_FUZZ=ON -DTOVRIK_BUILD_TESTS=OFF \
		-DTOVRIK_BUILD_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target tovrik_fuzz_targets
	@scripts/fuzz build-fuzz $(FUZZ_TIME)

# Rewrites every tracked C and C++ file as .clang-format says; check-format
# only lists the files that differ.
format: deps
	@git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format -i

check-format: deps
	@scripts/check-format

clean:
	rm -rf build build-sanitize build-package build-fuzz
