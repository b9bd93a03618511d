#!/usr/bin/env bash
# Installs the build tree into a scratch DESTDIR with prefix /usr and checks the result.
#   install-check.sh BUILD_DIR SOURCE_DIR LIBRARY_VERSION
set -euo pipefail
build=$1 src=$2 version=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
bash "$(dirname "$0")/check-tree.sh" "$root" /usr "$src" "$version"
