#!/usr/bin/env bash
# Benchmark of the converter on synthetic interrupt lists (made by genlist),
# and of helphtml on the help sources it writes.
#
#   bench.sh BUILD_DIR SIZE...
#
# For each SIZE the list BUILD_DIR/bench/listSIZE.lst must exist (make bench
# writes them). The converter is BUILD_DIR/src/vecthelp. For every list:
#   - RUNS timed runs (default 9) with the console sent to a file, and as many
#     with the console sent to /dev/null; wall, user and system time are medians;
#     each run starts with no output files, as the floor's writes do;
#   - RUNS timed runs with the console on a pseudo-terminal (script -q -c ...
#     /dev/null, from util-linux), against the runs with the console to a
#     file: the console leaves out the figures a terminal shows already, and
#     the target is at most 1.5 times the time of the file run;
#   - peak resident memory, from GNU time (or, without it, from /proc);
#   - bytes read and written and system calls, from one run under strace;
#   - the time of each pass, from the moments at which the pass messages reach
#     a pipe (console timestamps) and from the moments at which each pass is
#     seen in /proc to open the help source;
#   - the I/O floor: what cat needs to read the list FLOOR_READS times (default
#     1: the program reads it once, whole, and every pass reads that copy) and
#     to write the same help source and console bytes.
# A SIZE may end in "p" (16000p): the list of that many topics padded with
# long text lines past 10 MiB, which must cost no more per byte than the list
# it was made from.
# Needs bash 4+ and awk; strace, GNU time and script are used when installed.
set -euo pipefail
export LC_ALL=C

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SIZE..." >&2
  exit 2
fi
BUILD=$1
shift
SIZES=("$@")
RUNS=${RUNS:-9}
FLOOR_READS=${FLOOR_READS:-1}
VECTHELP=$BUILD/src/vecthelp
DIR=$BUILD/bench
[ -x "$VECTHELP" ] || { echo "bench: no converter at $VECTHELP" >&2; exit 1; }
for n in "${SIZES[@]}"; do
  [ -f "$DIR/list$n.lst" ] || { echo "bench: no list $DIR/list$n.lst" >&2; exit 1; }
done
WORK=$DIR/work
mkdir -p "$WORK"

PASSES=("index" "interrupts list" "categories" "tables list" "memory map" "calls list"
        "ports list" "CMOS list" "crossreferences")
MESSAGES=("Creating index" "Creating interrupts list" "Creating categories"
          "Creating tables list" "Creating memory map" "Creating calls list"
          "Creating ports list" "Creating CMOS list" "Creating crossreferences")

GNU_TIME=
if [ -x /usr/bin/time ] && /usr/bin/time -f %M -o /dev/null true 2>/dev/null; then GNU_TIME=/usr/bin/time; fi
SCRIPT=
if command -v script >/dev/null 2>&1 && script -q -e -c true /dev/null < /dev/null > /dev/null 2>&1; then
  SCRIPT=$(command -v script)
fi
STRACE=
if command -v strace >/dev/null 2>&1 && strace -qq -o /dev/null true 2>/dev/null; then STRACE=$(command -v strace); fi

note() { echo "bench: $*" >&2; }

now() {
  if [ -n "${EPOCHREALTIME:-}" ]; then echo "${EPOCHREALTIME/,/.}"; else date +%s.%N; fi
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs the converter once: "wall user sys" in seconds on stdout. Like the
# floor's writes, the run starts with no output files: the time that the
# system takes to empty the files of the run before is not the converter's.
TIMEFORMAT='%3R %3U %3S'
timed_run() {  # list out console
  local tf=$WORK/time.txt
  rm -f "$2"
  [ -f "$3" ] && rm -f "$3"
  { time "$VECTHELP" "$1" "$2" > "$3"; } 2> "$tf" || { note "the converter failed on $1"; cat "$tf" >&2; exit 1; }
  tail -n 1 "$tf"
}

# Runs the converter once with its console on a pseudo-terminal: script runs
# it and copies what the terminal gets to its own output (/dev/null here) and
# to the typescript (/dev/null too). Prints "wall user sys" in seconds.
timed_pty_run() {  # list out
  local tf=$WORK/time.txt cmd
  rm -f "$2"
  printf -v cmd '%q %q %q' "$VECTHELP" "$1" "$2"
  { time "$SCRIPT" -q -e -c "$cmd" /dev/null < /dev/null > /dev/null; } 2> "$tf" ||
    { note "the converter failed on a pseudo-terminal on $1"; cat "$tf" >&2; exit 1; }
  tail -n 1 "$tf"
}

# Seconds that script itself takes to set up a terminal, run nothing and end:
# part of every pseudo-terminal run, which a small list shows most.
script_alone() {
  local tf=$WORK/time.txt
  { time "$SCRIPT" -q -e -c true /dev/null < /dev/null > /dev/null; } 2> "$tf"
  tail -n 1 "$tf" | awk '{ print $1 }'
}

# Bytes that reach the pseudo-terminal's reader in one run (the terminal
# turns each LF into CR LF, one byte more per line).
pty_bytes() {  # list out
  local cmd
  printf -v cmd '%q %q %q' "$VECTHELP" "$1" "$2"
  "$SCRIPT" -q -e -c "$cmd" /dev/null < /dev/null | wc -c
}

# Peak resident memory in KiB of one run.
peak_rss() {  # list out console
  if [ -n "$GNU_TIME" ]; then
    "$GNU_TIME" -f %M -o "$WORK/rss.txt" "$VECTHELP" "$1" "$2" > "$3" 2> /dev/null
    tail -n 1 "$WORK/rss.txt"
    return
  fi
  # Without GNU time: the high-water mark that /proc shows last before the
  # program ends (an ended program, not yet waited for, shows state Z).
  local pid peak=0 key value rest state=R
  "$VECTHELP" "$1" "$2" > "$3" 2> /dev/null &
  pid=$!
  while [ "$state" != Z ] && [ -r "/proc/$pid/status" ]; do
    while read -r key value rest; do
      case $key in VmHWM:) peak=$value ;; State:) state=$value ;; esac
    done 2>/dev/null < "/proc/$pid/status" || state=Z
  done
  wait "$pid"
  echo "$peak"
}

# Console timestamps: the moment at which each pass message reaches a pipe.
# Every CR becomes a line end, so that the progress figures are short lines
# that grep drops. Prints "seconds-after-start message" lines.
console_stamps() {  # list out
  local t0 line
  t0=$(now)
  echo "0 start"
  "$VECTHELP" "$1" "$2" 2> /dev/null | tr '\r' '\n' |
    grep -a --line-buffered -o -E '^(Creating [A-Za-z ]+|Done\. [0-9]+ topics)' |
    while IFS= read -r line; do echo "$(now) $line"; done |
    awk -v t0="$t0" '{ t = $1; $1 = ""; sub(/^ /, ""); printf "%.6f %s\n", t - t0, $0 }'
  echo "$(awk -v t0="$t0" -v t1="$(now)" 'BEGIN { printf "%.6f", t1 - t0 }') end"
}

# Pass times from console stamps: one figure per pass, in PASSES order.
passes_from_console() {  # stamps file
  awk -v msgs="$(printf '%s|' "${MESSAGES[@]}")" '
    BEGIN { n = split(msgs, m, "|") - 1 }
    { t = $1; $1 = ""; sub(/^ /, ""); at[$0] = t; if ($0 ~ /^Done\. [0-9]+ topics/) done_index = t }
    END {
      # The index pass runs from the start to its topic count line, every
      # other pass from its message to the next message (the last to the end).
      printf "%s", (done_index != "" ? done_index : "nan")
      for (i = 2; i <= n; i++) {
        start = at[m[i]]; stop = (i < n) ? at[m[i + 1]] : at["end"]
        printf " %s", (start != "" && stop != "" ? sprintf("%.6f", stop - start) : "nan")
      }
      printf "\n"
    }' "$1"
}

# Pass times seen from outside, without slowing the program: every pass
# writes the help source out at its end, so that the descriptor then stands
# at the offset where the next pass's output begins (and stays there until
# that pass's first block is written out). A poller samples, in /proc, the position of
# the program's descriptors 3 and 4 that are open for writing; the offsets of
# the passes come from the finished help source. Prints nine times in PASSES
# order ("nan" for a pass that no sample caught).
passes_from_proc() {  # list out
  local pid t0 t key value flags fd pos samples=$WORK/samples.txt
  if [ ! -r /proc/self/fdinfo/1 ]; then echo "nan nan nan nan nan nan nan nan nan"; return; fi
  : > "$samples"
  t0=$(now)
  "$VECTHELP" "$1" "$2" > "$WORK/console-proc.txt" 2> /dev/null &
  pid=$!
  {
    while [ -r "/proc/$pid/fdinfo/1" ]; do
      t=${EPOCHREALTIME:-$(date +%s.%N)}
      for fd in 3 4; do
        pos= flags=
        while read -r key value; do
          case $key in pos:) pos=$value ;; flags:) flags=$value ;; esac
        done 2>/dev/null < "/proc/$pid/fdinfo/$fd" || continue
        # Open for writing: the access mode (the last octal digit) is 1.
        if [ "${flags: -1}" = 1 ] && [ -n "$pos" ]; then echo "$t $pos"; fi
      done
    done
    echo "$(now) end"
  } > "$samples"
  wait "$pid"
  # Where each pass's output begins in the help source.
  local offsets
  offsets=$(awk 'BEGIN { RS = "\r\n"; at = 0; k = 0 }
    {
      if ($0 == ".include categor.inc") o[2] = at
      else if ($0 == ".topic Tables, cl_T") o[3] = at
      else if ($0 == ".topic MemMap, cl_M") o[4] = at
      else if ($0 == ".topic Calls, cl_a") o[5] = at
      else if ($0 == ".topic ports, cl_P") o[6] = at
      else if ($0 == ".topic CMOS, cl_R") o[7] = at
      else if (o[7] != "" && o[8] == "" && $0 ~ /^\.topic (T[0-9A-F][0-9A-F][0-9A-F][0-9A-F]|AllTables)/) o[8] = at
      at += length($0) + 2
    }
    END { if (o[8] == "") o[8] = at; printf "0"; for (i = 2; i <= 8; i++) printf " %s", o[i]; printf "\n" }' "$2")
  awk -v t0="$t0" -v offsets="$offsets" '
    BEGIN { n = split(offsets, o, " ") }
    $2 == "end" { stop = $1; next }
    {
      # A pass starts at the first sample that shows its offset; when no
      # sample shows it exactly, at the first sample beyond it.
      for (k = 1; k <= n; k++) {
        if (exact[k] == "" && $2 == o[k]) exact[k] = $1
        if (beyond[k] == "" && $2 + 0 > o[k] + 0) beyond[k] = $1
      }
    }
    END {
      for (k = 1; k <= n; k++) start[k] = (exact[k] != "") ? exact[k] : beyond[k]
      start[n + 1] = stop
      printf "%s", (start[1] != "" ? sprintf("%.6f", start[1] - t0) : "nan")
      for (k = 1; k <= n; k++) {
        e = start[k + 1]
        printf " %s", (start[k] != "" && e != "" && e >= start[k] ? sprintf("%.6f", e - start[k]) : "nan")
      }
      printf "\n"
    }' "$samples"
}

# Bytes and system calls of one run under strace: prints
# "list_bytes list_reads help_bytes console_bytes writes seeks opens total top"
io_counts() {  # list out
  "$STRACE" -f -qq -s 0 -o "$WORK/trace.txt" "$VECTHELP" "$1" "$2" > "$WORK/console-trace.txt" 2> /dev/null
  awk -v list="\"$1\"" -v out="\"$2\"" '
    # A call that another thread interrupts comes in two lines, "unfinished"
    # and "resumed": they are joined into one.
    {
      pid = $1
      sub(/^[0-9]+ +/, "")
      if (sub(/ <unfinished \.\.\.>$/, "")) { pending[pid] = $0; next }
      if (match($0, /^<\.\.\. [a-z0-9_]+ resumed>/)) {
        $0 = pending[pid] substr($0, RLENGTH + 1)
        delete pending[pid]
      }
    }
    /^(\+\+\+|---)/ { next }
    {
      name = $0; sub(/\(.*/, "", name)
      calls[name]++; total++
      args = $0; sub(/^[^(]*\(/, "", args)
      fd = args; sub(/[,)].*/, "", fd)
      ret = ""
      if (match($0, / = -?[0-9]+/)) ret = substr($0, RSTART + 3, RLENGTH - 3) + 0
      if (name == "openat" && ret >= 0) {
        if (index($0, list)) { is_list[ret] = 1; opens++ }
        else if (index($0, out)) is_help[ret] = 1
      } else if (name == "close") {
        delete is_list[fd]; delete is_help[fd]
      } else if (name ~ /^(read|pread64|readv|preadv)$/ && (fd in is_list) && ret > 0) {
        list_bytes += ret; list_reads++
      } else if (name ~ /^(write|pwrite64|writev|pwritev)$/ && ret > 0) {
        writes++
        if (fd == 1) console_bytes += ret
        else if (fd in is_help) help_bytes += ret
      } else if (name == "lseek") seeks++
    }
    END {
      top = ""
      for (c in calls) top = top sprintf("%09d %s\n", calls[c], c)
      n = split(top, lines, "\n")
      # The five most frequent calls, by a small selection sort.
      out_top = ""
      for (k = 1; k <= 5; k++) {
        best = 0
        for (i = 1; i <= n; i++) if (lines[i] != "" && (best == 0 || lines[i] > lines[best])) best = i
        if (best == 0) break
        split(lines[best], f, " "); out_top = out_top (out_top == "" ? "" : ",") f[2] "=" f[1] + 0
        lines[best] = ""
      }
      printf "%d %d %d %d %d %d %d %d %s\n", list_bytes, list_reads, help_bytes, console_bytes,
             writes, seeks, opens, total, out_top
    }' "$WORK/trace.txt"
}

# The I/O floor: seconds for cat to read the list FLOOR_READS times in one process,
# and to write the help source and console bytes into two new files. Appending
# (>>) keeps cat on plain reads and writes: on a file opened for appending it
# cannot hand the copy to the kernel (copy_file_range).
io_floor() {  # list out console ; prints "read write"
  local r w tf=$WORK/floor-time.txt
  local copies=()
  for ((k = 0; k < FLOOR_READS; k++)); do copies+=("$1"); done
  { time cat "${copies[@]}" > /dev/null; } 2> "$tf"
  r=$(tail -n 1 "$tf" | awk '{ print $1 }')
  : > "$WORK/floor.hlp"
  : > "$WORK/floor-console.txt"
  { time { cat "$2" >> "$WORK/floor.hlp"; cat "$3" >> "$WORK/floor-console.txt"; }; } 2> "$tf"
  w=$(tail -n 1 "$tf" | awk '{ print $1 }')
  rm -f "$WORK/floor.hlp" "$WORK/floor-console.txt"
  echo "$r $w"
}

declare -A LIST_BYTES HELP_BYTES CON_BYTES WALL USER SYS WALL_NULL RSS FLOOR_R FLOOR_W
declare -A WALL_PTY USER_PTY SYS_PTY PTY_BYTES
SCRIPT_ALONE=nan
if [ -n "$SCRIPT" ]; then
  SCRIPT_ALONE=$(for ((i = 0; i < RUNS; i++)); do script_alone; done | median)
fi
declare -A IO PASS_CON PASS_PROC

for n in "${SIZES[@]}"; do
  list=$DIR/list$n.lst
  out=$WORK/out$n.hlp
  con=$WORK/console$n.txt
  note "$n topics: warm-up and $RUNS timed runs"
  timed_run "$list" "$out" "$con" > /dev/null
  : > "$WORK/runs.txt"
  for ((i = 0; i < RUNS; i++)); do timed_run "$list" "$out" "$con" >> "$WORK/runs.txt"; done
  WALL[$n]=$(awk '{ print $1 }' "$WORK/runs.txt" | median)
  USER[$n]=$(awk '{ print $2 }' "$WORK/runs.txt" | median)
  SYS[$n]=$(awk '{ print $3 }' "$WORK/runs.txt" | median)
  : > "$WORK/runs-null.txt"
  for ((i = 0; i < RUNS; i++)); do timed_run "$list" "$out" /dev/null >> "$WORK/runs-null.txt"; done
  WALL_NULL[$n]=$(awk '{ print $1 }' "$WORK/runs-null.txt" | median)
  if [ -n "$SCRIPT" ]; then
    note "$n topics: $RUNS runs with the console on a pseudo-terminal"
    timed_pty_run "$list" "$out" > /dev/null
    : > "$WORK/runs-pty.txt"
    for ((i = 0; i < RUNS; i++)); do timed_pty_run "$list" "$out" >> "$WORK/runs-pty.txt"; done
    WALL_PTY[$n]=$(awk '{ print $1 }' "$WORK/runs-pty.txt" | median)
    USER_PTY[$n]=$(awk '{ print $2 }' "$WORK/runs-pty.txt" | median)
    SYS_PTY[$n]=$(awk '{ print $3 }' "$WORK/runs-pty.txt" | median)
    PTY_BYTES[$n]=$(pty_bytes "$list" "$out")
  fi
  RSS[$n]=$(peak_rss "$list" "$out" "$WORK/console-rss.txt")
  LIST_BYTES[$n]=$(wc -c < "$list")
  HELP_BYTES[$n]=$(wc -c < "$out")
  CON_BYTES[$n]=$(wc -c < "$con")

  note "$n topics: I/O floor"
  : > "$WORK/floor.txt"
  for ((i = 0; i < RUNS; i++)); do io_floor "$list" "$out" "$con" >> "$WORK/floor.txt"; done
  FLOOR_R[$n]=$(awk '{ print $1 }' "$WORK/floor.txt" | median)
  FLOOR_W[$n]=$(awk '{ print $2 }' "$WORK/floor.txt" | median)

  note "$n topics: pass times"
  console_stamps "$list" "$out" > "$WORK/stamps$n.txt"
  PASS_CON[$n]=$(passes_from_console "$WORK/stamps$n.txt")
  : > "$WORK/passes.txt"
  for ((i = 0; i < RUNS; i++)); do passes_from_proc "$list" "$out" >> "$WORK/passes.txt"; done
  # The median of each pass over the runs ("nan" when a run missed it).
  PASS_PROC[$n]=$(for ((p = 1; p <= ${#PASSES[@]}; p++)); do
    awk -v p="$p" '$p != "nan" { print $p }' "$WORK/passes.txt" | median
  done | tr '\n' ' ')
  if [ -n "$STRACE" ]; then
    note "$n topics: strace run"
    IO[$n]=$(io_counts "$list" "$out")
  fi
done

mib() { awk -v b="$1" 'BEGIN { printf "%.2f", b / 1048576 }'; }

echo
echo "VECTHELP benchmark: $VECTHELP"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if command -v git >/dev/null 2>&1 && git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  echo "source: $(git -C "$source_dir" describe --always --dirty 2>/dev/null)"
fi
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc 2>/dev/null || echo '?') cores, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null)"
echo "Lists by genlist in $DIR; $RUNS runs each (after one warm-up), medians; MiB = 2^20 bytes."
echo
echo "Time and memory (console to a file; last column: console to /dev/null)"
printf '%7s %9s %9s %12s | %8s %8s %8s %9s | %12s\n' topics "list MiB" "help MiB" "console MiB" "wall s" "user s" "sys s" "RSS MiB" "wall s null"
for n in "${SIZES[@]}"; do
  printf '%7s %9s %9s %12s | %8s %8s %8s %9s | %12s\n' "$n" "$(mib "${LIST_BYTES[$n]}")" \
    "$(mib "${HELP_BYTES[$n]}")" "$(mib "${CON_BYTES[$n]}")" "${WALL[$n]}" "${USER[$n]}" "${SYS[$n]}" \
    "$(awk -v k="${RSS[$n]}" 'BEGIN { printf "%.1f", k / 1024 }')" "${WALL_NULL[$n]}"
done
if [ -z "$GNU_TIME" ]; then echo "(no GNU time: peak RSS is the last VmHWM seen in /proc; apt-get install time)"; fi
echo "Peak memory beyond the list held (target: at most 8 MiB):"
for n in "${SIZES[@]}"; do
  awk -v n="$n" -v k="${RSS[$n]}" -v b="${LIST_BYTES[$n]}" 'BEGIN {
    printf "%7s | RSS %.1f MiB = list %.1f MiB + %.1f MiB\n", n, k / 1024, b / 1048576, k / 1024 - b / 1048576 }'
done
echo "Cost per MiB of list (a list padded past 10 MiB must cost no more per byte than one under it):"
for n in "${SIZES[@]}"; do
  awk -v n="$n" -v w="${WALL[$n]}" -v b="${LIST_BYTES[$n]}" 'BEGIN {
    printf "%7s | %.2f MiB  %.2f ms per MiB\n", n, b / 1048576, (b > 0 ? w * 1000 / (b / 1048576) : 0) }'
done

echo
if [ -n "$SCRIPT" ]; then
  echo "Console on a pseudo-terminal (script -q -c ... /dev/null) against the console to a file;"
  echo "target: at most 1.5x. Terminal bytes: what script reads from the terminal (CR LF for LF)."
  echo "net: the pty run less the time script alone takes, against the file run."
  printf '%7s | %9s %9s %9s %9s | %9s %9s | %14s %12s\n' topics "file s" "pty s" "pty/file" "net" "pty user" \
    "pty sys" "terminal KiB" "console MiB"
  for n in "${SIZES[@]}"; do
    awk -v n="$n" -v f="${WALL[$n]}" -v p="${WALL_PTY[$n]}" -v u="${USER_PTY[$n]}" -v s="${SYS_PTY[$n]}" \
        -v tb="${PTY_BYTES[$n]}" -v cb="${CON_BYTES[$n]}" -v a="$SCRIPT_ALONE" 'BEGIN {
      printf "%7s | %9.3f %9.3f %8.2fx %8.2fx | %9.3f %9.3f | %14.1f %12.2f\n", n, f, p, (f > 0 ? p / f : 0),
             (f > 0 ? (p - a) / f : 0), u, s, tb / 1024, cb / 1048576 }'
  done
  echo "(script alone, running true: $SCRIPT_ALONE s of every pseudo-terminal run)"
else
  echo "Console on a pseudo-terminal: script (util-linux, Debian bsdutils) is not installed; not measured."
fi

echo
echo "I/O floor: cat reading the list $FLOOR_READS time(s) (the program reads it once, whole, and"
echo "every pass reads that copy) and writing the same help source and console bytes;"
echo "program = median wall above; target for the 16000-topic list: at most 1.6x"
printf '%7s | %11s %12s %9s | %10s %14s\n' topics "${FLOOR_READS}x read s" "write s" "floor s" "program s" "program/floor"
for n in "${SIZES[@]}"; do
  awk -v n="$n" -v r="${FLOOR_R[$n]}" -v w="${FLOOR_W[$n]}" -v p="${WALL[$n]}" 'BEGIN {
    f = r + w; printf "%7s | %11.3f %12.3f %9.3f | %10.3f %13.1fx\n", n, r, w, f, p, (f > 0 ? p / f : 0) }'
done

# One, two and all cores (tools/bench/cores.sh).
if [ -f "$DIR/list${PIN_SIZE:-16000}.lst" ]; then
  echo
  RUNS=$RUNS bash "$(dirname "$0")/cores.sh" "$BUILD" "$DIR/list${PIN_SIZE:-16000}.lst"
fi

echo
if [ -n "$STRACE" ]; then
  echo "Bytes and system calls (one run under strace -f; list reads counted on the list's descriptors)"
  printf '%7s | %13s %8s %8s | %9s %12s %7s | %6s %6s %9s | %s\n' topics "list read MiB" "x list" "reads" \
    "help MiB" "console MiB" writes lseeks "opens" "syscalls" "most frequent"
  for n in "${SIZES[@]}"; do
    read -r lb lr hb cb wr sk op tot top <<< "${IO[$n]}"
    printf '%7s | %13s %7.1fx %8s | %9s %12s %7s | %6s %6s %9s | %s\n' "$n" "$(mib "$lb")" \
      "$(awk -v a="$lb" -v b="${LIST_BYTES[$n]}" 'BEGIN { print (b ? a / b : 0) }')" "$lr" \
      "$(mib "$hb")" "$(mib "$cb")" "$wr" "$sk" "$op" "$tot" "$top"
  done
  echo "(opens: of the list; reads and MiB: every read on a descriptor of the list; target: the"
  echo " list's bytes read once, at most 1.02x its size)"
else
  echo "Bytes and system calls: strace is not installed (apt-get install strace); not measured."
fi

echo
echo "Time per pass, s: console timestamps (pipe, one run) / help source positions seen in /proc (median)"
echo "(console: the program writes its console in blocks and the pipe slows it down, so a"
echo " message arrives late and short passes show as 0 and hand their time to a later one;"
echo " /proc: a pass runs from the moment its help source descriptor is seen at the offset"
echo " of its output to the next such moment, the last one to the end of the run)"
printf '%-17s' pass
for n in "${SIZES[@]}"; do printf ' | %19s' "$n topics"; done
echo
for ((p = 0; p <= ${#PASSES[@]}; p++)); do
  if [ "$p" -lt "${#PASSES[@]}" ]; then printf '%-17s' "${PASSES[$p]}"; else printf '%-17s' "sum"; fi
  for n in "${SIZES[@]}"; do
    awk -v c="${PASS_CON[$n]}" -v o="${PASS_PROC[$n]}" -v p="$p" 'BEGIN {
      nc = split(c, cv, " "); no = split(o, ov, " ")
      if (p < nc) { cs = cv[p + 1]; os = ov[p + 1] }
      else { cs = 0; os = 0; for (i = 1; i <= nc; i++) { if (cv[i] == "nan") cs = "nan"; else if (cs != "nan") cs += cv[i] }
                             for (i = 1; i <= no; i++) { if (ov[i] == "nan") os = "nan"; else if (os != "nan") os += ov[i] } }
      printf " | %9s / %7s", (cs == "nan" ? "n/a" : sprintf("%.3f", cs)), (os == "nan" ? "n/a" : sprintf("%.3f", os)) }'
  done
  echo
done

# Scaling from the first to the last plain size (padded ones left out).
plain=()
for n in "${SIZES[@]}"; do [[ $n == *p ]] || plain+=("$n"); done
first=${plain[0]}
last=${plain[${#plain[@]} - 1]}
if [ "$first" != "$last" ]; then
  echo
  awk -v a="${WALL[$first]}" -v b="${WALL[$last]}" -v na="$first" -v nb="$last" 'BEGIN {
    printf "Scaling: %s topics take %.2fx the wall time of %s topics (%.1fx the topics)\n", nb, (a > 0 ? b / a : 0), na, nb / na }'
fi

# helphtml: each help source above made into a static site, against the
# converter's own time for its list (the target is at most twice that). Every
# run writes into a new folder, as the converter's runs start without output
# files; one warm-up run first.
HELPHTML=$BUILD/tools/helphtml/helphtml
if [ -x "$HELPHTML" ]; then
  echo
  echo "helphtml: the help source as a static site ($RUNS runs each, medians; converter = median wall above)"
  printf '%7s | %8s %8s %8s | %7s %9s | %11s %14s\n' topics "wall s" "user s" "sys s" files "site MiB" \
    "converter s" "helphtml/conv"
  for n in "${SIZES[@]}"; do
    note "$n topics: helphtml"
    site=$WORK/site$n
    : > "$WORK/html-runs.txt"
    for ((i = 0; i <= RUNS; i++)); do
      rm -rf "$site"
      { time "$HELPHTML" "$WORK/out$n.hlp" "$site" > /dev/null 2> "$WORK/html-err.txt"; } \
        2> "$WORK/html-time.txt" || { note "helphtml failed on $WORK/out$n.hlp"; cat "$WORK/html-err.txt" >&2; exit 1; }
      if [ "$i" -gt 0 ]; then tail -n 1 "$WORK/html-time.txt" >> "$WORK/html-runs.txt"; fi
    done
    files=$(find "$site" -type f | wc -l)
    bytes=$(find "$site" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
    printf '%7s | %8s %8s %8s | %7s %9s | %11s %13.2fx\n' "$n" \
      "$(awk '{ print $1 }' "$WORK/html-runs.txt" | median)" \
      "$(awk '{ print $2 }' "$WORK/html-runs.txt" | median)" \
      "$(awk '{ print $3 }' "$WORK/html-runs.txt" | median)" \
      "$files" "$(mib "$bytes")" "${WALL[$n]}" \
      "$(awk -v h="$(awk '{ print $1 }' "$WORK/html-runs.txt" | median)" -v c="${WALL[$n]}" \
         'BEGIN { print (c > 0 ? h / c : 0) }')"
    rm -rf "$site"
  done
fi
