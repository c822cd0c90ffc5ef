#!/usr/bin/env bash
# Writes expected.out/expected.rc (and trace/state where those files exist)
# of one case from what the binary does now. Check the result by hand.
set -u
bin=$(readlink -f "${1:?usage: record.sh regmill case}")
case_dir=$(cd "$(dirname "$0")/$2" && pwd)
work=$(mktemp -d)
cp -r "$case_dir/." "$work/"
cd "$work"
args=()
[ -f args ] && while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done < args
envs=(-u CHIPSET -u REGMILL_TRACE -u REGMILL_STATE -u NO_COLOR REGMILL_MACHINE=machine.toml)
[ -f env ] && while IFS= read -r line || [ -n "$line" ]; do [ -n "$line" ] && envs+=("$line"); done < env
[ -f expected.trace ] && envs+=(REGMILL_TRACE=trace.out)
[ -f expected.state ] && envs+=(REGMILL_STATE=state.out)
exe=$bin
if [ -d progdir ]; then cp "$bin" progdir/regmill; exe=$PWD/progdir/regmill; fi
input=/dev/null
[ -f stdin ] && input=stdin
env "${envs[@]}" timeout 20 "$exe" "${args[@]}" < "$input" 2>&1 | sed "s|$PWD|CASE|g" > actual.out
echo "${PIPESTATUS[0]}" > "$case_dir/expected.rc"
cp actual.out "$case_dir/expected.out"
[ -f expected.trace ] && cp trace.out "$case_dir/expected.trace"
[ -f expected.state ] && cp state.out "$case_dir/expected.state"
rm -rf "$work"
