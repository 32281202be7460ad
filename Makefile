# The front door. `make run` starts the program, `make test` builds and runs
# every test; both install what a fresh Debian machine lacks, each only what
# it needs (scripts/deps names the groups).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The unit and X11 tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: any finding fails the test it shows in. The
# instrumented program is a few times slower, so a test that waits on other
# programs under that load gets up to two more tries; a finding shows in each.
# The leak check lets pass only the known leaks of other projects' libraries
# that tests/lsan-suppressions.txt names.
ASAN_BUILD ?= build-asan
ASAN_JOBS ?= 8
SANITIZERS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
ASAN_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORUNATA_BENCH=OFF \
	"-DCMAKE_C_FLAGS=-O1 $(SANITIZERS)" "-DCMAKE_CXX_FLAGS=-O1 $(SANITIZERS)" \
	"-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZERS)"
# Qt 6.8 (Debian 13) asks the desktop portal for its version when the
# program starts and leaks that call's watcher when the program ends before
# the portal answers; its stack shows only Qt's own frames, which no
# suppression can name without hiding more, so the stage starts Qt without
# that question.
ASAN_ENV := ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt QT_NO_XDG_DESKTOP_PORTAL=1
# The unit tests once more, built with ThreadSanitizer: the history's writes
# and reads on threads of their own, with the window thread's list changing
# meanwhile, run for real there; any data race fails the test it shows in.
TSAN_BUILD ?= build-tsan
TSAN_JOBS ?= 8
TSAN_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORUNATA_BENCH=OFF \
	"-DCMAKE_C_FLAGS=-O1 -fsanitize=thread" "-DCMAKE_CXX_FLAGS=-O1 -fsanitize=thread" \
	"-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread"
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# What each stage of the tests found, for the summary at the end of `make
# test`. MORUNATA_CTEST_EXCLUDE (a ctest -E pattern) leaves tests out of each.
RESULTS ?= $(BUILD)/test-results

.PHONY: all deps build program windows package test sanitize threads run bench fuzz format clean

all: build

deps:
	@scripts/deps

# Everything: the program, its tests and the benchmarks (a tree that
# `make run` made without them gets them back).
build:
	@scripts/deps test
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	@grep -qx 'MORUNATA_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DMORUNATA_TESTS=ON -DMORUNATA_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, with the run group only: a tree made here leaves the
# tests and benchmarks out.
program:
	@scripts/deps run
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DMORUNATA_TESTS=OFF -DMORUNATA_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS) --target morunata

windows:
	@scripts/deps windows
	scripts/build-windows

package:
	@scripts/deps package
	scripts/package

# Every test, then the sanitizer stages: each runs whatever the others found, and
# the summary at the end says what failed, what passed only on a retry and
# what was skipped. Tests that drive real desktops (X servers, compositors,
# Wine) wait on other programs; one that fails on a loaded machine gets up to
# two more tries, and a real fault fails each.
test: build windows package
	@rm -rf $(RESULTS)
	@scripts/ctest-run run $(RESULTS) main $(BUILD) -j $(JOBS) --timeout 600 || true
	@$(MAKE) --no-print-directory sanitize || true
	@$(MAKE) --no-print-directory threads || true
	@scripts/ctest-run summary $(RESULTS) main sanitize threads

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(ASAN_FLAGS)

sanitize: build $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@$(ASAN_ENV) scripts/ctest-run run $(RESULTS) sanitize $(ASAN_BUILD) -j $(ASAN_JOBS) --timeout 600 \
		-L 'unit|x11' -LE 'wine|wayland'

$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) $(TSAN_FLAGS)

threads: build $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target unit_tests
	@$(TSAN_ENV) scripts/ctest-run run $(RESULTS) threads $(TSAN_BUILD) -j $(TSAN_JOBS) --timeout 600 -L unit

run: program
	scripts/run

bench: build
	@scripts/deps bench
	scripts/bench

fuzz:
	@scripts/deps fuzz
	scripts/fuzz

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-win64 build-win32 build-fuzz build-package dist
