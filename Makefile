# Two commands do everything on a fresh Debian 12 machine (as root or through sudo):
#   make run    install what is missing, build, and start the viewer on the bundled art
#   make test   install what is missing, build (normal and sanitized), and run every test
.PHONY: run test deps build build-asan bench fuzz clean

JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The sanitized build uses clang, so that both compilers build the project on every test run.
$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON \
	  -DBUILD_BENCHMARKS=OFF -DCMAKE_CXX_COMPILER=clang++-14

build-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	@scripts/run-viewer $(BUILD)

test: build build-asan
	@scripts/install-npm $(BUILD)
	@scripts/run-tests $(BUILD) $(ASAN_BUILD)

bench: build
	@scripts/run-bench $(BUILD)

fuzz: deps
	@scripts/run-fuzz

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
