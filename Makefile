# Thin wrapper over CMake. Every target installs what is missing first.
BUILD      ?= build
RUN_DIR    ?= build-run
BENCH_DIR  ?= build-bench
FUZZ_DIR   ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench fuzz format clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVICOR_SANITIZE=ON \
	    -DHALVICOR_WERROR=$(if $(CI),ON,OFF) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program as users run it: optimised, without sanitizers, in its own build folder.
run: deps
	@cmake -S . -B $(RUN_DIR) -DCMAKE_BUILD_TYPE=Release -DHALVICOR_TESTS=OFF >/dev/null
	@cmake --build $(RUN_DIR) -j $(JOBS)
	@cd $(RUN_DIR) && ./halvicor2

test: build
	@bash scripts/run-tests $(BUILD)

bench: deps
	@cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DHALVICOR_TESTS=OFF \
	    -DHALVICOR_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@bash scripts/run-bench $(BENCH_DIR)

fuzz: deps
	@bash scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)


format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) $(RUN_DIR) $(BENCH_DIR) $(FUZZ_DIR)
