# The two commands: `make run` starts the console on the simulated board,
# `make test` builds and runs every test.  Both install what they need first.
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
ifeq ($(SANITIZE),1)
BUILD := build-sanitize
CMAKE_FLAGS += -DTOVRIK_SANITIZE=ON
endif

.PHONY: all deps configure build run test package bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/console/tovrik-test-sim

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

package: build
	@cmake --build $(BUILD) --target package

bench:
	@scripts/bench

# The libFuzzer targets, built with clang in build-fuzz/ and run FUZZ_TIME
# seconds each (scripts/fuzz).
FUZZ_TIME ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTOVRIK_FUZZ=ON -DTOVRIK_BUILD_TESTS=OFF \
		-DTOVRIK_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target tovrik_fuzz_targets
	@scripts/fuzz build-fuzz $(FUZZ_TIME)

clean:
	rm -rf build build-sanitize build-fuzz
