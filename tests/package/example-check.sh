#!/usr/bin/env bash
# Builds the library's example program with the C compiler against the build tree's header and
# library, as a user would against the installed ones, and runs it on the simulated bus.
#   example-check.sh C_COMPILER SOURCE_DIR LIBRARY_DIR
set -euo pipefail
cc=$1 src=$2 libdir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# VELT_EXAMPLE_CFLAGS: extra flags, such as the sanitizers that a sanitized library needs.
# shellcheck disable=SC2086
"$cc" ${VELT_EXAMPLE_CFLAGS:-} -std=c11 -Wall -Wextra -Werror -pedantic -I"$src/devicelib" "$src/packaging/example/main.c" \
    -L"$libdir" -lravlok32 -Wl,-rpath,"$libdir" -o "$work/mdb-example"

# An empty settings folder: no port map, so COM1 is the simulated bus.
status=0
XDG_CONFIG_HOME="$work" HOME="$work" "$work/mdb-example" 1 >"$work/out" 2>&1 || status=$?
cat "$work/out"
[ "$status" -eq 0 ] || { echo "FAIL: the example ended with $status" >&2; exit 1; }

failures=0
for line in \
    'OpenMDB    ->  0 OK' \
    'CheckMDB   ->  0 OK' \
    'address 6: present yes, usable yes, manufacturer "ZBV"' \
    'GetBLVInfo ->  0 OK' \
    'bill type  0: 5.00' \
    'bill type  6: 500.00' \
    'CloseMDB   ->  0 OK'; do
    grep -qxF "$line" "$work/out" || { echo "FAIL: missing line: $line" >&2; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ]

# A port that cannot be opened: the example stops at OpenMDB and says why, naming the port.
printf '[Ports]\nCOM2=tcp:127.0.0.1:1\n' >"$work/Ravlok32.ini"
status=0
XDG_CONFIG_HOME="$work" HOME="$work" "$work/mdb-example" 2 >"$work/out" 2>&1 || status=$?
cat "$work/out"
[ "$status" -eq 1 ] || { echo "FAIL: a port that cannot be opened ended with $status" >&2; exit 1; }
grep -q '^OpenMDB    ->  4 The port could not be opened: COM2 = tcp:127.0.0.1:1' "$work/out" ||
    { echo "FAIL: no reason given for the port that cannot be opened" >&2; exit 1; }
