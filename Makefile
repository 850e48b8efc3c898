# The two commands of the README: `make demo` and `make test`.
# Both install what is missing, configure, build, then run.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build demo demo-serve test test-unit test-asan test-package package bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@scripts/demo $(BUILD)

# The web bridge on the demo day's drive, for a browser, until Ctrl-C.
demo-serve: build
	@scripts/demo-serve $(BUILD)

# The whole suite: the regular build, then the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the Debian package
# installed, checked and removed again (as root; skipped otherwise).
test: test-unit test-asan test-package

# The Debian package (.deb in $(BUILD)).
package: build
	@cmake --build $(BUILD) --target package

test-package: build
	@scripts/package-check $(BUILD)

test-unit: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZAN_POS_SANITIZE=ON -DZAN_POS_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZAN_POS_BENCH=ON -DZAN_POS_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@scripts/bench build-bench

# Every fuzz target (clang + libFuzzer, AddressSanitizer and UBSan) for
# FUZZ_SECONDS each (default 60). `make test` replays their seed corpora. The compiler is
# named on the command line, so a build-fuzz configured with another one is configured anew.
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAN_POS_FUZZ=ON -DZAN_POS_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz build-fuzz

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench build-fuzz
