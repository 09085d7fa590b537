# Two commands do everything on a fresh Debian 12 machine (as root or through sudo):
#   make run    install what is missing, build, and start the viewer on the bundled art
#   make test   install what is missing, build (normal, sanitized, Release with the optional parts
#               off, the web page), check the formatting and run every test, the package and browser ones too
# Installing and packaging:
#   make install [PREFIX=/usr/local] [DESTDIR=]   oxil-viewer, oxil-loader, man pages, art pack
#   make uninstall [DESTDIR=]   removes what make install put in place
#   make package        the Debian packages ./oxil_*.deb and ./oxil-window_*.deb (built in
#                       build-package/), checked by lintian
#   make screenshots    renders the pictures in docs/ afresh
# The web page (emscripten): make web builds it into build-web/site/; make web-figures prints
# its figures from headless chromium.
.PHONY: run test deps deps-run deps-package build build-test build-asan build-release bench fuzz \
  clean install uninstall package screenshots web web-figures

JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
RELEASE_BUILD := build-release
PACKAGE_BUILD := build-package
WEB_BUILD := build-web
PREFIX ?= /usr/local

deps-run:
	@scripts/install-deps run

deps:
	@scripts/install-deps test

deps-package:
	@scripts/install-deps package

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps-run $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The test builds treat warnings as errors. They are configured again each time, since make run
# may have configured the normal build before GoogleTest was there, and an older build folder
# may lack WERROR.
build-test: deps $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DWERROR=ON > /dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The sanitized build uses clang, so that both compilers build the project on every test run.
$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWERROR=ON \
	  -DBUILD_BENCHMARKS=OFF -DCMAKE_CXX_COMPILER=clang++-14

build-asan: deps $(ASAN_BUILD)/build.ninja
	cmake -S . -B $(ASAN_BUILD) -DWERROR=ON > /dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# A Release build (as users build it, at -O3) with the optional parts off: it proves both
# that the optimised build is free of warnings and that the parts can be left out.
$(RELEASE_BUILD)/build.ninja:
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DWERROR=ON \
	  -DBUILD_BENCHMARKS=OFF -DBUILD_XTERM_TESTS=OFF -DWITH_WINDOW=OFF -DWITH_SIXEL=OFF -DWITH_SOUND=OFF

build-release: deps $(RELEASE_BUILD)/build.ninja
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

run: build
	@scripts/run-viewer $(BUILD)

test: build-test build-asan build-release
	@scripts/install-npm $(BUILD)
	@scripts/build-web --if-possible $(BUILD) $(WEB_BUILD)
	@status=0; scripts/run-tests $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) || status=1; \
	  scripts/test-web $(WEB_BUILD) $(BUILD) || status=1; exit $$status

web: deps $(BUILD)/build.ninja
	@scripts/build-web $(BUILD) $(WEB_BUILD)

web-figures: web build-test
	@scripts/test-web $(WEB_BUILD) $(BUILD) --figures

bench: build-test
	@scripts/run-bench $(BUILD)

# Builds only what is installed (the programs, their modules, the man pages and the desktop
# files), then installs it for PREFIX: the programs find their art pack beside themselves.
install: deps-run $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target installed-files
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

package: deps-package
	@scripts/make-package $(PACKAGE_BUILD)
	cp $(PACKAGE_BUILD)/oxil_*.deb $(PACKAGE_BUILD)/oxil-window_*.deb .

screenshots: build
	cmake --build $(BUILD) --target screenshots

fuzz: deps
	@scripts/run-fuzz

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) $(PACKAGE_BUILD) $(WEB_BUILD) build-fuzz oxil_*.deb \
	  oxil-window_*.deb
