#!/usr/bin/env bash
# The Debian package of make package, made with CPack from the Release kit:
# its control fields, then its files extracted with dpkg-deb -x into a
# temporary folder and the extracted programs run there.
#
#   package_test.sh KIT SOURCE VERSION
set -uo pipefail
export LC_ALL=C
KIT=$1
SOURCE=$2
VERSION=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0
source "$(dirname "$0")/kit_checks.sh"

command -v dpkg-deb > /dev/null || { echo "SKIPPED: dpkg-deb is not installed"; exit 77; }

# -B: the package and CPack's staging folder go to the scratch folder, not
# into the kit.
if ! cpack --config "$KIT/CPackConfig.cmake" -G DEB -B "$WORK/package" > "$WORK/cpack.log" 2>&1; then
  cat "$WORK/cpack.log"
  echo "FAILED: cpack"
  exit 1
fi
debs=("$WORK"/package/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "FAILED: cpack made no single .deb"; exit 1; }
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vecthelp ] || fail "Package field: $(field Package)"
[ -n "$(field Version)" ] || fail "no Version field"
[ "$(basename "$deb")" = "vecthelp_$(field Version)_$(field Architecture).deb" ] \
  || fail "file name $(basename "$deb") is not the Debian default"
# Fields are read whole before they are looked at: under pipefail a reader
# that stops early (head, grep -q) can leave dpkg-deb a SIGPIPE, and a check
# would fail by chance.
maintainer=$(field Maintainer)
[[ "$maintainer" == *'<'*'@'*'>'* ]] || fail "Maintainer field without an address: $maintainer"
description=$(field Description)
[[ "${description%%$'\n'*}" == *'interrupt list'* ]] || fail "Description field: $description"
[ "$(field Description | wc -l)" -gt 1 ] || fail "Description field has no long description"
field Description | grep -q '^ *;' && fail "Description lines begin with a list separator"
field Depends | grep -q 'libc6' || fail "Depends field does not name libc6: $(field Depends)"

ROOT=$WORK/root
dpkg-deb -x "$deb" "$ROOT" || { echo "FAILED: dpkg-deb -x"; exit 1; }
check_tree "$ROOT/usr"
[ -z "$(cd "$ROOT" && find . -mindepth 1 -maxdepth 1 ! -name usr)" ] \
  || fail "the package holds files outside /usr"

# Debian's own check of the package, where it is installed: any error or
# warning fails (.ci/run installs lintian).
if command -v lintian > /dev/null; then
  lintian --allow-root "$deb" > "$WORK/lintian.out" 2>&1
  grep -E '^[EW]: ' "$WORK/lintian.out" && fail "lintian reports errors or warnings"
else
  echo "note: lintian is not installed; the package is not checked by it"
fi

[ "$failed" = 0 ] || exit 1
echo "package: all checks passed"
