#!/usr/bin/env bash
# Checks a built package: unpacks it with dpkg -x into a scratch root, checks the tree, then starts
# the command of the unpacked desktop entry under Xvfb and takes a screenshot of the screen.
#   check-deb.sh PACKAGE.deb [OUTPUT_DIR]     (tools/package --check runs it)
# The screenshot goes to OUTPUT_DIR/package-start.png (default: the package's folder).
# Needs dpkg, xvfb, x11-utils and imagemagick.
set -euo pipefail
missing=""
for tool in dpkg-deb:dpkg Xvfb:xvfb xwininfo:x11-utils import:imagemagick readelf:binutils; do
    command -v "${tool%%:*}" >/dev/null || missing="$missing ${tool#*:}"
done
[ -z "$missing" ] || { echo "check-deb.sh needs:$missing (apt-get install$missing)" >&2; exit 2; }
deb=$(readlink -f "$1")
out=$(readlink -f "${2:-$(dirname "$deb")}")
src=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
root="$work/root"
mkdir -p "$root" "$work/config"

# --- the control data
for field in Package Version Maintainer Depends Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || { echo "FAIL: the package has no $field" >&2; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Package)" = velt-mdb-tester ] || { echo "FAIL: wrong package name" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6svg6 qt6-qpa-plugins; do
    grep -q "$needed" <<<"$depends" || { echo "FAIL: Depends lacks $needed: $depends" >&2; exit 1; }
done
version=$(dpkg-deb -f "$deb" Version)
echo "$(dpkg-deb -f "$deb" Package) $version, depends: $depends"

# --- the files
dpkg -x "$deb" "$root"
# The library has a version of its own, set beside the project's.
libversion=$(sed -n 's/^set(RAVLOK32_VERSION \([0-9.]*\)).*/\1/p' "$src/CMakeLists.txt")
bash "$src/tests/package/check-tree.sh" "$root" /usr "$src" "$libversion"

# --- start the desktop entry's command, as a desktop would (field codes such as %f dropped)
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/velt-mdb-tester.desktop" | head -n 1)
exec_line=$(sed 's/ %[fFuUik]//g' <<<"$exec_line")
display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    DISPLAY=$display xwininfo -root >/dev/null 2>&1 && break
    sleep 0.2
done

# Unset LD_LIBRARY_PATH: the program has to find its library through its own RUNPATH. Settings
# go to a scratch folder so that a user's own are neither read nor changed.
env -u LD_LIBRARY_PATH DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" \
    PATH="$root/usr/bin:$PATH" bash -c "exec $exec_line" >"$work/app.log" 2>&1 &
app_pid=$!
shown=""
for _ in $(seq 75); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "FAIL: '$exec_line' ended at once:" >&2
        cat "$work/app.log" >&2
        exit 1
    fi
    if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q 'velt MDB Tester'; then
        shown=yes
        break
    fi
    sleep 0.2
done
[ -n "$shown" ] || { echo "FAIL: no window titled velt MDB Tester appeared" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 1 # let the first paint finish
mkdir -p "$out"
DISPLAY=$display import -window root "$out/package-start.png"
kill -0 "$app_pid" 2>/dev/null || { echo "FAIL: the program ended after start" >&2; exit 1; }
echo "started '$exec_line' from the unpacked package; screenshot: $out/package-start.png"
