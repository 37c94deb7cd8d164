#!/usr/bin/env bash
# Builds the Release configuration in build-release/, runs every benchmark in bench/ (or the ones
# named: ./scripts/bench.sh bench_records bench_sqlite_db) and prints one table of their goals:
# benchmark, figure, floor of the same run, ratio, goal, met or not.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
BUILD_DIR=${VOPA_RELEASE_DIR:-build-release}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
JOBS=${VOPA_JOBS:-$(nproc)}

benches=("$@")
if [ ${#benches[@]} -eq 0 ]; then
  for f in bench/bench_*.cpp; do benches+=("$(basename "$f" .cpp)"); done
fi
for b in "${benches[@]}"; do
  [ -f "bench/$b.cpp" ] || { echo "bench.sh: no benchmark bench/$b.cpp" >&2; exit 2; }
done

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOPA_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target "${benches[@]}"

export QT_QPA_PLATFORM=offscreen
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0
rows=()
for b in "${benches[@]}"; do
  echo "== $b (load $(cut -d' ' -f1 /proc/loadavg))"
  rc=0
  "$BUILD_DIR/$b" --benchmark_color=false 2>&1 | tee "$logs/$b.log" || rc=$?
  found=0
  while IFS= read -r line; do
    rows+=("$line")
    found=1
  done < <(sed -n 's/^.*goal | //p' "$logs/$b.log")
  if [ "$rc" -ne 0 ]; then
    rows+=("$b | exit status $rc | - | - | - | FAILED")
    status=1
  elif [ "$found" = 0 ]; then
    rows+=("$b | no goal printed | - | - | - | FAILED")
    status=1
  fi
done

echo
echo "Benchmarks, Release, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg):"
echo
echo "| benchmark | figure | floor | ratio | goal | met |"
echo "|---|---|---|---|---|---|"
for r in "${rows[@]}"; do echo "| $r |"; done
exit $status
