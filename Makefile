# The two commands a person needs are `make demo` and `make test`; the others are their parts.
.PHONY: bootstrap build build-shell build-app package test bench faults demo

bootstrap:
	@scripts/bootstrap

build: bootstrap build-app build-shell

build-app:
	@if [ -f app/vite.config.ts ] && [ -f app/index.html ]; then npm run build -w app; fi

build-shell:
	@if [ -f shell/CMakeLists.txt ]; then \
	  cmake -S shell -B build/shell -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && \
	  cmake --build build/shell -j "$$(nproc)"; fi

# The Debian package of what `make build` built, and the update manifest beside it, in build/package/.
package: build
	@scripts/package

test: build package
	@scripts/run-tests

bench: build
	@scripts/run-benchmarks

faults: build
	@scripts/faults

demo: build
	@scripts/demo
