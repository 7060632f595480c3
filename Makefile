# make run   — install what is missing, build, and start the server in ./data
# make test  — install what is missing, build, and run every test
# make bench — run the benchmarks
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@mkdir -p data
	@cd data && exec ../$(BUILD_DIR)/server/trovix_server

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@for b in bench/*_bench.sh; do echo "== $$b"; BUILD_DIR=$(BUILD_DIR) bash $$b $(BUILD_DIR) || exit 1; done

clean:
	@rm -rf $(BUILD_DIR)
