# Thin wrapper over CMake. Every target first installs what is missing of what it needs
# (scripts/install-deps, by groups).
BUILD      ?= build
RUN_DIR    ?= build-run
BENCH_DIR  ?= build-bench
FUZZ_DIR   ?= build-fuzz
DEB_DIR    ?= build-deb
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=
PREFIX     ?= $(if $(filter /%,$(XDG_DATA_HOME)),$(XDG_DATA_HOME),$(HOME)/.local/share)/halvicor2

.PHONY: all deps configure build run test bench fuzz format keys docs clean install install-build deb

all: build

INSTALL_DEPS = @bash scripts/install-deps

# Every group: all that any target needs.
deps:
	$(INSTALL_DEPS)

# The test build also compiles the benchmarks (make bench runs them), so a change that
# breaks one is seen by make test; make test runs the fuzzers briefly too.
configure:
	$(INSTALL_DEPS) build run uninstaller tests fuzz
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVICOR_SANITIZE=ON -DHALVICOR_BENCH=ON \
	    -DHALVICOR_WERROR=$(if $(CI),ON,OFF) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program as users run it: optimised, without sanitizers, in its own build folder.
run:
	$(INSTALL_DEPS) build run uninstaller
	@cmake -S . -B $(RUN_DIR) -DCMAKE_BUILD_TYPE=Release -DHALVICOR_TESTS=OFF >/dev/null
	@cmake --build $(RUN_DIR) -j $(JOBS)
	@cd $(RUN_DIR) && ./halvicor2

test: build
	@bash scripts/run-tests $(BUILD)

bench:
	$(INSTALL_DEPS) build run uninstaller bench
	@cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DHALVICOR_TESTS=OFF \
	    -DHALVICOR_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@bash scripts/run-bench $(BENCH_DIR)

fuzz:
	$(INSTALL_DEPS) build uninstaller fuzz
	@bash scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)


# Installs for the current user into the program folder PREFIX (DESTDIR for packaging):
# the build `make run` uses, then what install-build does.
install:
	$(INSTALL_DEPS) build run uninstaller
	@cmake -S . -B $(RUN_DIR) -DCMAKE_BUILD_TYPE=Release -DHALVICOR_TESTS=OFF >/dev/null
	@cmake --build $(RUN_DIR) -j $(JOBS)
	@$(MAKE) --no-print-directory install-build BUILD=$(RUN_DIR)

# Installs what the build folder BUILD holds, building nothing. The folders reach the
# shell through the environment, so that no character in them is the shell's.
install-build: export PREFIX := $(PREFIX)
install-build: export DESTDIR := $(DESTDIR)
install-build:
	@cmake --install $(BUILD) --prefix "$$PREFIX"

# The source package and the binary packages built from it by dpkg-buildpackage (debian/),
# all in DEB_DIR: the .dsc, the source tarballs, halvicor2_VERSION_ARCH.deb and its -dbgsym.
deb:
	$(INSTALL_DEPS) build
	@bash packaging/make-deb.sh $(DEB_DIR) $(JOBS)

format:
	$(INSTALL_DEPS) format
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# README.md's key lists, made again from install/Keys.tsv (as ReadMe.txt is by the build).
keys: configure
	@cmake --build $(BUILD) --target halvicor_readme_keys

# README.md's made sections: the key lists and the options, from their tables.
docs: configure
	@cmake --build $(BUILD) --target halvicor_readme_keys halvicor_readme_options

clean:
	@rm -rf $(BUILD) $(RUN_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(DEB_DIR)
