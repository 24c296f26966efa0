# Front end over CMake. The two set-up commands: make demo, make test.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local
SAMPLE ?= samples/sample.lst
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

.PHONY: all build test demo bench fuzz sanitize install clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@echo "== vecthelp $(SAMPLE) $(BUILD)/sample.hlp"
	@$(BUILD)/src/vecthelp $(SAMPLE) $(BUILD)/sample.hlp | tr '\r' '\n' | awk 'length($$0) > 0'
	@echo "== helpcheck $(BUILD)/sample.hlp"
	@$(BUILD)/tools/helpcheck/helpcheck $(BUILD)/sample.hlp

clean:
	rm -rf $(BUILD) build-*
