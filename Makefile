# The commands the README names. `make test` is what CI runs on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Liberation stands in for Arial and WenQuanYi for Microsoft YaHei, so the Chinese tables
# render with real glyphs. PulseAudio, ALSA's plug-in for it and the LADSPA filters are the
# sound server one test measures through, as on a desktop.
DEB_PACKAGES := cmake g++ make pkg-config qtbase5-dev libqt5test5 libhidapi-dev \
	fonts-liberation2 fonts-wqy-microhei fontconfig xvfb xauth desktop-file-utils \
	libqt5svg5-dev scdoc man-db dpkg-dev lintian appstream file libkissfft-dev portaudio19-dev \
	libsamplerate0-dev pulseaudio pulseaudio-utils libasound2-plugins swh-plugins

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build test bench demo package fuzz soak matrix clean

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

# The whole suite, built with AddressSanitizer and UBSan; then the install tree and the Debian
# package, from an optimised build of the programs alone (a package of sanitizer builds means
# nothing, and the tests need no second build). Both trees compile each library as a few large
# files (a unity build; `make build` still compiles file by file). The package tree is
# optimised, so a warning only the optimiser sees fails here too. Each step's time is printed
# at the end, pass or fail.
test: deps
	@t0=$$(date +%s); rc=0; \
	cmake -S . -B $(BUILD_DIR)/asan -DCMAKE_BUILD_TYPE=Debug -DNORVA_SANITIZE=ON \
		-DCMAKE_UNITY_BUILD=ON >/dev/null && \
	cmake --build $(BUILD_DIR)/asan -j$(JOBS) || rc=1; t1=$$(date +%s); \
	[ $$rc -ne 0 ] || { cmake -S . -B $(BUILD_DIR)/package -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DNORVA_TESTS=OFF -DCMAKE_UNITY_BUILD=ON >/dev/null && \
		cmake --build $(BUILD_DIR)/package -j$(JOBS); } || rc=1; \
	t2=$$(date +%s); \
	[ $$rc -ne 0 ] || (cd $(BUILD_DIR)/asan && QT_QPA_PLATFORM=offscreen \
		ctest --output-on-failure -j$(JOBS)) || rc=1; t3=$$(date +%s); \
	[ $$rc -ne 0 ] || (cd $(BUILD_DIR)/package && ctest --output-on-failure -L package) || rc=1; \
	t4=$$(date +%s); \
	echo "make test: build $$((t2 - t0)) s (sanitizer tree $$((t1 - t0)) s, package tree" \
		"$$((t2 - t1)) s), suite $$((t3 - t2)) s, package check $$((t4 - t3)) s"; \
	exit $$rc

# A seeded random session in the window with faults injected; prints edits, faults, mismatches
# and memory.
SEED ?= 1
soak: build
	QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} $(BUILD_DIR)/release/tests/norva_soak \
		--seed $(SEED) --minutes $(MINUTES)

# The whole fault matrix (468 cells, some 15 minutes on two cores); the suite runs its
# short form.
matrix: build
	cd $(BUILD_DIR)/release/tests && for k in 0 1; do \
		NORVA_MATRIX=full NORVA_MATRIX_SHARD=$$k/2 QTEST_FUNCTION_TIMEOUT=3600000 \
		QT_QPA_PLATFORM=offscreen \
		./tst_faultmatrix -silent > matrix-$$k.txt 2>&1 & done; wait; \
		cat matrix-0.txt matrix-1.txt | grep -E '^(FAIL|Totals)'; \
		! grep -q '^FAIL' matrix-0.txt matrix-1.txt

# libFuzzer on every fuzz target for MINUTES minutes each (clang, ASan + UBSan), starting from
# the corpus kept in fuzz/corpus/; what adds coverage is merged back there (small, no
# duplicates). A crash stops the run and leaves the input in $(BUILD_DIR)/fuzz/.
MINUTES ?= 1
FUZZ_TARGETS := fuzz_sim_request fuzz_sim_state fuzz_scene_files fuzz_device_replies \
	fuzz_measure_files fuzz_firmware_files
fuzz:
	$(MAKE) deps DEB_PACKAGES="$(DEB_PACKAGES) clang libclang-rt-14-dev"
	cmake -S . -B $(BUILD_DIR)/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVA_SANITIZE=ON
	cmake --build $(BUILD_DIR)/fuzz -j$(JOBS) --target $(addsuffix _libfuzzer,$(FUZZ_TARGETS))
	set -e; cd $(BUILD_DIR)/fuzz && for t in $(FUZZ_TARGETS); do \
		mkdir -p found/$$t $(CURDIR)/fuzz/corpus/$$t; \
		echo "== $$t: $(MINUTES) min"; \
		QT_QPA_PLATFORM=offscreen ./fuzz/$${t}_libfuzzer -max_total_time=$$(( $(MINUTES) * 60 )) \
			-max_len=16384 -print_final_stats=1 found/$$t $(CURDIR)/fuzz/corpus/$$t; \
		QT_QPA_PLATFORM=offscreen ./fuzz/$${t}_libfuzzer -merge=1 $(CURDIR)/fuzz/corpus/$$t found/$$t \
			2>&1 | grep -E "MERGE-OUTER: [0-9]+ new files" || true; \
	done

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
	$(BUILD_DIR)/release/bench/bench_measure
	$(BUILD_DIR)/release/bench/bench_cartune
	$(BUILD_DIR)/release/bench/bench_rta
	QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} $(BUILD_DIR)/release/bench/bench_idle
	QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} $(BUILD_DIR)/release/bench/bench_idle --no-amplifier
	QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} $(BUILD_DIR)/release/bench/bench_drag
	QT_QPA_PLATFORM=$${QT_QPA_PLATFORM:-offscreen} $(BUILD_DIR)/release/bench/bench_ab

clean:
	rm -rf $(BUILD_DIR)
