# The two commands a newcomer needs: `make demo` and `make test`. Each installs what is missing.
.PHONY: deps build demo test test-asan test-tsan fuzz bench install mac clean

deps:
	@scripts/setup-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default

demo: build
	scripts/demo.sh build/default

test: build
	ctest --preset default

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	scripts/run-fuzzers.sh build/fuzz 30

bench: build
	scripts/run-benchmarks.sh build/default

install: build
	scripts/install.sh build/default $(HOME)

# The universal macOS bundle build/mac/ZAVRO.vst3 (Zig and lld; checked, nothing runs here).
mac: deps
	scripts/mac-build.sh

clean:
	rm -rf build
