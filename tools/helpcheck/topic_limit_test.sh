#!/usr/bin/env bash
# The help compiler's limit on topic names, on help sources the converter
# writes from genlist's lists, checked with the include files of share/: a list
# whose help source holds 16379 names with them is over the 16377 the compiler
# numbers, one with 16375 names is within it. (genlist's topics are not one
# name each: the index pages, class lists and continuation pages add theirs.)
#
#   topic_limit_test.sh GENLIST VECTHELP HELPCHECK SHARE
set -uo pipefail
export LC_ALL=C
GENLIST=$1
VECTHELP=$2
HELPCHECK=$3
SHARE=$4
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=$((failed + 1))
}

check_list() {  # topics for genlist, names expected, exit status expected
  local topics=$1 names=$2 code=$3 src=$WORK/help$1.src
  "$GENLIST" --topics "$topics" --seed 1 > "$WORK/list$topics.lst" || { fail "genlist --topics $topics"; return; }
  "$VECTHELP" "$WORK/list$topics.lst" "$src" > /dev/null || { fail "vecthelp on $topics topics"; return; }
  # The names counted apart from helpcheck: every name of every header.
  local counted
  counted=$(cat "$SHARE/intlist.inc" "$SHARE/categor.inc" "$src" | grep -a '^\.topic ' \
    | awk '{ n += split(substr($0, 8), names, ", ") } END { print n }')
  [ "$counted" = "$names" ] || fail "$topics topics: $counted names, $names expected"
  "$HELPCHECK" -I "$SHARE" "$src" > "$WORK/out" 2> "$WORK/err"
  local got=$?
  [ "$got" = "$code" ] || fail "$topics topics: exit status $got, $code expected: $(cat "$WORK/out" "$WORK/err")"
  if [ "$code" = 1 ]; then
    grep -q ": $names topic names, more than the 16377 the help compiler numbers: '[^']*' is the first over the limit\$" "$WORK/out" \
      || fail "$topics topics: no limit line: $(cat "$WORK/out")"
    [ "$(wc -l < "$WORK/out")" = 2 ] || fail "$topics topics: problems other than the limit: $(cat "$WORK/out")"
  else
    grep -q "topic names" "$WORK/out" && fail "$topics topics: a limit line within the limit: $(cat "$WORK/out")"
  fi
}

check_list 15909 16379 1
check_list 15904 16375 0

[ "$failed" = 0 ] || exit 1
echo "topic limit: all checks passed"
