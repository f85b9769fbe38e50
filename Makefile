# The two commands of the README:  make demo  and  make test.
# Each installs what is missing, configures once and builds what changed.

BUILD_DIR := build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test demo bench clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake --preset default

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest -j $(JOBS) --output-on-failure --timeout 300

demo: build
	./scripts/demo.sh

bench: build
	$(BUILD_DIR)/bin/bench_log

clean:
	rm -rf $(BUILD_DIR)
