# make run   — install what is missing, build, and start the server in ./data
# make test  — install what is missing, build, and run every test
# make bench — run the benchmarks
# make fuzz  — build the libFuzzer targets with clang and run each for FUZZ_SECONDS (all at once)
# make test-sanitize — build everything with AddressSanitizer + UndefinedBehaviorSanitizer in
#                      SANITIZE_DIR and run every test there
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# The browser tests wait on their pages about half of their time: one test more than there are
# cores keeps the cores busy (on 2 cores the suite took 794 s with 3 at once, 986 s with 2).
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 1 )))
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 600
SANITIZE_DIR ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

.PHONY: all deps configure build run test bench fuzz test-sanitize clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@mkdir -p data
	@cd data && exec ../$(BUILD_DIR)/bin/trovix_server

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS) --timeout 600

bench: build
	@for b in bench/*_bench.sh; do echo "== $$b"; BUILD_DIR=$(BUILD_DIR) bash $$b $(BUILD_DIR) || exit 1; done

fuzz: deps
	@bash scripts/install-deps.sh --fuzz
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DTROVIX_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@bash scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

test-sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) $(CMAKE_FLAGS) -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS) --timeout 1800

clean:
	@rm -rf $(BUILD_DIR)
