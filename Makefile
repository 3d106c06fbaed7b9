# The commands the README names. `make test` is what CI runs on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Liberation stands in for Arial and WenQuanYi for Microsoft YaHei, so the Chinese tables
# render with real glyphs.
DEB_PACKAGES := cmake g++ make pkg-config qtbase5-dev libqt5test5 libhidapi-dev \
	fonts-liberation2 fonts-wqy-microhei fontconfig xvfb xauth desktop-file-utils \
	libqt5svg5-dev scdoc man-db dpkg-dev lintian appstream file

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build test bench demo package clean

# Installs the Debian packages that are missing (as root, or through sudo).
deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
		dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
		echo "Installing:$$missing"; \
		$(SUDO) apt-get update -qq && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# A release build of the programs.
build: deps
	cmake -S . -B $(BUILD_DIR)/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR)/release -j$(JOBS)

# The whole suite, built with AddressSanitizer and UBSan (after the release build, so a
# warning only the optimiser sees fails here too).
test: build
	cmake -S . -B $(BUILD_DIR)/asan -DCMAKE_BUILD_TYPE=Debug -DNORVA_SANITIZE=ON
	cmake --build $(BUILD_DIR)/asan -j$(JOBS)
	cd $(BUILD_DIR)/asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)
	cd $(BUILD_DIR)/release && ctest --output-on-failure -L package

# The Debian package, $(BUILD_DIR)/release/norva_<version>_amd64.deb.
package: build
	cd $(BUILD_DIR)/release && cpack -G DEB

# The program on its built-in virtual amplifier.
demo: build
	$(BUILD_DIR)/release/norva --device demo

# Benchmarks print their figures; they are measured on the release build.
bench: build
	$(BUILD_DIR)/release/bench/bench_transport
	$(BUILD_DIR)/release/bench/bench_sync
	QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} $(BUILD_DIR)/release/bench/bench_startup
	$(BUILD_DIR)/release/bench/bench_eqgraph
	$(BUILD_DIR)/release/bench/bench_match
	QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} $(BUILD_DIR)/release/bench/bench_idle
	QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} $(BUILD_DIR)/release/bench/bench_idle --no-amplifier
	QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} $(BUILD_DIR)/release/bench/bench_drag
	QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} $(BUILD_DIR)/release/bench/bench_ab

clean:
	rm -rf $(BUILD_DIR)
