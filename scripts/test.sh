#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build
# (GUI tests under Xvfb), the sanitizer build, and a short run of each fuzzer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
# -noreset: Xvfb otherwise resets whenever its last client leaves, and a test that
# connects during that moment fails with "could not connect to display".
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
export QT_QPA_PLATFORM=xcb

bash scripts/install-deps.sh

echo "== normal build"
bash scripts/build.sh build
"${xvfb[@]}" ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build (ASan + UBSan)"
bash scripts/build.sh build-asan -DORVANA_SANITIZE=ON -DORVANA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  "${xvfb[@]}" ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== thread sanitizer: the design rows built on several threads"
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DORVANA_TSAN=ON -DORVANA_GUI=OFF -DORVANA_BENCH=OFF >/dev/null
cmake --build "$root/build-tsan" -j "$jobs" --target parallel_rows_test
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/parallel_rows_test

echo "== fuzzers, 30 s each"
bash scripts/build.sh build-fuzz -DORVANA_FUZZ=ON -DORVANA_GUI=OFF -DORVANA_TESTS=OFF -DORVANA_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
shopt -s nullglob
for f in build-fuzz/fuzz/*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  echo "-- $name"
  # Seeds live in <folder>/fuzz/corpus/<fuzzer>/. libFuzzer adds what it finds to
  # the corpus folder it is given, so it runs on a copy: the checked-in one stays as it is.
  seeds=(*/fuzz/corpus/"$name")
  if [ ${#seeds[@]} -ne 1 ]; then
    echo "no seed corpus for $name (expected one folder */fuzz/corpus/$name)" >&2
    exit 1
  fi
  corpus=$(mktemp -d)
  cp -R "${seeds[0]}/." "$corpus"
  log="$corpus.log"
  if ! "$f" -max_total_time=30 -max_len=4096 -print_final_stats=0 "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log"
    exit 1
  fi
  grep -m 1 "INFO: seed corpus" "$log" || true
  tail -n 3 "$log"
  rm -rf "$corpus" "$log"
done
echo "all tests passed"
