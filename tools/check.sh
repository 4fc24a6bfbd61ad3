#!/usr/bin/env bash
# The one test command: installs what a fresh Debian 12 machine lacks, then
# builds and tests twice (release; AddressSanitizer + UndefinedBehaviorSanitizer
# with test hooks), then gives the JSON reader's fuzz target a bounded run.
# Every build here fails on a compiler warning (KERNEL_WERROR).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-$(nproc)}

tools/setup.sh test

run_suite() {  # dir, cmake args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DKERNEL_TESTS=ON -DKERNEL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
  (cd "$dir" && ctest --output-on-failure -j"$JOBS" --timeout 900)
}

echo "== format (.clang-format)"
git -C "$ROOT" ls-files -z '*.cpp' '*.hpp' '*.c' '*.h' | (cd "$ROOT" && xargs -0 clang-format --dry-run --Werror)

echo "== release build"
run_suite "$ROOT/build-release"
echo "== sanitizer build (ASan + UBSan, test hooks)"
run_suite "$ROOT/build-asan" -DKERNEL_SANITIZE=ON -DKERNEL_TEST_HOOKS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== C++ allocation failures (release build with test hooks, no sanitizers)"
cmake -S "$ROOT" -B "$ROOT/build-hooks" -DCMAKE_BUILD_TYPE=Release -DKERNEL_TESTS=OFF -DKERNEL_TEST_HOOKS=ON \
  -DKERNEL_WERROR=ON >/dev/null
cmake --build "$ROOT/build-hooks" -j"$JOBS" --target _kernel
PY=$(sed -n 's/^KERNEL_PYTHON:FILEPATH=//p' "$ROOT/build-hooks/CMakeCache.txt")
(cd "$ROOT/module/tests" && PYTHONPATH="$ROOT/build-hooks/python" PYTHONDONTWRITEBYTECODE=1 "$PY" -m unittest test_reliability_memory)

if [ -d "$ROOT/kernel/fuzz" ] && ls "$ROOT"/kernel/fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzzing (bounded)"
  cmake -S "$ROOT" -B "$ROOT/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DKERNEL_FUZZ=ON -DKERNEL_TESTS=OFF \
    -DKERNEL_WERROR=ON >/dev/null
  cmake --build "$ROOT/build-fuzz" -j"$JOBS"
  # The checked-in corpus is only read: new inputs go to build-fuzz/corpus/<target>
  # (the first corpus folder is the one libFuzzer writes to), a finding to
  # build-fuzz/artifacts/. tools/merge_fuzz_corpus.sh folds new inputs into
  # the checked-in corpus.
  for f in "$ROOT"/kernel/fuzz/*.cpp; do
    n=$(basename "$f" .cpp)
    mkdir -p "$ROOT/build-fuzz/corpus/$n" "$ROOT/build-fuzz/artifacts"
    "$ROOT/build-fuzz/$n" -max_total_time="${FUZZ_SECONDS:-60}" -seed=1 -print_final_stats=1 \
      -artifact_prefix="$ROOT/build-fuzz/artifacts/$n-" \
      "$ROOT/build-fuzz/corpus/$n" "$ROOT/kernel/fuzz/corpus/$n" 2>&1 | tail -5
  done
fi
echo "== all checks passed"
