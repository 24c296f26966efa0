# Checks shared by install_test.sh and package_test.sh, sourced by both: an
# installed tree (a prefix, or /usr of an extracted package) holds the
# programs, stripped; the include files as share/ holds them; the manual
# pages, compressed, each readable where it stands with man -l; the copyright
# file made from LICENSE and the changelog; and nothing else. Its
# programs convert the sample as the golden run does, and its helpcheck
# finds the help source sound with its include files.
#
# Set before: SOURCE (the repository), VERSION (the package version), WORK (a
# scratch folder); the caller counts failures in `failed`.

fail() {
  echo "FAILED: $*"
  failed=$((failed + 1))
}

EXPECTED_FILES="bin/helpcheck
bin/helphtml
bin/vecthelp
bin/vectpm
share/doc/vecthelp/changelog.gz
share/doc/vecthelp/copyright
share/man/man1/helpcheck.1.gz
share/man/man1/helphtml.1.gz
share/man/man1/vecthelp.1.gz
share/man/man1/vectpm.1.gz
share/vecthelp/categor.inc
share/vecthelp/intlist.inc"

check_tree() {  # root of the tree: ROOT/bin, ROOT/share
  local root=$1 files program page name
  files=$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
  [ "$files" = "$EXPECTED_FILES" ] \
    || fail "the files of $root are not those expected:"$'\n'"$(diff <(echo "$EXPECTED_FILES") <(echo "$files"))"

  for program in vecthelp vectpm helpcheck helphtml; do
    [ -x "$root/bin/$program" ] || { fail "$program is not an executable file"; continue; }
    if command -v readelf > /dev/null; then
      readelf -S "$root/bin/$program" | grep -q '\.symtab' && fail "$program is not stripped"
    else
      echo "note: readelf is not installed; whether $program is stripped is not checked"
    fi
  done

  for name in intlist.inc categor.inc; do
    cmp -s "$root/share/vecthelp/$name" "$SOURCE/share/$name" \
      || fail "share/vecthelp/$name differs from share/$name"
  done

  if command -v man > /dev/null; then
    for page in vecthelp vectpm helpcheck helphtml; do
      # The page alone, where it stands: a page that sources another one
      # (".so") fails here.
      gzip -t "$root/share/man/man1/$page.1.gz" 2> /dev/null || fail "$page.1.gz is not gzip data"
      if MANPAGER=cat MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" \
          > "$WORK/$page.txt" 2> "$WORK/$page.err"; then
        [ -s "$WORK/$page.err" ] && fail "man -l $page.1 warns: $(cat "$WORK/$page.err")"
        grep -q "^NAME" "$WORK/$page.txt" || fail "man -l $page.1 shows no NAME section"
        grep -A2 "^NAME" "$WORK/$page.txt" | grep -q "$page" \
          || fail "man -l $page.1 does not name $page"
      else
        fail "man -l $page.1 fails: $(cat "$WORK/$page.err")"
      fi
    done
  else
    echo "note: man is not installed; the manual pages are not read"
  fi

  # The licence's notice, as the copyright file holds it: one blank in.
  local notice
  notice=$(sed -n '/^Permission is hereby/,$p' "$SOURCE/LICENSE" | sed 's/^$/./; s/^/ /')
  grep -q '^Format: .*copyright-format/1.0/$' "$root/share/doc/vecthelp/copyright" \
    || fail "the copyright file is not in the machine-readable format"
  sed -n '/^License: Expat$/,$p' "$root/share/doc/vecthelp/copyright" | tail -n +2 \
    | cmp -s - <(echo "$notice") || fail "the copyright file does not hold the licence of LICENSE"
  # Read whole: under pipefail a reader that stops early can leave zcat a
  # SIGPIPE, and the check would fail by chance.
  local changelog
  changelog=$(zcat "$root/share/doc/vecthelp/changelog.gz" 2> /dev/null)
  [[ "${changelog%%$'\n'*}" == 'vecthelp ('* ]] || fail "changelog.gz is not the package's changelog"

  "$root/bin/helpcheck" --version > "$WORK/version" || fail "helpcheck --version fails"
  [ "$(cat "$WORK/version")" = "helpcheck $VERSION" ] \
    || fail "helpcheck --version: $(cat "$WORK/version"), helpcheck $VERSION expected"

  local golden=$SOURCE/tests/data/golden/sample
  for program in vecthelp vectpm; do
    (cd "$WORK" && "$root/bin/$program" "$SOURCE/samples/sample.lst" "$program.src" \
      > "$program.console")
    local code=$?
    [ "$code" = 0 ] || fail "$program ended with exit code $code on the sample"
    cmp -s "$WORK/$program.src" "$golden/help.expected" \
      || fail "$program's help source of the sample is not that of the golden run"
    cmp -s "$WORK/$program.console" "$golden/console.expected" \
      || fail "$program's console on the sample is not that of the golden run"
  done
  "$root/bin/helpcheck" --all-reached -I "$root/share/vecthelp" "$WORK/vecthelp.src" \
    > "$WORK/helpcheck.out" \
    || fail "helpcheck with the installed include files: $(cat "$WORK/helpcheck.out")"
}

# The golden runs of tests/data/golden with the programs of ROOT/bin: the
# Release build's own (profile-guided and optimized at the link with g++),
# which the test suite's runs do not use, write the reviewed help source,
# console and exit code byte for byte.
check_golden() {  # root of the tree: ROOT/bin
  local root=$1 folder name list program args words word
  for folder in "$SOURCE"/tests/data/golden/*/; do
    name=$(basename "$folder")
    list=$folder/list.lst
    [ -f "$folder/list.from" ] && list=$SOURCE/$(head -n 1 "$folder/list.from" | tr -d '\r\n')
    for program in vecthelp vectpm; do
      rm -rf "$WORK/golden" && mkdir -p "$WORK/golden" && cp "$list" "$WORK/golden/list.lst"
      args=()
      read -r -a words < "$folder/arguments"
      for word in "${words[@]}"; do
        case $word in LIST) args+=(list.lst) ;; HELP) args+=(help.src) ;; *) args+=("$word") ;; esac
      done
      (cd "$WORK/golden" && "$root/bin/$program" "${args[@]}" > console.txt 2> /dev/null; echo $? > exit.txt)
      cmp -s "$WORK/golden/exit.txt" "$folder/exit.expected" || fail "$program, $name: another exit code"
      cmp -s "$WORK/golden/console.txt" "$folder/console.expected" || fail "$program, $name: another console"
      if [ -f "$WORK/golden/help.src" ]; then
        cmp -s "$WORK/golden/help.src" "$folder/help.expected" || fail "$program, $name: another help source"
      elif [ -s "$folder/help.expected" ]; then
        fail "$program, $name: no help source"
      fi
    done
  done
}
