# The two commands a newcomer needs are `make demo` and `make test`; both
# install what is missing first, then build.
BUILD_DIR ?= build
JOBS ?= 2

.PHONY: deps build test demo fuzz clean

deps:
	@tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -Wno-dev
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) -j $(JOBS) --output-on-failure --timeout 300

# A private desktop with one 1440x900 screen and a home of its own, gone
# afterwards; tools/demo.sh does the clicking.
demo: build
	@home=$$(mktemp -d) && trap 'rm -rf "$$home"' EXIT && \
	  BUILD_DIR=$(BUILD_DIR) $(BUILD_DIR)/bin/desktop run --screens 1440x900 --home "$$home" -- tools/demo.sh

# Fuzz targets need clang's libFuzzer; they live in their own build folder.
fuzz: deps
	@cmake -S . -B $(BUILD_DIR)-fuzz -G Ninja -Wno-dev -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	@cmake --build $(BUILD_DIR)-fuzz -j $(JOBS)
	@echo "Fuzzers are in $(BUILD_DIR)-fuzz/fuzz/; run one with, for example, -max_total_time=300."

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-fuzz
