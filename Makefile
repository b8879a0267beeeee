# The two commands: `make run` starts the console on the simulated board,
# `make test` builds and runs every test.  Both install what they need first.
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
# Warnings are errors unless WERROR=OFF.
WERROR ?= ON
ifeq ($(SANITIZE),1)
BUILD := build-sanitize
CMAKE_FLAGS += -DTOVRIK_SANITIZE=ON
endif

.PHONY: all deps configure build run test package bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) $(CMAKE_FLAGS) >/dev/null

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

clean:
	rm -rf build build-sanitize
