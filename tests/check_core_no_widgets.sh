#!/usr/bin/env bash
# The core library never uses widgets: no core source includes QtWidgets headers.
set -euo pipefail
src=$1
hits=$(grep -rnE '#include *<(QtWidgets|QWidget|QMessageBox|QInputDialog|QFileDialog|QApplication|QDialog|QMainWindow)' \
  "$src" --include='*.cpp' --include='*.h' | grep -vE "^$src/(gui|app)/|/ui/" || true)
if [ -n "$hits" ]; then
  echo "Core files that include widgets:"; echo "$hits"; exit 1
fi
echo "no core file includes QtWidgets"
