#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time on a
# seed corpus made from the shipped and tested files.
#   usage: run.sh [seconds per target] [target...]   (targets: interp state cmdline keys check sysfs)
# Findings are written to build-fuzz/artifacts/; each one fixed goes to
# fuzz/regressions/TARGET/, which is run as part of the seed corpus.
# REGMILL_FUZZ_CORPUS=dir keeps the corpora in dir/TARGET between runs.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
shift || true
targets=("$@")
pids=()
# Named alone, the differential target fuzzes; in the run of every target (CI)
# it runs its corpus only: it finds misses of the checker that are still open,
# where the others find faults.
replay_only=()
[ ${#targets[@]} -gt 0 ] || { targets=(interp state cmdline keys check sysfs); replay_only=(check); }
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DREGMILL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
for t in "${targets[@]}"; do
  cmake --build build-fuzz -j"$(nproc)" --target "regmill_fuzz_$t" >/dev/null
done
artifacts=$PWD/build-fuzz/artifacts
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# the e2e cases, the rows of their tables laid out as folders
. tests/e2e/cases.sh
list=$(e2e_cases tests/e2e "$work/e2e") && mapfile -t e2e <<<"$list" || exit 2
# the files of the e2e cases that match a pattern, such as '*.CFG'
e2e_files() {
  local d f
  for d in "${e2e[@]}"; do for f in "$d"/$1; do [ -f "$f" ] && echo "$f"; done; done
}

seed_interp() {
  local i=0 f
  for f in examples/*.CFG $(e2e_files '*.CFG'); do
    i=$((i + 1))
    { echo SHOW; cat "$f"; } > "$1/seed$i"
    if [ -f "$(dirname "$f")/args" ]; then
      { sed -n 2p "$(dirname "$f")/args"; cat "$f"; } > "$1/cmd$i"
    fi
  done
  printf 'SHOW\nINCLUDE A\n%%%%\nINDEX 50 ; a\nBIT 7 ;0/1 x\n%%%%\n%%%%\n' > "$1/include"
  # a first byte 01h-03h: the whole program with --capture, --diff or --json
  for f in examples/*.[cC][fF][gG]; do
    i=$((i + 1))
    for m in 1 2 3; do { printf "\\00$m"; echo SHOW; cat "$f"; } > "$1/opt$m-$i"; done
  done
  printf 'DAT=CMD.TXT\nMODE INDEX\nINDEXPORT 22\nDATENPORT 23\nINDEX 50 ; a\n%%%%\n%%%%\n%%%%\n50\n50=12\n' > "$1/dat"
}

# The differential target: a description file, then A.CFG and B.CFG.
seed_check() {
  local i=0 f
  for f in examples/*.[cC][fF][gG] $(e2e_files '*.[cC][fF][gG]'); do
    i=$((i + 1))
    cp "$f" "$1/seed$i"
  done
  printf 'MACRO M=50:X\n*INCLUDE A\n*IF M\nINDEX 50\nBIT 7\n*ENDIF\n%%%%\nMACRO N=M\n*INCLUDE B\n%%%%\nINDEX16 20\nBIT 15-08\n' > "$1/include"
}

seed_state() {
  local i=0 d
  for d in examples "${e2e[@]}"; do
    for m in "$d"/*.toml; do
      [ -f "$m" ] || continue
      i=$((i + 1))
      { cat "$m"; echo '%%'; if [ -f "$d/expected.state" ]; then cat "$d/expected.state"; fi; } > "$1/seed$i"
    done
  done
}

seed_cmdline() {
  local i=0 a
  for a in $(e2e_files args); do
    i=$((i + 1))
    { echo; cat "$a"; } > "$1/seed$i"
  done
  printf 'BOARD\nDEBUG=DIMNOPZ\nL2=256\nQ\n50\n' > "$1/env"
  printf '\nBOARD\nDAT=CMDS.TXT\n/DEBUG:O\n' > "$1/dat"
}

seed_keys() {
  # the first byte: plain, colours, NO_COLOR or dumb (bits 0-1), UTF-8 (bit 2), command (bits 3-5)
  printf '\005\rz\033[C\r\r\r\r\r\r\r' > "$1/walk"
  printf '\005h4\rq' > "$1/hex"
  printf '\006%%\033[C\033[D1\033[C1\rq' > "$1/bits"
  printf '\007%%\033[C\033[D1\033[C1\rq' > "$1/bits-dumb"
  printf '\005p765:=101\rq' > "$1/pattern"
  printf '\005i51\r/cr0\ri50/51\rh1234\rq' > "$1/index"
  printf '\006smo\rrx?q' > "$1/toggles"
  printf '\055$12345678\rsm\r\r' > "$1/wide"
}

seed_sysfs() {
  local i=0 f
  for f in examples/pci-header.cfg $(e2e_files '*.CFG' | grep -E '/(hw-[^/]*|[^/]*pci[^/]*)/[^/]*$'); do
    [ -f "$f" ] || continue
    i=$((i + 1))
    { echo SHOW; cat "$f"; echo '%%'; head -c 256 /dev/urandom | tr -d '\n'; echo; echo '%%'; echo '%%'; echo '[integrity]'; echo '%%'; echo 0-3; } > "$1/seed$i"
  done
  # no lockdown, CPU 0's MSRs and mem present: the MSR and memory paths
  for f in examples/msr.cfg examples/hpet.cfg examples/ioapic.cfg; do
    i=$((i + 1))
    { echo SHOW; cat "$f"; echo; printf '%%%%\n%%%%\n%%%%\n%%%%\n0\n%%%%\n'; head -c 64 /dev/urandom | tr -d '\n'; printf '\n%%%%\nmem\n'; } > "$1/seed$i"
  done
  printf '04=07\nMODE INDEX32\nINDEXPORT CF8\nDATENPORT CFC\nBASEADR 80000000\nINDEX 04 ; command\nBIT 7-0 ;\n%%%%\nabcdefgh\n' > "$1/write"
}

# Longer inputs only slow these two down: keys past a hundred, arguments past a few dozen do nothing new.
declare -A max_len=([interp]=4096 [state]=4096 [cmdline]=256 [keys]=128 [check]=4096 [sysfs]=8192)

# The targets run side by side, each on its own corpus.
for t in "${targets[@]}"; do
  corpus=${REGMILL_FUZZ_CORPUS:-$work}/$t
  mkdir -p "$corpus"
  "seed_$t" "$corpus"
  # every input that once found a fault runs again
  if [ -d "fuzz/regressions/$t" ]; then cp fuzz/regressions/"$t"/* "$corpus"/; fi
  dict=()
  if [ -f "fuzz/$t.dict" ]; then dict=(-dict="fuzz/$t.dict"); fi
  runs=()
  if [[ " ${replay_only[*]} " == *" $t "* ]]; then runs=(-runs=0); fi
  build-fuzz/fuzz/"regmill_fuzz_$t" "${runs[@]}" -max_total_time="$secs" -max_len="${max_len[$t]}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$t-" "${dict[@]}" "$corpus" < /dev/null > "$work/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for k in "${!targets[@]}"; do
  t=${targets[$k]}
  wait "${pids[$k]}" || failed=1
  echo "fuzz target $t, $secs s:"
  grep -E '^(stat::(number_of_executed_units|average_exec_per_sec)|==[0-9]+==|SUMMARY|.*(ERROR|DEADLY|deadly))' "$work/$t.log" || true
done
exit $failed
