#!/usr/bin/env bash
# Checks an installed tree (a DESTDIR or an unpacked package):
#   check-tree.sh ROOT PREFIX SOURCE_DIR LIBRARY_VERSION
# The desktop entry's Exec and Icon must point at files that are there, velt-mdb-sim and
# velt-mdb-check must be there and start, the program must find
# the library through its own RUNPATH, the library must carry its SONAME links and export the
# operations of the header, and nothing else may be installed.
set -uo pipefail
root=$1 prefix=$2 src=$3 version=$4
top="$root$prefix"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# --- desktop entry and what it names
desktop="$top/share/applications/velt-mdb-tester.desktop"
entry() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
if [ ! -f "$desktop" ]; then
    fail "no desktop entry at $desktop"
    exec_line="" icon=""
else
    exec_line=$(entry Exec)
    icon=$(entry Icon)
    [ "$(entry Name)" = "velt MDB Tester" ] || fail "desktop entry Name is '$(entry Name)'"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
    fi
fi

command_word=${exec_line%% *}
case $command_word in
"") program="" ; fail "the desktop entry has no Exec" ;;
/*) program="$root$command_word" ;;
*) program="$top/bin/$command_word" ;;
esac
if [ -n "$program" ] && { [ ! -f "$program" ] || [ ! -x "$program" ]; }; then
    fail "Exec '$exec_line' names $program, which is not an executable file"
fi

icon_file="$top/share/icons/hicolor/scalable/apps/$icon.svg"
if [ -z "$icon" ]; then
    fail "the desktop entry has no Icon"
elif [ ! -s "$icon_file" ] || ! grep -q '<svg' "$icon_file"; then
    fail "Icon '$icon' has no SVG at $icon_file"
fi

# --- the library, its links and its exports
real=$(find "$top/lib" -name "libravlok32.so.$version" 2>/dev/null | head -n 1)
if [ -z "$real" ]; then
    fail "no libravlok32.so.$version under $top/lib"
else
    libdir=$(dirname "$real")
    [ -L "$real" ] && fail "$real is a link; it must be the library itself"
    for link in libravlok32.so.1 libravlok32.so; do
        if [ ! -L "$libdir/$link" ]; then
            fail "$libdir/$link is not a symbolic link"
        elif [ "$(readlink -f "$libdir/$link")" != "$(readlink -f "$real")" ]; then
            fail "$libdir/$link does not lead to libravlok32.so.$version"
        fi
    done
    soname=$(readelf -d "$real" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = "libravlok32.so.1" ] || fail "SONAME is '$soname', not libravlok32.so.1"

    declared=$(grep -o '^RAVLOK32_API [^(]*(' "$src/devicelib/Ravlok32.h" |
        sed 's/($//; s/.*[ *]//' | sort)
    exported=$(nm -D --defined-only "$real" | awk '$2 == "T" { print $3 }' | sort)
    if [ -z "$declared" ] || [ "$declared" != "$exported" ]; then
        fail "the library's exports differ from the header's operations:"
        diff <(echo "$declared") <(echo "$exported") | sed 's/^</  header only:/; s/^>/  library only:/' | grep only >&2
    fi

    # The program must load this very library, from wherever the tree lies.
    if [ -n "$program" ] && [ -x "$program" ]; then
        found=$(env -u LD_LIBRARY_PATH ldd "$program" | sed -n 's/.*libravlok32\.so\.1 => \(\/[^ ]*\).*/\1/p')
        if [ -z "$found" ] || [ "$(readlink -f "$found")" != "$(readlink -f "$real")" ]; then
            fail "the program loads libravlok32.so.1 from '${found:-nowhere}', not from $libdir"
        fi
    fi
fi

# --- the simulated bus and the device check: they start and explain themselves, and the check
# passes on the simulated bus from the installed tree, in a settings folder of its own
for tool in velt-mdb-sim velt-mdb-check; do
    if [ ! -x "$top/bin/$tool" ]; then
        fail "no program $top/bin/$tool"
    elif ! "$top/bin/$tool" --help | grep -q "^usage: $tool"; then
        fail "$tool --help does not show its usage"
    fi
done
if [ -x "$top/bin/velt-mdb-check" ]; then
    scratch=$(mktemp -d)
    if ! XDG_CONFIG_HOME="$scratch" "$top/bin/velt-mdb-check" --port sim --report "$scratch/r.xml" \
        >"$scratch/out.txt" 2>&1; then
        fail "velt-mdb-check fails on the simulated bus: $(tail -n 3 "$scratch/out.txt")"
    elif ! grep -q '<testsuites ' "$scratch/r.xml"; then
        fail "velt-mdb-check wrote no JUnit report"
    fi
    rm -rf "$scratch"
fi

# --- the header
header="$top/include/Ravlok32.h"
cmp -s "$header" "$src/devicelib/Ravlok32.h" || fail "$header is missing or not the project's header"

# --- the Wireshark dissector, where Wireshark looks for system Lua plugins
dissector="${libdir:-$top/lib}/wireshark/plugins/velt-mdb.lua"
cmp -s "$dissector" "$src/packaging/wireshark/velt-mdb.lua" ||
    fail "$dissector is missing or not the project's dissector"

# --- nothing but these files
expected=$(printf '%s\n' "$program" "$top/bin/velt-mdb-sim" "$top/bin/velt-mdb-check" \
    "$desktop" "$icon_file" "$header" "${real:-}" "$dissector" \
    "${libdir:-}/libravlok32.so.1" "${libdir:-}/libravlok32.so" | sed "s|^$root||" | sort)
present=$(find "$root" \( -type f -o -type l \) | sed "s|^$root||" | sort)
unexpected=$(comm -13 <(echo "$expected") <(echo "$present"))
[ -z "$unexpected" ] || fail "installed beyond the package's files: $(echo $unexpected)"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed in $top" >&2
    exit 1
fi
echo "installed tree in $top is complete"
