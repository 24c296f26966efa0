#!/usr/bin/env bash
# The converter on one, two and all cores against the I/O floor pinned alike.
#
#   cores.sh BUILD_DIR LIST
#
# The converter (BUILD_DIR/src/vecthelp) and the floor (cat reading the list
# and writing the same help source and console bytes) run under taskset on
# the first usable core, on the first two, and on all, RUNS rounds (default 9,
# after one warm-up) that take turns, so that a change of the machine's speed
# touches both alike. Each run starts without output files. Prints wall time
# and CPU time (user + system) medians and their ratios.
set -euo pipefail
export LC_ALL=C
BUILD=$1
LIST=$2
RUNS=${RUNS:-9}
VECTHELP=$BUILD/src/vecthelp
command -v taskset >/dev/null 2>&1 || { echo "cores: taskset (util-linux) is not installed; not measured"; exit 0; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

out=$WORK/out.hlp con=$WORK/console.txt
"$VECTHELP" "$LIST" "$out" > "$con" 2> /dev/null
TIMEFORMAT='%3R %3U %3S'
# One run of the floor's three steps under one pinning: "wall cpu".
pinned_floor() {  # cpus
  local tf=$WORK/time.txt
  rm -f "$WORK/floor.hlp" "$WORK/floor.txt"
  { time taskset -c "$1" sh -c 'cat "$1" > /dev/null; cat "$2" > "$4"; cat "$3" > "$5"' sh \
      "$LIST" "$out" "$con" "$WORK/floor.hlp" "$WORK/floor.txt"; } 2> "$tf"
  tail -n 1 "$tf" | awk '{ print $1, $2 + $3 }'
}
pinned_run() {  # cpus
  local tf=$WORK/time.txt
  rm -f "$WORK/run.hlp" "$WORK/run.txt"
  { time taskset -c "$1" "$VECTHELP" "$LIST" "$WORK/run.hlp" > "$WORK/run.txt" 2> /dev/null; } 2> "$tf"
  tail -n 1 "$tf" | awk '{ print $1, $2 + $3 }'
}
all_cpus=$(taskset -pc $$ | awk -F': ' '{ print $2 }')
first=$(awk -v l="$all_cpus" 'BEGIN { split(l, a, /[,-]/); print a[1] }')
declare -A CPUS=([one]=$first [two]=$first,$((first + 1)) [all]=$all_cpus)
: > "$WORK/rounds.txt"
for ((i = 0; i <= RUNS; i++)); do
  for k in one two all; do
    f=$(pinned_floor "${CPUS[$k]}")
    r=$(pinned_run "${CPUS[$k]}")
    if [ "$i" -gt 0 ]; then echo "$k $f $r" >> "$WORK/rounds.txt"; fi
  done
done
echo "Cores: $(basename "$LIST"), the run and the floor pinned alike (taskset -c), $RUNS rounds"
echo "taking turns, medians; targets: one core at most 1.6x, two at most 1.4x, all at most 1.3x"
echo "the floor's wall time; CPU (user + system) at most 2.0x the floor's"
printf '%5s %10s | %9s %9s %10s | %9s %9s %10s\n' cores cpus "floor s" "run s" "run/floor" \
  "floor cpu" "run cpu" "cpu ratio"
for k in one two all; do
  col() { awk -v k="$k" -v c="$1" '$1 == k { print $c }' "$WORK/rounds.txt" | median; }
  awk -v k="$k" -v c="${CPUS[$k]}" -v fw="$(col 2)" -v fc="$(col 3)" -v rw="$(col 4)" -v rc="$(col 5)" 'BEGIN {
    printf "%5s %10s | %9.3f %9.3f %9.2fx | %9.3f %9.3f %9.2fx\n", k, c, fw, rw,
           (fw > 0 ? rw / fw : 0), fc, rc, (fc > 0 ? rc / fc : 0) }'
done
