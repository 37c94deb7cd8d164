#!/usr/bin/env bash
# Builds the fuzz configuration (clang, libFuzzer, AddressSanitizer and UBSan) in build-fuzz/ and runs
# one target for SECONDS with its corpus (tests/fuzz/corpus/TARGET, kept as seeds; new inputs go to
# build-fuzz/corpus/TARGET). Prints the execution count and any crash.
#   ./scripts/fuzz.sh fuzz_records 600
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: ./scripts/fuzz.sh TARGET SECONDS   (targets: $(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//' | tr '\n' ' '))" >&2
  exit 2
}
[ $# -eq 2 ] || usage
target=$1
seconds=$2
[ -f "tests/fuzz/$target.cpp" ] || usage
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage

./scripts/install-deps.sh
BUILD_DIR=${VOPA_FUZZ_DIR:-build-fuzz}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
JOBS=${VOPA_JOBS:-$(nproc)}
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOPA_FUZZ=ON -DVOPA_TESTS=OFF -DVOPA_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target "$target"

work="$BUILD_DIR/corpus/$target"
crashes="$BUILD_DIR/crashes/$target"
mkdir -p "$work" "$crashes"
seeds=()
[ -d "tests/fuzz/corpus/$target" ] && seeds+=("tests/fuzz/corpus/$target")
log="$BUILD_DIR/$target.log"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen
rc=0
"$BUILD_DIR/$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$crashes/" \
  "$work" "${seeds[@]}" >"$log" 2>&1 || rc=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
# Without final stats (a crash), the last status line carries the count.
[ -n "$runs" ] || runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
echo "fuzz.sh: $target ran ${seconds} s: ${runs:-0} executions, coverage ${cov:-?}, corpus $(ls "$work" | wc -l) inputs"
if [ "$rc" -ne 0 ]; then
  echo "fuzz.sh: $target failed (exit $rc); the report:" >&2
  grep -E -A30 '==ERROR|runtime error|deadly signal|Test unit written' "$log" | head -60 >&2 || tail -40 "$log" >&2
  ls "$crashes" >&2
  exit 1
fi
echo "fuzz.sh: no crash, hang or sanitizer report (log: $log)"
