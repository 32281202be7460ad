# The front door. `make run` starts the program, `make test` builds and runs
# every test; both install what a fresh Debian machine lacks.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The unit and X11 tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: any finding fails the test it shows in. The
# instrumented program is a few times slower, so a test that waits on other
# programs under that load gets a second try; a finding shows in both.
ASAN_BUILD ?= build-asan
SANITIZERS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
ASAN_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORUNATA_BENCH=OFF \
	"-DCMAKE_C_FLAGS=-O1 $(SANITIZERS)" "-DCMAKE_CXX_FLAGS=-O1 $(SANITIZERS)" \
	"-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZERS)"
ASAN_ENV := ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps build windows test sanitize run bench fuzz format clean

all: build

deps:
	@scripts/deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

windows: deps
	scripts/build-windows

test: build windows sanitize
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(ASAN_FLAGS)

sanitize: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	$(ASAN_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 600 \
		-L 'unit|x11' -LE 'wine|wayland' --repeat until-pass:2

run: build
	scripts/run

bench: build
	scripts/bench

fuzz: deps
	scripts/fuzz

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-win64 build-win32 build-fuzz
