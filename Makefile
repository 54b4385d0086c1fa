# make run   install what is missing, build, start Tarmelo
# make test  install what is missing, build everything, run every test
# make fuzz  build the libFuzzer targets with clang and run each on its parser for 30 s
# PRESET=debug, asan or tsan selects another build (folder build-debug, build-asan, build-tsan);
# CTEST_ARGS passes options to ctest, CONFIGURE_ARGS to cmake (CI: -DTARMELO_WERROR=ON).

MAKEFLAGS += --no-print-directory

PRESET ?= default
BUILD_DIR := $(if $(filter default,$(PRESET)),build,build-$(PRESET))
CTEST_ARGS ?=
CONFIGURE_ARGS ?=

.PHONY: run test fuzz bootstrap configure

run: configure
	@cmake --build --preset $(PRESET) --target tarmelo
	$(BUILD_DIR)/bin/tarmelo

test: configure
	@cmake --build --preset $(PRESET)
	@ctest --test-dir $(BUILD_DIR) --output-on-failure $(CTEST_ARGS)

# The libFuzzer targets, built with clang, each run on its parser for a while (make fuzz).
fuzz: PRESET = fuzz
fuzz: configure
	@cmake --build --preset fuzz
	@ctest --test-dir build-fuzz --output-on-failure -L libfuzzer $(CTEST_ARGS)

# Cheap when nothing changed, and picks up a changed preset or a new ONNX Runtime folder.
configure: bootstrap
	@cmake --preset $(PRESET) $(CONFIGURE_ARGS) --log-level=WARNING >/dev/null

bootstrap:
	@bash scripts/bootstrap
