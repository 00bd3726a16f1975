#!/bin/bash
# Builds the fuzz targets (their own CMake project, clang++ with libFuzzer,
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer) and runs
# each for a bounded time over its committed seed corpus.
#   QV_FUZZ_SECONDS   seconds per target (20)
#   QV_FUZZ_BUILD     build folder (build-fuzz in the project root)
#   QV_FUZZ_TARGETS   space-separated names to run (all by default)
#   QV_WERROR=1       build with warnings as errors (the test command sets it)
# Fails when any target crashes, leaks, exceeds 1 s on one input or 512 MiB.
# Inputs that the run found new go to a scratch folder, never into the
# committed corpus; a failing input is kept in the build folder.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${QV_FUZZ_BUILD:-$root/build-fuzz}
seconds=${QV_FUZZ_SECONDS:-20}
jobs=${QV_JOBS:-$(nproc 2>/dev/null || echo 4)}

mkdir -p "$build/logs"
werror=OFF
[ "${QV_WERROR:-0}" = 1 ] && werror=ON
cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DQV_WERROR=$werror \
    >"$build/logs/configure.log" 2>&1 ||
    { cat "$build/logs/configure.log"; echo "fuzz: configure failed"; exit 1; }
cmake --build "$build" -j "$jobs" >"$build/logs/build.log" 2>&1 ||
    { tail -50 "$build/logs/build.log"; echo "fuzz: build failed"; exit 1; }

# The longest input each target is given (bytes).
declare -A max_len=(
    [text_loader]=65536 [text_shortcut]=65536 [load_from_string]=65536 [tree_text_check]=65536 [editor_file]=65536
    [ini_open_db]=65536 [directory_access]=16384 [page_parser]=16384
    [popup_style]=4096 [ticker_settings]=1024 [navigator]=16384 [ldap_config]=4096 [forwarded_headers]=4096
)

targets=${QV_FUZZ_TARGETS:-$(cd "$build" && find . -maxdepth 1 -type f -executable -name 'fuzz_*' | sed 's|^./fuzz_||' | sort)}
status=0
for t in $targets; do
    bin=$build/fuzz_$t
    if [ ! -x "$bin" ]; then echo "fuzz $t: FAIL (not built)"; status=1; continue; fi
    work=$(mktemp -d)
    # The target's scratch files, removed below even after a crash.
    scratch=$(mktemp -d)
    mkdir -p "$build/artifacts/$t"
    log=$build/logs/$t.log
    start=$(date +%s)
    dict=()
    [ -f "$here/dict/$t.dict" ] && dict=(-dict="$here/dict/$t.dict")
    # The committed corpus is read only; new inputs land in $work.
    TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$bin" "$work" "$here/corpus/$t" \
        -max_total_time="$seconds" -timeout=1 -rss_limit_mb=512 -malloc_limit_mb=512 \
        -max_len="${max_len[$t]:-65536}" -print_final_stats=1 "${dict[@]}" \
        -artifact_prefix="$build/artifacts/$t/" >"$log" 2>&1
    rc=$?
    elapsed=$(( $(date +%s) - start ))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    seeds=$(ls "$here/corpus/$t" 2>/dev/null | wc -l)
    found=$(ls "$work" | wc -l)
    if [ $rc -eq 0 ]; then
        echo "fuzz $t: ok  ${elapsed}s runs=${runs:-?} exec/s=${rate:-?} cov=${cov:-?} seeds=$seeds new=$found"
    else
        why=$(grep -m1 -oE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer): [a-z-]+[^ ]*|runtime error: .*|out-of-memory|timeout' "$log" | head -1)
        echo "fuzz $t: FAIL (${why:-exit $rc}) after ${elapsed}s; log $log; input in $build/artifacts/$t/"
        status=1
    fi
    rm -rf "$work" "$scratch"
done
exit $status
