#!/usr/bin/env bash
# Builds hlxcore and runs its tests: the normal build and the sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer), each with ctest in parallel. Run as root on a machine that lacks a
# needed Debian package, it installs it first (tools/dependencies.sh, shared with ./run.sh).
#
#   ./test.sh            the normal and the sanitizer build, then the fuzz targets (bounded)
#   ./test.sh normal     the normal build only
#   ./test.sh sanitize   the sanitizer build only
#   ./test.sh fuzz       the fuzz targets only (clang, libFuzzer), HLX_FUZZ_SECONDS each (default 20)
#   ./test.sh tsan       the transport tests under ThreadSanitizer (not part of the default run)
set -euo pipefail
cd "$(dirname "$0")"

tools/dependencies.sh

jobs=$(nproc)
configs=("${@:-normal sanitize fuzz}")
# shellcheck disable=SC2206
configs=(${configs[*]})

for config in "${configs[@]}"; do
    if [[ $config == fuzz ]]; then
        echo "== fuzz targets"
        CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DHLX_FUZZ=ON -DHLX_BENCH=OFF >/dev/null
        cmake --build build-fuzz -j "$jobs" --target fuzz_all
        shopt -s nullglob
        for target in build-fuzz/fuzz/*_fuzz; do
            name=$(basename "$target")
            corpus=tests/fuzz/${name%_fuzz}
            work=$(mktemp -d)
            [[ -d $corpus ]] && cp -r "$corpus"/. "$work"/
            echo "-- $name (${HLX_FUZZ_SECONDS:-20} s)"
            "$target" -max_total_time="${HLX_FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 \
                -print_final_stats=0 "$work" 2>"$work.log" || { tail -50 "$work.log"; exit 1; }
            rm -rf "$work" "$work.log"
        done
        shopt -u nullglob
        continue
    fi
    case "$config" in
        normal) dir=build; flags=(-DHLX_SANITIZE=OFF -DHLX_REQUIRE_DECTEST=ON) ;;
        sanitize) dir=build-sanitize; flags=(-DHLX_SANITIZE=ON -DHLX_BENCH=OFF -DHLX_REQUIRE_DECTEST=ON) ;;
        tsan) dir=build-tsan; flags=(-DHLX_TSAN=ON -DHLX_BENCH=OFF) ;;
        *) echo "test.sh: unknown configuration '$config'" >&2; exit 2 ;;
    esac
    echo "== $config build"
    cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
    if [[ $config == tsan ]]; then
        cmake --build "$dir" -j "$jobs" --target transport_tests hlxcore
        echo "== $config tests"
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
            ctest --test-dir "$dir" -j "$jobs" -R '^(ServerObjectTest|ServerSimulatorTest|TcpSocketTest|OutstandingOrders)\.' \
            --output-on-failure --timeout 300
        continue
    fi
    cmake --build "$dir" -j "$jobs"
    echo "== $config tests"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
done
