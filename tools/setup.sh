#!/usr/bin/env bash
# The one set-up step: installs with apt the Debian packages a command needs
# and this machine lacks. Each package is listed once, with the first step
# that needs it: `release` (the module's release build), or `test` (the test
# command's extra builds: GoogleTest, the sanitizer and fuzzer runtimes, the
# Unicode data, the format check). `tools/setup.sh release` installs the
# release build's packages, `tools/setup.sh test` (the default) all of them.
set -euo pipefail

PACKAGES=(
  "build-essential    release"
  "cmake              release"
  "libsodium-dev      release"
  "libgtest-dev       test"
  "libbenchmark-dev   test"
  "clang              test"
  "libclang-rt-14-dev test"
  "unicode-data       test"
  "clang-format       test"
)

want=${1:-test}
case $want in
  release|test) ;;
  *) echo "usage: tools/setup.sh [release|test]" >&2; exit 2 ;;
esac

need=()
for entry in "${PACKAGES[@]}"; do
  read -r pkg step <<<"$entry"
  [ "$want" = test ] || [ "$step" = release ] || continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
if ((${#need[@]})); then
  echo "installing: ${need[*]}" >&2
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi
