# Thin wrapper around CMake; see README.md.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build run test bench data install clean sanitize windows

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

run: build
	@if [ -x $(BUILD)/bin/zyt ]; then $(BUILD)/bin/zyt calc; else $(BUILD)/bin/zyt_demo; fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

data:
	/usr/bin/python3 tools/make_data.py

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX),)

sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DZYT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DZYT_BENCH=OFF"

clean:
	rm -rf $(BUILD) build-asan

windows:
	cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DZYT_TESTS=OFF -DZYT_BENCH=OFF -DCMAKE_BUILD_TYPE=Release
	cmake --build build-win32 -j$(JOBS)
