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
	@$(BUILD)/src/vecthelp $(SAMPLE) $(BUILD)/sample.hlp
	@echo "== helpcheck $(BUILD)/sample.hlp"
	@$(BUILD)/tools/helpcheck/helpcheck $(BUILD)/sample.hlp

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Benchmark: a Release build of its own, three synthetic lists of about 2,000,
# 8,000 and 16,000 topics, and the measurements of tools/bench/bench.sh.
BENCH_BUILD ?= build-release
BENCH_SIZES ?= 2000 8000 16000
BENCH_SEED ?= 1
BENCH_RUNS ?= 5

bench:
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVECTHELP_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	mkdir -p $(BENCH_BUILD)/bench
	for n in $(BENCH_SIZES); do \
	  $(BENCH_BUILD)/tools/genlist/genlist --topics $$n --seed $(BENCH_SEED) \
	    > $(BENCH_BUILD)/bench/list$$n.lst || exit 1; \
	done
	RUNS=$(BENCH_RUNS) bash tools/bench/bench.sh $(BENCH_BUILD) $(BENCH_SIZES)

clean:
	rm -rf $(BUILD) build-*
