#!/usr/bin/env bash
# norva-ctl is a Qt Core program: no Qt GUI library among what it loads, and it runs where no
# platform plugin can be found (a server, a container, a rescue shell).
set -u
ctl=${1:?usage: ctl_without_gui.sh NORVA_CTL}
if ldd "$ctl" | grep -E 'libQt5(Gui|Widgets)'; then
    echo "norva-ctl loads a Qt GUI library"
    exit 1
fi
empty=$(mktemp -d)
home=$(mktemp -d)
trap 'rm -rf "$empty" "$home"' EXIT
# The demo amplifier keeps its state under the user's folders: these are the test's own.
mkdir -m 700 "$home/config" "$home/data" "$home/cache" "$home/runtime"
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/runtime"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QT_PLUGIN_PATH="$empty" \
    QT_QPA_PLATFORM_PLUGIN_PATH="$empty" "$ctl" --version 2>&1)
rc=$?
if [ $rc -ne 0 ] || [ "${out#norva-ctl }" = "$out" ]; then
    echo "norva-ctl --version without platform plugins: exit $rc: $out"
    exit 1
fi
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QT_PLUGIN_PATH="$empty" \
    QT_QPA_PLATFORM_PLUGIN_PATH="$empty" "$ctl" --device demo info 2>&1)
rc=$?
if [ $rc -ne 0 ] || ! grep -q '^model:' <<<"$out"; then
    echo "norva-ctl info on the demo amplifier without platform plugins: exit $rc: $out"
    exit 1
fi
echo "norva-ctl runs on Qt Core alone"
