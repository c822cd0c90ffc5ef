#!/usr/bin/env bash
# Runs every case folder of tests/e2e against the built binary, output redirected.
# A case holds: args (one argument a line, @CASE@ standing for the case
# folder's absolute path; the output shows that path as CASE, in any case),
# machine.toml, expected.out, expected.rc, and where it matters expected.err
# (standard error; without it standard error is not compared),
# expected.trace, expected.state (with state.out, if present, as the state
# the run starts from), stdin, env (NAME=value lines), progdir/ (files beside
# a copy of the program), fifos (names of FIFOs to make in the case folder,
# one a line) and the description files it reads. A case with a file
# `script` runs that instead (bash, the program in $REGMILL) for runs of
# several steps. Cases that share their files are rows of a table in one
# folder (cases.sh).
#   run.sh [--part K/N] BIN [CASE]
#                               compare (with --part, the Kth of every N
#                               cases only, so that N runs share the cases)
#   run.sh --record BIN CASE    write the expected files from what BIN does now;
#                               check them by hand before committing
#   run.sh --json VALIDATE SCHEMA BIN [CASE]
#                               run each case with --json added (cases with a
#                               script or --metrics excepted): the document must be valid
#                               against SCHEMA, with the case's exit code in it
set -u
record=0 json=0 part=1 parts=1
if [ "${1:-}" = "--part" ]; then part=${2%/*} parts=${2#*/}; shift 2; fi
if [ "${1:-}" = "--record" ]; then record=1; shift; fi
if [ "${1:-}" = "--json" ]; then
  json=1 validate=$(readlink -f "$2") schema=$(readlink -f "$3")
  shift 3
fi
bin=$(readlink -f "${1:?usage: run.sh [--record] path/to/regmill [case]}")
here=$(cd "$(dirname "$0")" && pwd)
only=${2:-}
pass=0 fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/cases.sh"
list=$(e2e_cases "$here" "$work/tables") && mapfile -t cases <<<"$list" || exit 2

# Runs the case in the current folder: actual.out, actual.err, trace.out, state.out, $rc.
run_case() {
  # REGMILL_PCI=ports from outside would send the real-machine cases to the real ports
  local args=() envs=(-u CHIPSET -u REGMILL_TRACE -u REGMILL_STATE -u REGMILL_PCI -u REGMILL_SYSFS -u REGMILL_CPU -u REGMILL_DEV
                      -u REGMILL_PCI_IDS -u NO_COLOR -u LC_MESSAGES -u LANG -u LANGUAGE
                      REGMILL_MACHINE=machine.toml "LC_ALL=${lang:-C.UTF-8}")
  local line exe=$bin input=/dev/null edits=(-e "s|$PWD|CASE|gI")
  # the host and the time of a --json document are this run's (the schema checks their form)
  [ $json = 1 ] || edits+=(-e 's/"host":"[^"]*","time":"[0-9T:Z-]*"/"host":"HOST","time":"TIME"/')
  if [ -f args ]; then
    mapfile -t args < args
    args=("${args[@]//@CASE@/$PWD}")
  fi
  [ $json = 1 ] && args+=(--json)
  if [ -f env ]; then
    while IFS= read -r line || [ -n "$line" ]; do [ -n "$line" ] && envs+=("$line"); done < env
  fi
  [ -f expected.trace ] && envs+=(REGMILL_TRACE=trace.out)
  [ -f expected.state ] && envs+=(REGMILL_STATE=state.out)
  if [ -d progdir ]; then cp "$bin" progdir/regmill; exe=$PWD/progdir/regmill; fi
  [ -f stdin ] && input=stdin
  if [ -f fifos ]; then
    while IFS= read -r line; do [ -n "$line" ] && mkfifo "$line"; done < fifos
  fi
  if [ -f script ]; then
    : > raw.err
    env "${envs[@]}" REGMILL="$exe" timeout 60 bash script < "$input" 2>&1 | sed "${edits[@]}" > actual.out
  else
    env "${envs[@]}" timeout 20 "$exe" "${args[@]}" < "$input" 2>raw.err | sed "${edits[@]}" > actual.out
  fi
  rc=${PIPESTATUS[0]}
  if [ -s raw.err ]; then sed "s|$PWD|CASE|gI" raw.err > actual.err; else : > actual.err; fi
}

# The expected FILE (out or err) of case NAME with the German texts that
# english.tsv lists for it in English; a row whose text is not there fails.
english() {
  awk -F'\t' -v c="$1" -v f="$2" '
    NR == FNR { if ($1 == c && $2 == f) { de[++n] = $3; en[n] = $4 } next }
    { rest = $0; out = ""
      for (i = 1; i <= n; i++) {
        while ((p = index(rest, de[i])) > 0) { out = out substr(rest, 1, p - 1) en[i]; rest = substr(rest, p + length(de[i])); used[i] = 1 }
        rest = out rest; out = ""
      }
      print rest }
    END { for (i = 1; i <= n; i++) if (!used[i]) { print "english.tsv: not in expected." f ": " de[i] > "/dev/stderr"; exit 3 } }' "$here/english.tsv" "expected.$2"
}

# the cases english.tsv lists
declare -A in_english=()
while IFS=$'\t' read -r line _; do in_english[$line]=1; done < <(grep -v '^#' "$here/english.tsv")
lang=""
at=0
for dir in "${cases[@]}"; do
  at=$((at + 1))
  [ $(( (at - 1) % parts + 1 )) = "$part" ] || continue
  name=${dir##*/}
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  # a folder of its own for each case: no program to remove the last one
  printf -v copy '%s/case%03d' "$work" "$at"
  cp -rL "$dir" "$copy" && cd "$copy" || exit 2
  if [ $json = 1 ]; then
    [ -f script ] && continue
    # --metrics stands instead of the report, as --json does: not both
    [ -f args ] && grep -qx -- --metrics args && continue
    run_case
    want_rc=0
    [ ! -f expected.rc ] || read -r want_rc < expected.rc
    if [ "$rc" != "$want_rc" ]; then echo "$name: exit code $rc with --json, expected $want_rc"; fail=$((fail + 1)); continue; fi
    if ! "$validate" "$schema" actual.out; then echo "$name: the --json document does not fit the schema"; fail=$((fail + 1)); continue; fi
    if [ "$(jq .exit_code actual.out)" != "$rc" ]; then echo "$name: exit_code in the document is not $rc"; fail=$((fail + 1)); continue; fi
    pass=$((pass + 1))
    continue
  fi
  run_case
  if [ $record = 1 ]; then
    echo "$rc" > "$dir/expected.rc"
    cp actual.out "$dir/expected.out"
    if [ -s actual.err ] || [ -f expected.err ]; then cp actual.err "$dir/expected.err"; fi
    [ -f expected.trace ] && cp trace.out "$dir/expected.trace"
    [ -f expected.state ] && cp state.out "$dir/expected.state"
    case "$dir" in "$work/tables/"*) e2e_pack "$here/$(basename "$(dirname "$dir")")" "$(dirname "$dir")" ;; esac
    continue
  fi
  ok=1
  want_rc=0
  [ ! -f expected.rc ] || read -r want_rc < expected.rc
  if [ "$rc" != "$want_rc" ]; then echo "$name: exit code $rc, expected $want_rc"; ok=0; fi
  if ! diff -u expected.out actual.out > diff.txt; then echo "$name: output differs"; cat diff.txt; ok=0; fi
  if [ -f expected.err ] && ! diff -u expected.err actual.err > diff.txt; then echo "$name: standard error differs"; cat diff.txt; ok=0; fi
  if [ -f expected.trace ] && ! diff -u expected.trace trace.out > diff.txt; then echo "$name: trace differs"; cat diff.txt; ok=0; fi
  if [ -f expected.state ] && ! diff -u <(grep -v '^#' expected.state) <(grep -v '^#' state.out) > diff.txt; then
    echo "$name: state differs"; cat diff.txt; ok=0
  fi
  # once more in English, where the table lists the case: its texts in
  # English, the layout, the other text and the exit code the same
  if [ $json = 0 ] && [ -n "${in_english[$name]:-}" ]; then
    lang=en_US.UTF-8
    run_case
    lang=""
    if [ "$rc" != "$want_rc" ]; then echo "$name: exit code $rc in English, expected $want_rc"; ok=0; fi
    for f in out err; do
      [ -f expected.$f ] || continue
      english "$name" $f > english.$f || ok=0
      if ! diff -u english.$f actual.$f > diff.txt; then echo "$name: English $f differs"; cat diff.txt; ok=0; fi
    done
  fi
  if [ $ok = 1 ]; then pass=$((pass + 1)); else fail=$((fail + 1)); fi
done
[ $record = 1 ] && exit 0
[ $json = 1 ] && echo "e2e --json: $pass documents valid, $fail failed" || echo "e2e: $pass passed, $fail failed"
[ $fail = 0 ]
