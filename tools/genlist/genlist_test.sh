#!/usr/bin/env bash
# Checks of genlist against the converter: the same seed gives the same bytes,
# the converter finds exactly the topics asked for (and never more than it
# holds), the lines are CR LF lines the converter reads whole, and every table
# reference and quoted description points at something that exists.
#
#   genlist_test.sh GENLIST VECTHELP
set -uo pipefail
export LC_ALL=C
GENLIST=$1
VECTHELP=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
passed=0
failed=0

check() {  # description, then the command that must succeed
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}

# The number the converter reports in its "Done. N topics founded." line.
topics_found() {  # console file
  tr '\r' '\n' < "$1" | awk '/^Done\. [0-9]+ topics founded\.$/ { print $2 }'
}

# Converter limits: topic records, and text boundaries (one per topic, one
# for the end of the file, one per excluded section line).
MAX_RECORDS=16380
MAX_BOUNDARIES=16300

# Cases: topics asked, seed, option given to the converter.
CASES=(
  "0 1 -"
  "1 1 -"
  "7 3 -"
  "20 5 -"
  "2000 1 -"
  "16000 1 -"
  "16000 2 /!"
  "40000 9 /!"
)

for case in "${CASES[@]}"; do
  read -r n seed option <<< "$case"
  list=$WORK/list.lst
  "$GENLIST" --topics "$n" --seed "$seed" > "$list" 2> "$WORK/genlist.err"
  check "genlist --topics $n --seed $seed exits 0" test $? -eq 0
  "$GENLIST" --topics "$n" --seed "$seed" 2> /dev/null | cmp -s - "$list"
  check "the same bytes again for $n topics, seed $seed" test $? -eq 0
  if [ "$n" -gt 0 ]; then
    "$GENLIST" --topics "$n" --seed "$((seed + 1))" 2> /dev/null | cmp -s - "$list"
    check "another seed gives another list ($n topics)" test $? -ne 0
  fi

  # Every line ends in CR LF, no CR or LF stands alone, and no line is so
  # long that the converter would read it in pieces.
  bad=$(awk 'BEGIN { RS = "\n" }
    { if (substr($0, length($0)) != "\r") bad++; else if (length($0) - 1 > 255 || index(substr($0, 1, length($0) - 1), "\r")) bad++ }
    END { print bad + 0 }' "$list")
  check "CR LF lines of at most 255 characters ($n topics)" test "$bad" -eq 0
  if [ -s "$list" ]; then
    check "the list ends with a line end ($n topics)" test "$(tail -c 2 "$list" | od -An -tx1 | tr -d ' ')" = "0d0a"
  fi

  args=("$list" "$WORK/out.hlp")
  if [ "$option" != "-" ]; then args+=("$option"); fi
  "$VECTHELP" "${args[@]}" > "$WORK/console.txt"
  code=$?
  check "the converter ends with exit code 0 ($n topics, option $option)" test "$code" -eq 0
  check "no Out of memory ($n topics)" bash -c "! tr '\r' '\n' < '$WORK/console.txt' | grep -q 'Out of memory'"
  found=$(topics_found "$WORK/console.txt")
  sections=$(grep -a -c '^--------!' "$list")
  if [ "$n" -le $((MAX_BOUNDARIES - 1 - sections)) ]; then
    check "the converter finds $n topics (found ${found:-none})" test "${found:-x}" = "$n"
  else
    # Capped: the converter must find everything the list holds and stay
    # within both of its limits, even with the sections excluded.
    check "a capped list stays within the record limit (found ${found:-none})" \
      test "${found:-0}" -gt 0 -a "${found:-0}" -le "$MAX_RECORDS"
    check "a capped list stays within the boundary limit (found ${found:-none})" \
      test $((${found:-$MAX_BOUNDARIES} + 1 + sections)) -le "$MAX_BOUNDARIES"
  fi

  # Every "#nnnn" names a table of the list; every quoted description of a
  # SeeAlso item is a quoted name in the first line of some entry.
  missing=$(awk 'BEGIN { RS = "\r\n" }
    {
      if ((t = index($0, "(Table ")) > 0) table[substr($0, t + 7, 4)] = 1
      if (after_separator) {
        # The quoted names of an entry first line, which descriptions name.
        s = $0
        while ((q = index(s, "\"")) > 0) {
          s = substr(s, q + 1); e = index(s, "\""); if (e == 0) break
          named[substr(s, 1, e - 1)] = 1; s = substr(s, e + 1)
        }
        after_separator = 0
      }
      if (substr($0, 1, 8) == "--------" && substr($0, 11, 1) != "-") after_separator = 1
      line[NR] = $0
    }
    END {
      bad = 0
      for (i = 1; i <= NR; i++) {
        s = line[i]
        while ((h = index(s, "#")) > 0) {
          ref = substr(s, h + 1, 4)
          if (ref ~ /^[0-9][0-9][0-9][0-9]$/ && !(ref in table)) bad++
          s = substr(s, h + 1)
        }
        if (substr(line[i], 1, 9) == "SeeAlso: ") {
          s = line[i]
          while ((q = index(s, "\"")) > 0) {
            s = substr(s, q + 1); e = index(s, "\""); d = substr(s, 1, e - 1); s = substr(s, e + 1)
            if (e == 0 || !(d in named)) bad++
          }
        }
      }
      print bad
    }' "$list")
  check "table references and descriptions point at what exists ($n topics)" test "$missing" -eq 0
done

# Shape of a large list: mostly interrupt entries, the big clusters, about one
# table for three entries, SeeAlso lines in more than half of the entries.
"$GENLIST" --topics 16000 --seed 4 > "$WORK/large.lst"
read -r entries interrupts tables seealso c21 c2f c10 c15 < <(awk 'BEGIN { RS = "\r\n" }
  substr($0, 1, 8) == "--------" && substr($0, 11, 1) != "-" {
    entries++; c = substr($0, 11, 2)
    if (c ~ /^[0-9A-F][0-9A-F]$/) { interrupts++; count[c]++ }
  }
  index($0, "(Table ") { tables++ }
  substr($0, 1, 9) == "SeeAlso: " { seealso++ }
  END { print entries, interrupts, tables, seealso, count["21"], count["2F"], count["10"], count["15"] }' "$WORK/large.lst")
check "about 85% interrupt entries ($interrupts of $entries)" test $((interrupts * 100 / entries)) -ge 80 -a $((interrupts * 100 / entries)) -le 90
check "about one table for three entries ($tables for $entries)" test $((tables * 3)) -ge $((entries * 9 / 10)) -a $((tables * 3)) -le $((entries * 11 / 10))
check "SeeAlso lines in more than half of the entries ($seealso)" test "$seealso" -gt $((entries / 2))
for pair in "21 $c21" "2F $c2f" "10 $c10" "15 $c15"; do
  read -r number count <<< "$pair"
  check "hundreds of entries on INT $number ($count)" test "$count" -ge 200
done
size=$(wc -c < "$WORK/large.lst")
check "16000 topics make about 8 MB ($size bytes)" test "$size" -ge 6000000 -a "$size" -le 10000000

"$GENLIST" --topics 12 > /dev/null 2>&1
check "a missing seed is refused" test $? -eq 2
"$GENLIST" --topics -5 --seed 1 > /dev/null 2>&1
check "a negative topic count is refused" test $? -eq 2

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
