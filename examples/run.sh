#!/usr/bin/env bash
# Runs the scripted SDK against the release build of the module, building it
# first when needed (the same build directory as tools/check.sh). Uses the
# CPython 3.12 that the build found, so the module and the interpreter match.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${KERNEL_BUILD_DIR:-$ROOT/build-release}
LOG=$BUILD/scripted_run_build.log

mkdir -p "$BUILD"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  echo "configuring $BUILD ..." >&2
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DKERNEL_TESTS=OFF >"$LOG" 2>&1 || { cat "$LOG" >&2; exit 1; }
fi
# Incremental: quick when the module is up to date.
cmake --build "$BUILD" --target _kernel -j"${JOBS:-$(nproc)}" >"$LOG" 2>&1 || { cat "$LOG" >&2; exit 1; }

PYTHON=$(sed -n 's/^KERNEL_PYTHON:FILEPATH=//p' "$BUILD/CMakeCache.txt")
PYTHONPATH="$BUILD/python${PYTHONPATH:+:$PYTHONPATH}" exec "$PYTHON" "$ROOT/examples/scripted_run.py" "$@"
