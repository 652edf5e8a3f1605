#!/usr/bin/env bash
# Installs what is needed, builds the program, creates the demo database folder
# on first use and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
source scripts/vin-data.sh
vk_install_deps
# A folder configured before the option existed gets the full data from now on.
if grep -qs '^VK_SAMPLE_VIN_DATA:BOOL=ON' build-release/CMakeCache.txt; then
  cmake -B build-release -DVK_SAMPLE_VIN_DATA=OFF >/dev/null
fi
vk_build build-release Release -DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCH=OFF -DVK_SAMPLE_VIN_DATA=OFF

bin=build-release/bin
vk_vin_data "$bin"
demo="$PWD/demo"
if [ ! -e "$demo/VKP.MDB" ]; then
  "$bin/velkora-cli" demo-db "$demo"
fi
# A user who has not chosen a database folder yet starts on the demo folder.
"$bin/velkora-cli" db-path --set "$demo" --if-unset >/dev/null
echo "First contract on the demo folder: see that section of README.md. A VIN that the demo's"
echo "plans rate: 4T1BF1FK4HU276431 (2017 Toyota Camry), odometer 42000, group STANDARD PROGRAM."
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/velkora"
fi
echo "No display: showing the demo folder with the command-line front end instead."
"$bin/velkora-cli" upgrade --db "$demo"
exec "$bin/velkora-cli" info --db "$demo"
