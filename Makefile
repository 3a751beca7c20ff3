# Front end to CMake. `make run` and `make test` do all set-up themselves.
BUILD   ?= build
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE   ?= cmake

ifeq ($(SANITIZE),1)
  TESTBUILD := $(BUILD)/sanitize
  TESTFLAGS := -DGARTLING_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
else
  TESTBUILD := $(BUILD)
  TESTFLAGS :=
endif

.PHONY: all deps deps-tests run test bench fuzz fuzz-regression install clean format

all: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS)

# What a fresh machine lacks is installed first (nothing happens when everything is there).
deps:
	@tools/install-deps.sh

deps-tests:
	@tools/install-deps.sh --tests

$(BUILD)/CMakeCache.txt:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

# The program ends with status 1 after a normal end as well; only other statuses are failures.
run: deps
	@$(MAKE) --no-print-directory all
	./$(BUILD)/gartling $(ARGS) || [ $$? -eq 1 ]

test: deps-tests
	$(CMAKE) -S . -B $(TESTBUILD) $(TESTFLAGS)
	$(CMAKE) --build $(TESTBUILD) -j $(JOBS)
	cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench:
	$(CMAKE) -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DGARTLING_BENCH=ON -DGARTLING_TESTS=OFF
	$(CMAKE) --build $(BUILD)/bench -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; (cd $(BUILD)/bench && ./$$(basename $$b)) || exit 1; done

fuzz:
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(BUILD)/fuzz -DGARTLING_FUZZ=ON -DGARTLING_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(CMAKE) --build $(BUILD)/fuzz -j $(JOBS)

# Every fuzz target once over its seed corpus and the saved crashers.
fuzz-regression: fuzz
	bash fuzz/regression.sh $(BUILD)/fuzz

# Stripped binaries, the manual pages and the data files under $(PREFIX)/share/gartling.
install: all
	$(CMAKE) --install $(BUILD) --prefix $(PREFIX) --strip

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
