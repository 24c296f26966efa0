#!/usr/bin/env bash
# A screenshot of one page of a site that helphtml made, for a person to look
# at (make demo): headless Chromium, the chromium on the PATH or the browser
# that HELPHTML_CHROMIUM names.
#
#   screenshot.sh SITE HEADING PNG
#
# HEADING is the page's heading as it stands in its <h1>, "INT 21h  AH=4C"
# for instance. Without Chromium it says so and ends with 0: the site is made
# all the same.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 SITE HEADING PNG" >&2
  exit 2
fi
site=$1
heading=$2
png=$3
browser=${HELPHTML_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$browser" ]; then
  echo "screenshot: chromium is not installed (apt-get install chromium): no screenshot"
  exit 0
fi
page=$(grep -rlF --include='*.html' -- "<h1>$heading</h1>" "$site" | sort | head -n 1 || true)
if [ -z "$page" ]; then
  echo "screenshot: no page headed '$heading' in $site" >&2
  exit 1
fi
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
# Chromium's sandbox cannot start as root; only then does it go without.
sandbox=()
if [ "$(id -u)" = 0 ]; then sandbox=(--no-sandbox); fi
png=$(realpath -m "$png")
rm -f "$png"
"$browser" "${sandbox[@]}" --headless --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$profile" --hide-scrollbars --window-size=1000,700 \
  --screenshot="$png" "file://$(realpath "$page")" > /dev/null 2>&1 || true
if [ ! -s "$png" ]; then
  echo "screenshot: $browser wrote no screenshot of $page" >&2
  exit 1
fi
echo "screenshot of $page: $png"
