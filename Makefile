# The two set-up commands: `make run` and `make test`. Both install what is missing first: `make run`
# only what building and running need, `make test` the tests' packages as well.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS       ?= $(shell nproc)
# The formatter and the naming check, one version for everyone (scripts/install-deps.sh --test).
CLANG_FORMAT ?= clang-format-16
CLANG_TIDY   ?= clang-tidy-16

# The project's own builds treat warnings as errors; a plain CMake configure does not.
CMAKE_OPTIONS = -G Ninja -DVISTREL_WERROR=ON
# A new build folder made for running leaves the tests out (they need the test packages); one that
# already has them keeps them.
RUN_OPTIONS = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF)

.PHONY: all deps deps-test build build-tests run test test-asan fuzz bench package format format-check lint clean

all: build

deps:
	@scripts/install-deps.sh

deps-test:
	@scripts/install-deps.sh --test

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_OPTIONS) $(RUN_OPTIONS)
	cmake --build $(BUILD) -j $(JOBS)

build-tests: deps-test
	cmake -S . -B $(BUILD) $(CMAKE_OPTIONS) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)

# The Debian package vistrel_<version>_amd64.deb, in $(BUILD).
package: build
	cmake --build $(BUILD) --target package

run: build
	scripts/run.sh $(BUILD)/app

# Every test runs in a private world of its own (tests/hermetic/run-hermetic.sh).
test: build-tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-asan

# The common and platform tests once more, with address and undefined-behaviour sanitizers.
test-asan: deps-test
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_OPTIONS) -DVISTREL_SANITIZE=ON -DVISTREL_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L 'common|platform'

# libFuzzer targets for every reader of a file format, each run for FUZZ_SECONDS.
FUZZ_CONFIGURE = CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_OPTIONS) -DVISTREL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
fuzz: deps-test
	$(FUZZ_CONFIGURE)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Also installs Google Benchmark and the other wallpaper setters that the benchmarks compare
# against. The benchmarks use the tests' fakes, so the tests are built too.
bench: deps-test
	@scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD) $(CMAKE_OPTIONS) -DBUILD_TESTING=ON -DVISTREL_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	scripts/run-benchmarks.sh $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs $(CLANG_FORMAT) -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs $(CLANG_FORMAT) --dry-run --Werror

# The house rules, as CI checks them: the formatting (.clang-format), and the names
# (.clang-tidy) of every file that the tests' build or the fuzz targets compile; the benchmarks'
# files too once `make bench` has configured them into $(BUILD). The naming check reads the
# builds' compile databases, so the tests are built first and the fuzz targets configured.
lint: build-tests
	$(MAKE) format-check
	$(FUZZ_CONFIGURE) >/dev/null
	CLANG_TIDY=$(CLANG_TIDY) JOBS=$(JOBS) scripts/check-names.sh $(BUILD) $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
