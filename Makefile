# Quvara: the two commands of the README, plus the benchmark tree.
#   make run    install what is missing, build the optimised tree, start quvara
#   make test   install what is missing, build the sanitizer tree with tests, run them all;
#               when some fail, it ends with what each failed test said of its failure
#   make bench  build and run the benchmarks in the optimised tree
#   make screenshots  the program under Xvfb and the widget renders, in build/screenshots

SHELL := /bin/bash
JOBS  ?= $(shell nproc)

# The compiler cache lives outside the checkout so every clone (CI's included) reuses it.
export CCACHE_DIR       ?= $(HOME)/.cache/quvara-ccache
export CCACHE_BASEDIR   := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE   ?= 5G

RELEASE_DIR := build/release
TEST_DIR    := build/test

CMAKE_COMMON := -G Ninja -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache

.PHONY: deps bench-deps run test bench screenshots build-release build-test clean

deps:
	@./scripts/install-deps

# Only the benchmarks render audio from MIDI: `make test` needs none of this.
bench-deps:
	@./scripts/install-bench-deps

$(RELEASE_DIR)/build.ninja: | deps
	cmake -S . -B $(RELEASE_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
	  -DQUVARA_BUILD_TESTS=OFF -DQUVARA_BUILD_BENCH=ON

$(TEST_DIR)/build.ninja: | deps
	cmake -S . -B $(TEST_DIR) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug \
	  -DQUVARA_SANITIZE=ON -DQUVARA_BUILD_TESTS=ON -DQUVARA_BUILD_BENCH=OFF

build-release: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target quvara

build-test: deps $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)

run: build-release
	./$(RELEASE_DIR)/app/quvara

# A fresh tree has no record of how long each test takes, so CTest would start the longest
# ones last and leave cores idle at the end: it starts from the times of a recent run.
COST_DATA := $(TEST_DIR)/Testing/Temporary/CTestCostData.txt

test: build-test
	@test -f $(COST_DATA) || install -D -m 644 tests/ctest-costs.txt $(COST_DATA)
	ctest --test-dir $(TEST_DIR) --output-on-failure --timeout 300 -j $(JOBS) \
	  || { ./scripts/test-failures $(TEST_DIR)/Testing/Temporary/LastTest.log; exit 1; }

# The beat evaluation set is rendered once into build/evalset (kept across runs).
EVALSET_DIR := build/evalset

bench: deps bench-deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target benchmarks
	nice -n 10 ./bench/analysis/evalset/make-evalset $(EVALSET_DIR)
	QUVARA_EVALSET=$(CURDIR)/$(EVALSET_DIR) ./$(RELEASE_DIR)/bench/run-benchmarks

# The program under Xvfb, the skin gallery in every theme and the view tests' renders,
# in build/screenshots.
screenshots: build-release build-test
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target quvara_skin_gallery quvara_mainwindow_shots quvara_visuals_shots
	./scripts/screenshots

clean:
	rm -rf build
