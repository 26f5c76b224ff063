#!/usr/bin/env bash
# Installs what is missing, builds an optimised game and starts it. Arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBLASTOVAR_TESTS=OFF >/dev/null
cmake --build build/release --target blastovar
cd build/release
exec ./blastovar "$@"
