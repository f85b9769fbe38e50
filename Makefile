# The two commands of the README:  make demo  and  make test.
# Each installs what is missing, configures once and builds what changed.

BUILD_DIR := build
JOBS ?= $(shell nproc)

# ccache shares its objects with clones in other folders (CI's among them): paths below this
# folder are hashed relative to it, and the working folder is left out of the hash.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

ENGINE_DIR ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/OrvaneRemote

.PHONY: all deps configure build fuzz-build tsan-build test fuzz demo bench install-engine screenshots clean soak package

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake --preset default

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The fuzz build: clang with libFuzzer and the sanitizers, its own folder.
build-fuzz/build.ninja:
	cmake --preset fuzz

fuzz-build: deps build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS)

# The race build: ThreadSanitizer over the Qt-free code, the engine and their
# tests, its own folder.
build-tsan/build.ninja:
	cmake --preset tsan -DORVANE_HOST_BIN_DIR=$(CURDIR)/$(BUILD_DIR)/bin

tsan-build: deps build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS)

TSAN_OPTIONS_RUN := suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1

# Every test of the product, then the Qt-free unit tests again under the
# sanitizers and each fuzz target for a few seconds on its seed corpus, then
# the Qt-free unit tests, the engine's loopback tests and the session against a
# real host under ThreadSanitizer.
test: build fuzz-build tsan-build
	cd $(BUILD_DIR) && ctest -j $(JOBS) --output-on-failure --timeout 300
	cd build-fuzz && ctest -j $(JOBS) --output-on-failure --timeout 300
	cd build-tsan && TSAN_OPTIONS="$(TSAN_OPTIONS_RUN)" ctest -j $(JOBS) --output-on-failure --timeout 600

# The long fuzzing run: FUZZ_SECONDS per target (400: about an hour in all).
FUZZ_SECONDS ?= 400
fuzz: fuzz-build
	./scripts/fuzz.sh $(FUZZ_SECONDS)

# The long session (not part of make test): SOAK_MINUTES of a live session with
# input, downloads and a network cut every ten minutes; prints the viewer's
# memory and descriptors every minute and their growth.
SOAK_MINUTES ?= 60
soak: build
	SOAK_MINUTES=$(SOAK_MINUTES) $(BUILD_DIR)/bin/bench_soak_session

demo: build install-engine
	./scripts/demo.sh

# The viewer loads its engine from the user-data folder and its recorder from
# the program-data folder (the same folder by default); this puts the freshly
# built ones there.
install-engine: build
	mkdir -p "$(ENGINE_DIR)"
	install -m 0755 $(BUILD_DIR)/engine/libOrvaneKEST.so "$(ENGINE_DIR)/libOrvaneKEST.so"
	install -m 0755 $(BUILD_DIR)/recorder/libKESTVideoRec.so "$(ENGINE_DIR)/libKESTVideoRec.so"

# The window's gallery for review (not part of the tests' run): the live session
# worked through its menus, pop-outs and dialogs, and every message-box kind,
# as PNG files in build/screenshots.
SHOTS := $(CURDIR)/$(BUILD_DIR)/screenshots
screenshots: build
	rm -rf "$(SHOTS)" && mkdir -p "$(SHOTS)"
	ORVANE_SCREENSHOTS="$(SHOTS)" $(BUILD_DIR)/bin/e2e_session_controls
	ORVANE_SCREENSHOTS="$(SHOTS)" $(BUILD_DIR)/bin/e2e_file_transfer --gtest_filter='*Browse*'
	ORVANE_SCREENSHOTS="$(SHOTS)" $(BUILD_DIR)/bin/e2e_diagnostics_overlay
	xvfb-run -a -s "-screen 0 1280x800x24" $(BUILD_DIR)/bin/dialog_gallery "$(SHOTS)"
	@echo "== $$(ls "$(SHOTS)" | wc -l) pictures in $(SHOTS)"

# The Debian packages (orvane-remote-viewer, orvane-remote-tools) in build/packages/.
package: build
	rm -rf $(BUILD_DIR)/packages
	cd $(BUILD_DIR) && cpack -G DEB
	@ls -1 $(BUILD_DIR)/packages/*.deb

bench: build
	$(BUILD_DIR)/bin/bench_log
	$(BUILD_DIR)/bin/bench_frame_copy
	$(BUILD_DIR)/bin/bench_frame_path
	$(BUILD_DIR)/bin/bench_engine_loopback $(BUILD_DIR)/engine
	$(BUILD_DIR)/bin/bench_session_latency 10
	$(BUILD_DIR)/bin/bench_viewer_fps 10 "$(EARLIER_VIEWER)" 5
	$(BUILD_DIR)/bin/bench_input_latency 200
	$(BUILD_DIR)/bin/bench_diagnostics_overlay 10 3
	$(BUILD_DIR)/bin/bench_recording 60
	$(BUILD_DIR)/bin/bench_transfer 256
	$(BUILD_DIR)/bin/bench_link_transfer
	$(BUILD_DIR)/bin/bench_transfer_hostile 64
	$(BUILD_DIR)/bin/bench_listing
	$(BUILD_DIR)/bin/bench_sdp_reorder
	$(BUILD_DIR)/bin/bench_transfer_queue
	$(BUILD_DIR)/bin/bench_transfer_window
	$(BUILD_DIR)/bin/bench_audio_latency 30
	$(BUILD_DIR)/bin/bench_lossy_transfer
	$(BUILD_DIR)/bin/bench_stalled_host 20

clean:
	rm -rf $(BUILD_DIR) build-fuzz build-tsan
