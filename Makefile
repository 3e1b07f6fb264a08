# Set-up, build and test in one step each; see README.md.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build run test demo screenshots package asan fuzz bench win32 win32-test \
  win32-screenshots win32-package format clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# The window needs a display; without one Qt would end with a page of plugin errors instead.
run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
	  echo "make run: the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set;" \
	    "run it in a desktop session (or under xvfb-run), or use ./$(BUILD)/bankhaul-cli" >&2; \
	  exit 1; \
	fi
	./$(BUILD)/bankhaul

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

demo: build
	./$(BUILD)/mkimage $(BUILD)/demo.v64 --size 1048576 --order 2 --bank 0x1000 --bank 0x52344 --tones \
	  --seq 0x80002
	./$(BUILD)/bankhaul-cli search $(BUILD)/demo.v64
	./$(BUILD)/bankhaul-cli search --sequences $(BUILD)/demo.v64

# Every tab at scale 1 and 2 under Xvfb, into $(BUILD)/screenshots (needs Xvfb, xdotool, ImageMagick).
screenshots: build
	scripts/screenshots.sh $(BUILD)

# The Windows window's tabs under Wine and Xvfb at 96 and 192 dpi, into build-win32/screenshots.
win32-screenshots: win32
	@scripts/install-deps.sh screenshots
	scripts/win32-screenshots.sh build-win32

# A Debian package (build-package/bankhaul_*.deb) of a release build, with Debian's hardening
# flags; CPack strips the programs and dpkg-shlibdeps names the libraries they need.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: deps
	@scripts/install-deps.sh package
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBANKHAUL_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" $(CMAKE_FLAGS)
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack
	@ls build-package/bankhaul_*.deb

# Release build of the benchmarks only; BENCH_ARGS="--reps 3 --only search" and so on.
BENCH_ARGS ?=
bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBANKHAUL_BENCH=ON -DBANKHAUL_GUI=OFF -DBANKHAUL_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS) --target bankhaul-bench
	./build-bench/bench/bankhaul-bench $(BENCH_ARGS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-*

# Address and undefined-behaviour sanitizers over the whole suite, GUI tests included.
SAN_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)"
	cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The 32-bit Windows build: bankhaul.exe (the window) and bankhaul-cli.exe, each standing alone
# (statically linked: only the system's own DLLs), in build-win32.
win32:
	@scripts/install-deps.sh win32
	cmake --preset win32 $(CMAKE_FLAGS)
	cmake --build --preset win32 -j $(JOBS)

# The core, the form, the CLI and the window tested under Wine, in a Wine prefix of the build's
# own (cmake/wine-run.sh sets it up on first use; the window's tests draw nowhere).
win32-test: win32
	ctest --preset win32 -j $(JOBS)

# build-win32/bankhaul-0.9-win32.zip: the two programs, the README and the licence.
win32-package: win32
	scripts/win32-package.sh build-win32

# libFuzzer over every reader of outside bytes, FUZZ_SECONDS per target. Each target has the
# longest input that reaches all of its paths: the search's ring of two 64000-byte blocks wants
# more than 128000 bytes, a CtlImage is 64000, a bank's two files stand behind a 16-bit length,
# and text lines are short. A unit that runs over 2 s is a finding.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = measure:70000 search:140000 text:1024 listing:64000 extract:70000 sf2:70000 \
  midi:140000 render:140000
FUZZ_FLAGS = -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
fuzz:
	@scripts/install-deps.sh fuzz
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBANKHAUL_FUZZ=ON \
	  -DBANKHAUL_TESTS=OFF -DBANKHAUL_GUI=OFF -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)"
	cmake --build build-fuzz -j $(JOBS)
	./build-fuzz/fuzz/make_seeds build-fuzz/seeds
	set -e; for entry in $(FUZZ_TARGETS); do \
	  t=$${entry%%:*}; len=$${entry##*:}; \
	  mkdir -p build-fuzz/corpus/$$t; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s, inputs up to $$len bytes"; \
	  ./build-fuzz/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=$$len \
	    -timeout=2 -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/crash-$$t- build-fuzz/corpus/$$t build-fuzz/seeds/$$t \
	    2>&1 | grep -E '^(#|stat::number_of_executed_units|stat::average_exec_per_sec|==|INFO: Running)|ERROR|SUMMARY|ALARM' | tail -n 8; \
	  test $${PIPESTATUS[0]} -eq 0; \
	done
