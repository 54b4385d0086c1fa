# make run   install what is missing, build, start Tarmelo
# make test  install what is missing, build everything, run every test
# make fuzz  build the libFuzzer targets in the sanitizer tree (clang) and run each on its parser
#            for FUZZ_SECONDS (30)
# PRESET=debug, asan or tsan selects another build (folder build-debug, build-asan, build-tsan);
# CTEST_ARGS passes options to ctest, CONFIGURE_ARGS to cmake (CI: -DTARMELO_WERROR=ON).

MAKEFLAGS += --no-print-directory

PRESET ?= default
BUILD_DIR := $(if $(filter default,$(PRESET)),build,build-$(PRESET))
CTEST_ARGS ?=
CONFIGURE_ARGS ?=
FUZZ_SECONDS ?= 30
# Only `make fuzz` gives the libFuzzer tests a time; `make test` runs a fixed number of inputs.
FUZZ_TIME :=

.PHONY: run test fuzz bootstrap configure

run: configure
	@cmake --build --preset $(PRESET) --target tarmelo
	$(BUILD_DIR)/bin/tarmelo

test: configure
	@cmake --build --preset $(PRESET)
	@ctest --test-dir $(BUILD_DIR) --output-on-failure $(CTEST_ARGS)

# The libFuzzer targets come from the sanitizer tree, which clang builds; without clang there are
# none, and the run fails rather than pass over nothing.
fuzz: PRESET = asan
fuzz: FUZZ_TIME = -DTARMELO_FUZZ_SECONDS=$(FUZZ_SECONDS)
fuzz: configure
	@cmake --build --preset asan --target fuzzers
	@ctest --test-dir build-asan --output-on-failure --no-tests=error -L libfuzzer $(CTEST_ARGS)

# Cheap when nothing changed, and picks up a changed preset or a new ONNX Runtime folder.
configure: bootstrap
	@cmake --preset $(PRESET) $(FUZZ_TIME) $(CONFIGURE_ARGS) --log-level=WARNING >/dev/null

bootstrap:
	@bash scripts/bootstrap
