#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vk_install_deps
vk_build build RelWithDebInfo
cd build
ctest --output-on-failure -j2 "$@"
