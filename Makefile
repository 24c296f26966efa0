# Front end over CMake. The two set-up commands: make demo, make test.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local
SAMPLE ?= samples/sample.lst
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

.PHONY: all build test demo demo-site bench fuzz sanitize install clean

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
	@$(MAKE) --no-print-directory demo-site

# The sample's help source as a static site (helphtml), and a screenshot of
# one of its entry pages (needs chromium; without it there is no screenshot).
SITE ?= $(BUILD)/sample-site
SITE_SHOT ?= $(BUILD)/sample-entry.png

demo-site: build
	@test -f $(BUILD)/sample.hlp || $(BUILD)/src/vecthelp $(SAMPLE) $(BUILD)/sample.hlp > /dev/null
	@echo "== helphtml $(BUILD)/sample.hlp $(SITE)"
	@$(BUILD)/tools/helphtml/helphtml $(BUILD)/sample.hlp $(SITE)
	@bash tools/helphtml/screenshot.sh $(SITE) "INT 21h  AH=4C" $(SITE_SHOT)
	@echo "site: $(abspath $(SITE))/index.html"

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Benchmark: a Release build of its own, three synthetic lists of about 2,000,
# 8,000 and 16,000 topics, and the measurements of tools/bench/bench.sh.
BENCH_BUILD ?= build-release
BENCH_SIZES ?= 2000 8000 16000
BENCH_SEED ?= 1
BENCH_RUNS ?= 9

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

# Sanitizers: the whole test suite in a build of its own with AddressSanitizer
# and UndefinedBehaviorSanitizer; any report fails the test that caused it.
SANITIZE_BUILD ?= build-asan

sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVECTHELP_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Memcheck: the valgrind runs of the test suite (skipped there when valgrind
# is missing; here its absence is an error).
memcheck: build
	@command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed"; exit 1; }
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -R 'Memcheck'

# Fuzzing: the libFuzzer targets of fuzz/, built with clang in a build of their
# own. The inputs of earlier findings (fuzz/regressions/TARGET) run first; then
# each target runs FUZZ_SECONDS on a working corpus seeded from
# fuzz/corpus/TARGET. A crash, a leak, a sanitizer report, a broken invariant
# or an input slower than FUZZ_TIMEOUT seconds fails the run; the input is
# left in $(FUZZ_BUILD)/findings/TARGET.
FUZZ_BUILD ?= build-fuzz
FUZZ_TARGETS ?= fuzz_conversion fuzz_line_reader fuzz_references
FUZZ_TIMEOUT ?= 25

.PHONY: memcheck

fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVECTHELP_FUZZ=ON -DVECTHELP_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings/$$t || exit 1; \
	  if [ -n "$$(ls fuzz/regressions/$$t 2>/dev/null)" ]; then \
	    echo "== $$t: earlier findings"; \
	    $(FUZZ_BUILD)/fuzz/$$t fuzz/regressions/$$t/* > $(FUZZ_BUILD)/$$t.regressions.log 2>&1 \
	      || { tail -n 60 $(FUZZ_BUILD)/$$t.regressions.log; echo "FAILED: $$t on an earlier finding"; exit 1; }; \
	  fi; \
	  echo "== $$t: $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings/$$t/ $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t \
	    > $(FUZZ_BUILD)/$$t.log 2>&1 \
	    || { tail -n 80 $(FUZZ_BUILD)/$$t.log; echo "FAILED: $$t found a fault"; exit 1; }; \
	  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' $(FUZZ_BUILD)/$$t.log || true; \
	done
