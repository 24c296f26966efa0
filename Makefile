# Front end over CMake. The two set-up commands: make demo, make test.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local
SAMPLE ?= samples/sample.lst
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

.PHONY: all build test demo demo-site bench fuzz sanitize tsan install package release release-werror clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The demo builds the programs and helpcheck only, converts the sample and
# checks the help source with the include files of share/: every link
# resolves and the contents topic reaches every page.
demo: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target vecthelp vectpm helpcheck
	@echo "== vecthelp $(SAMPLE) $(BUILD)/sample.hlp"
	@$(BUILD)/src/vecthelp $(SAMPLE) $(BUILD)/sample.hlp
	@cp share/intlist.inc share/categor.inc $(BUILD)/
	@echo "== helpcheck --all-reached $(BUILD)/sample.hlp (the include files of share/ beside it)"
	@$(BUILD)/tools/helpcheck/helpcheck --all-reached $(BUILD)/sample.hlp
	@$(MAKE) --no-print-directory demo-site

# The sample's help source as a static site (helphtml), with the include files
# beside it, so that the contents topic is its index.html, and a screenshot of
# one of its entry pages (needs chromium; without it there is no screenshot).
SITE ?= $(BUILD)/sample-site
SITE_SHOT ?= $(BUILD)/sample-entry.png

demo-site: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target vecthelp helphtml
	@test -f $(BUILD)/sample.hlp || $(BUILD)/src/vecthelp $(SAMPLE) $(BUILD)/sample.hlp > /dev/null
	@cp share/intlist.inc share/categor.inc $(BUILD)/
	@echo "== helphtml $(BUILD)/sample.hlp $(SITE)"
	@$(BUILD)/tools/helphtml/helphtml $(BUILD)/sample.hlp $(SITE)
	@bash tools/helphtml/screenshot.sh $(SITE) "INT 21h  AH=4C" $(SITE_SHOT)
	@echo "site: $(abspath $(SITE))/index.html"

# Install and package: a Release build of their own, without the tests (the
# same settings as the benchmark's, so the two share the folder). Installed
# stripped: the programs, the include files to share/vecthelp, the manual
# pages; DESTDIR is honoured. The package is a .deb in $(RELEASE_BUILD).
RELEASE_BUILD ?= build-release

release:
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVECTHELP_TESTS=OFF
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

# The Release configuration of make install and make package with warnings
# as errors, in a folder of its own: the optimizer's warnings (such as
# -Wrestrict) show only there, not in the test build. CI runs it.
WERROR_BUILD ?= build-werror

release-werror:
	cmake -S . -B $(WERROR_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVECTHELP_TESTS=OFF -DVECTHELP_WERROR=ON
	cmake --build $(WERROR_BUILD) -j $(JOBS)

install: release
	cmake --install $(RELEASE_BUILD) --prefix $(PREFIX) --strip

package: release
	cd $(RELEASE_BUILD) && cpack -G DEB

# Benchmark: a Release build of its own, three synthetic lists of about 2,000,
# 8,000 and 16,000 topics, and the measurements of tools/bench/bench.sh.
BENCH_BUILD ?= $(RELEASE_BUILD)
BENCH_SIZES ?= 2000 8000 16000
# The 16000-topic list padded with long text lines past 10 MiB: a line of
# 200 characters after every separator line.
BENCH_PADDED ?= 16000
BENCH_PAD_LINE := $(shell printf 'padding %.0s' $$(seq 1 25))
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
	awk '{ print } /^--------/ { printf "%s\r\n", "$(BENCH_PAD_LINE)" }' \
	  $(BENCH_BUILD)/bench/list$(BENCH_PADDED).lst > $(BENCH_BUILD)/bench/list$(BENCH_PADDED)p.lst
	RUNS=$(BENCH_RUNS) bash tools/bench/bench.sh $(BENCH_BUILD) $(BENCH_SIZES) $(BENCH_PADDED)p

clean:
	rm -rf $(BUILD) build-*

# Sanitizers: the whole test suite in a build of its own with AddressSanitizer
# and UndefinedBehaviorSanitizer; any report fails the test that caused it.
SANITIZE_BUILD ?= build-asan

sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVECTHELP_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# ThreadSanitizer: the whole test suite in a build of its own; the topic text
# pass's helper threads, the pass that writes out what they made and the
# console's writer thread are checked for data races. Any report fails the
# test that caused it.
TSAN_BUILD ?= build-tsan

tsan:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVECTHELP_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 exitcode=66" ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS)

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

.PHONY: memcheck tsan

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
