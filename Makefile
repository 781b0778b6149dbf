# Thin wrapper around CMake; see README.md. Each target first installs the
# Debian packages it needs that are missing (tools/install-deps.sh).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# The Python of the tests, the data generators and the installed module.
ZYT_PYTHON ?= /usr/bin/python3

DEPS = bash tools/install-deps.sh
# Configuring again is quick and picks up packages installed since the last
# time: CMake looks again for every optional dependency it did not find.
CONFIGURE = cmake -S . -B $(BUILD) -DZYT_PYTHON=$(ZYT_PYTHON) $(CMAKE_FLAGS)

.PHONY: all build run test bench data install clean sanitize windows

all: build

build:
	@$(DEPS) test
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS)

# Only what the report needs: the program, both libraries and the data.
run:
	@$(DEPS) run
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS) --target zyt_cli
	$(BUILD)/bin/zyt calc

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j$(JOBS)

# Repeated and interleaved, so that the ratios to xraylib hold against a
# change of the machine's load; the summaries take the medians.
BENCH_FLAGS ?= --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
	--benchmark_report_aggregates_only=true
# Then the Python module beside python3-xraylib (bench/bench_python.py), and
# the page's drawing of a rocking curve in headless Chromium, which needs no
# benchmark build (bench/bench_page.sh).
bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] || continue; "$$b" $(BENCH_FLAGS) || exit 1; done
	ZYT_LIB_DIR=$(BUILD)/lib ZYT_DATA_DIR=$(BUILD)/share/zyt PYTHONPATH=python $(ZYT_PYTHON) bench/bench_python.py $(BUILD)
	bash bench/bench_page.sh . $(BUILD)

data:
	@$(DEPS) test
	$(ZYT_PYTHON) tools/make_data.py

install:
	@$(DEPS) run
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS) --target zyt_install_parts
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX),)

sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DZYT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DZYT_BENCH=OFF"

clean:
	rm -rf $(BUILD) build-asan

windows:
	cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DZYT_TESTS=OFF -DZYT_BENCH=OFF -DCMAKE_BUILD_TYPE=Release
	cmake --build build-win32 -j$(JOBS)
