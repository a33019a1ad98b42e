#!/usr/bin/env bash
# Configures and builds Quavik into build/ (programs in build/bin).
#   bash scripts/build.sh                     everything: programs, tests, benchmarks
#   bash scripts/build.sh quavik quavik-admin only the named targets
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QUAVIK_BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  GEN=()
  command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)
  # Developers' clones share compiled objects when ccache is installed.
  command -v ccache >/dev/null 2>&1 && GEN+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
TARGETS=()
for t in "$@"; do TARGETS+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j"$(nproc)" "${TARGETS[@]}"
