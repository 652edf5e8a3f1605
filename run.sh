#!/usr/bin/env bash
# Installs what is needed, builds the program, creates the demo database folder
# on first use and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vk_install_deps
vk_build build-release Release -DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCH=OFF

demo="$PWD/demo"
if [ ! -e "$demo/VKP.MDB" ]; then
  build-release/bin/velkora-cli demo-db "$demo"
fi
build-release/bin/velkora-cli upgrade --db "$demo"
exec build-release/bin/velkora-cli info --db "$demo"
