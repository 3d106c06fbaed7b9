#!/usr/bin/env bash
# The install tree and the Debian package, checked as a packager and a user would: every file
# in its place, the desktop entry and AppStream metadata valid, the manual pages rendering and
# naming every option --help names, the completion answering, lintian without errors, and the
# package unpacking to the same tree.
#   package_check.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check_tree() { # ROOT: a tree with usr/ at the top
    local root=$1 f
    for f in usr/bin/norva usr/bin/norva-ctl usr/bin/norva-sim; do
        [[ -x $root/$f ]] || fail "$f missing or not executable"
    done
    for f in usr/lib/udev/rules.d/70-norva.rules \
        usr/share/applications/org.norva.Norva.desktop \
        usr/share/metainfo/org.norva.Norva.metainfo.xml \
        usr/share/icons/hicolor/scalable/apps/org.norva.Norva.svg \
        usr/share/bash-completion/completions/norva-ctl \
        usr/share/doc/norva/copyright usr/share/doc/norva/changelog.gz \
        usr/share/man/man1/norva.1.gz usr/share/man/man1/norva-ctl.1.gz \
        usr/share/man/man1/norva-sim.1.gz; do
        [[ -s $root/$f ]] || fail "$f missing"
    done
    for s in 16 22 24 32 48 64 128 256 512; do
        f=usr/share/icons/hicolor/${s}x$s/apps/org.norva.Norva.png
        [[ -s $root/$f ]] || fail "$f missing"
    done
    if find "$root" -mindepth 1 -maxdepth 1 ! -name usr | grep -q .; then
        fail "files outside usr/: $(find "$root" -mindepth 1 -maxdepth 1 ! -name usr)"
    fi
}

# 1. cmake --install into a scratch prefix.
cmake --install "$build" --prefix "$scratch/inst/usr" >/dev/null
check_tree "$scratch/inst"
inst=$scratch/inst/usr

desktop-file-validate "$inst/share/applications/org.norva.Norva.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$inst/share/metainfo/org.norva.Norva.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate"

# One version everywhere: the changelog's last entry and the metadata's newest release.
zcat "$inst/share/doc/norva/changelog.gz" | head -1 | grep -q "^norva ($version)" ||
    fail "the changelog's last entry is not $version"
grep -q "<release version=\"$version\"" "$inst/share/metainfo/org.norva.Norva.metainfo.xml" ||
    fail "the metainfo has no release $version"

# 2. The manual pages render without warnings and name everything --help names.
export QT_QPA_PLATFORM=offscreen
for prog in norva norva-ctl norva-sim; do
    page=$inst/share/man/man1/$prog.1.gz
    text=$(MANWIDTH=100 man --warnings -l "$page" 2>"$scratch/warn") || fail "man -l $prog"
    [[ -s $scratch/warn ]] && fail "man $prog warns: $(cat "$scratch/warn")"
    grep -q "^NAME" <<<"$text" || fail "man $prog has no NAME section"
    help=$("$inst/bin/$prog" --help 2>&1 || true)
    for opt in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
        grep -qE -- "(^|[^a-z-])$opt([^a-z-]|\$)" <<<"$text" || fail "man $prog lacks $opt"
    done
    if [[ $prog == norva-ctl ]]; then
        for cmd in $(sed -n '/^commands:/,/^$/p' <<<"$help" | awk '/^  [a-z]/ {print $1}' | sort -u); do
            grep -q "^       $cmd" <<<"$text" || fail "man norva-ctl lacks the command $cmd"
        done
    fi
    "$inst/bin/$prog" --version | grep -qx "$prog $version" || fail "$prog --version"
done

# 3. The completion offers the commands and files by extension.
(
    cd "$scratch" && mkdir -p comp && cd comp && touch a.amp b.amx fw.bin notes.txt
    # shellcheck disable=SC1091
    source "$inst/share/bash-completion/completions/norva-ctl"
    complete_words() {
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _norva_ctl
        echo "${COMPREPLY[*]}"
    }
    [[ $(complete_words norva-ctl sc) == scene ]] || echo "FAIL: completion of sc"
    [[ $(complete_words norva-ctl scene read 1 "") == a.amp ]] || echo "FAIL: completion of .amp"
    [[ $(complete_words norva-ctl restore "") == b.amx ]] || echo "FAIL: completion of .amx"
    [[ $(complete_words norva-ctl upgrade "") == fw.bin ]] || echo "FAIL: completion of .bin"
) | tee "$scratch/comp.log"
grep -q FAIL "$scratch/comp.log" && failures=$((failures + 1))

# 4. The package: named for the version, lintian without errors, unpacking to the same tree.
(cd "$build" && cpack -G DEB >/dev/null)
deb=$build/norva_${version}_amd64.deb
[[ -s $deb ]] || { fail "$deb not built"; exit 1; }
lintian --allow-root --fail-on error "$deb" >"$scratch/lintian.txt" || fail "lintian"
cat "$scratch/lintian.txt"
# Built with the distribution's hardening: nothing to say about bind-now or fortify.
if grep -E 'hardening-no-(bindnow|fortify-functions|relro)' "$scratch/lintian.txt"; then
    fail "the binaries lack the distribution's hardening"
fi
dpkg-deb -x "$deb" "$scratch/deb"
check_tree "$scratch/deb"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt5widgets5 libhidapi-hidraw0 libportaudio2 libc6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
grep -q bash-completion <<<"$(dpkg-deb -f "$deb" Recommends)" ||
    fail "bash-completion is not recommended"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst | grep -q "udevadm control --reload-rules" ||
    fail "postinst does not reload the udev rules"

if ((failures)); then
    echo "$failures failed"
    exit 1
fi
echo "package: all checks passed"
