# The two commands a newcomer needs: `make demo` and `make test`. Each installs what is missing.
.PHONY: deps build demo test test-asan test-tsan fuzz bench install clean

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
	mkdir -p $(HOME)/.vst3 $(HOME)/.local/bin
	rm -rf $(HOME)/.vst3/ZAVRO.vst3
	cp -r build/default/ZAVRO.vst3 $(HOME)/.vst3/
	@if [ -x build/default/live-tap/zavro-live-tap ]; then install -m 0755 build/default/live-tap/zavro-live-tap $(HOME)/.local/bin/; fi
	@echo "Installed ZAVRO.vst3 into $(HOME)/.vst3"

clean:
	rm -rf build
