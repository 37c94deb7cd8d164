#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test configuration and the Release configuration,
# and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

BUILD_DIR=${VOPA_BUILD_DIR:-build}
# Cache hits across clones in other folders.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
JOBS=${VOPA_JOBS:-$(nproc)}

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOPA_SANITIZE=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"

# The Release configuration of the program, the test server and the benchmarks (not the tests), so
# that a break that only shows with optimisation fails here too.
RELEASE_DIR=${VOPA_RELEASE_DIR:-build-release}
cmake -S . -B "$RELEASE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOPA_TESTS=OFF >/dev/null
cmake --build "$RELEASE_DIR" -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
# The leak checker's own record of dynamic TLS goes stale on this glibc once a thread with
# shared-library thread_locals has exited, and its tracer then crashes at exit; thread_locals
# are destroyed before the check, so it loses nothing by not following them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" --timeout 600 "$@"
