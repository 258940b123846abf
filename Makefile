# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
RELEASE_BUILD ?= build-release
JOBS       ?= $(shell nproc)
IMAGE      ?=

.PHONY: run test deps build build-asan run-gui bench fuzz format format-check clean screenshots \
        package

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKAR_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVESKAR_SANITIZE=ON \
	  -DVESKAR_WERROR=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	@bash scripts/run-sample.sh "$(BUILD)" "$(IMAGE)"

run-gui: build
	$(BUILD)/src/gui/veskar-gui

test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --output-on-failure -j $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD)

# The Debian packages (CPack) of a Release build, in $(RELEASE_BUILD)/packages.
package: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESKAR_WERROR=ON
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	rm -rf $(RELEASE_BUILD)/packages
	cd $(RELEASE_BUILD) && cpack -G DEB

fuzz:
	FUZZ_SECONDS=$(or $(FUZZ_SECONDS),60) bash fuzz/run.sh

bench: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESKAR_BENCH=ON \
	  -DVESKAR_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	@bash bench/run.sh "$(BUILD)"

screenshots: build
	BUILD=$(BUILD) bash scripts/screenshots.sh
