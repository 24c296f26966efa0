#!/usr/bin/env bash
# What make install puts in place, installed from the Release kit into a
# temporary prefix (stripped, as make install does) and checked there.
#
#   install_test.sh KIT SOURCE VERSION
set -uo pipefail
export LC_ALL=C
KIT=$1
SOURCE=$2
VERSION=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0
source "$(dirname "$0")/kit_checks.sh"

PREFIX=$WORK/prefix
if ! cmake --install "$KIT" --prefix "$PREFIX" --strip > "$WORK/install.log" 2>&1; then
  cat "$WORK/install.log"
  echo "FAILED: cmake --install"
  exit 1
fi
check_tree "$PREFIX"
check_golden "$PREFIX"

[ "$failed" = 0 ] || exit 1
echo "install: all checks passed"
