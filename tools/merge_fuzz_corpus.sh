#!/usr/bin/env bash
# Folds the inputs that the fuzz runs left in build-fuzz/corpus/<target> into
# the checked-in corpus kernel/fuzz/corpus/<target>, keeping only those that
# add coverage (libFuzzer's -merge=1). Builds the fuzz targets first when
# needed. Targets default to every kernel/fuzz/*.cpp; review and commit the
# new files afterwards.
#
#     tools/merge_fuzz_corpus.sh [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-fuzz

if (($#)); then
  targets=("$@")
  for n in "${targets[@]}"; do
    [ -f "$ROOT/kernel/fuzz/$n.cpp" ] || { echo "no fuzz target $n (kernel/fuzz/$n.cpp)" >&2; exit 2; }
  done
else
  targets=()
  for f in "$ROOT"/kernel/fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DKERNEL_FUZZ=ON -DKERNEL_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" -j"${JOBS:-$(nproc)}" --target "${targets[@]}" >/dev/null

for n in "${targets[@]}"; do
  found=$BUILD/corpus/$n
  kept=$ROOT/kernel/fuzz/corpus/$n
  if [ ! -d "$found" ] || [ -z "$(ls -A "$found")" ]; then
    echo "$n: no new inputs in $found"
    continue
  fi
  before=$(ls "$kept" | wc -l)
  # Run from the build folder: whatever libFuzzer writes beside the corpus stays there.
  (cd "$BUILD" && "./$n" -merge=1 "$kept" "$found" 2>&1 | tail -2)
  echo "$n: $(( $(ls "$kept" | wc -l) - before )) inputs added to kernel/fuzz/corpus/$n"
done
