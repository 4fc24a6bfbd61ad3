#!/usr/bin/env bash
# Runs the scripted SDK against the release build of the module. tools/py
# installs what the build lacks and builds the module into build-release
# first when needed (the same build folder as tools/check.sh), and runs the
# CPython 3.12 that the build found, so the module and the interpreter match.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
exec "$ROOT/tools/py" "$ROOT/examples/scripted_run.py" "$@"
