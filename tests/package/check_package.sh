#!/usr/bin/env bash
# Builds the Debian package from a build folder (cpack into a temporary folder),
# unpacks it into a temporary root and checks what it installs: the programs, the
# decoder library in its private folder, the VIN data and templates, the desktop
# entry, icons, metainfo, man page and completion, the declared dependencies, and
# that the unpacked velkora-cli runs and decodes a VIN with the packaged library and
# data (no LD_LIBRARY_PATH, nothing of the build folder).
# Usage: check_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb=$tmp/out/velkora_${version}_amd64.deb
[ -f "$deb" ] || { ls "$tmp/out" >&2; fail "no $(basename "$deb")"; }
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

root=$tmp/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/velkora usr/bin/velkora-cli usr/bin/fetchly usr/bin/nkbuild \
         usr/lib/velkora/libNK_LIB.so usr/share/velkora/NKSYSTEM.BIN usr/share/velkora/reports/CONTRACT.rpt \
         usr/share/applications/com.quillfern.velkora.desktop usr/share/metainfo/com.quillfern.velkora.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/velkora.svg usr/share/man/man1/velkora-cli.1.gz \
         usr/share/bash-completion/completions/velkora-cli; do
  [ -s "$root/$f" ] || fail "the package does not install /$f"
done
for size in 16 22 24 32 48 64 128 256 512; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/velkora.png
  file "$png" | grep -q "PNG image data, $size x $size" || fail "no ${size}x${size} PNG icon: $(file "$png")"
done
# No build-folder leftovers and nothing else in the program folder.
[ "$(ls "$root/usr/bin" | sort | tr '\n' ' ')" = "fetchly nkbuild velkora velkora-cli " ] ||
  fail "unexpected programs: $(ls "$root/usr/bin")"

desktop-file-validate "$root/usr/share/applications/com.quillfern.velkora.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.quillfern.velkora.metainfo.xml" ||
  fail "appstreamcli validate"
man=$(zcat "$root/usr/share/man/man1/velkora-cli.1.gz") || fail "the man page cannot be read"
grep -q 'demo\\-db' <<<"$man" || fail "the man page lacks the commands"
bash -n "$root/usr/share/bash-completion/completions/velkora-cli" || fail "the completion script"

# The unpacked programs, with a clean environment: the library comes from the
# private folder beside the programs, the data from the shared folder.
run() {
  env -i PATH=/usr/bin:/bin HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run" \
    QT_QPA_PLATFORM=offscreen "$@"
}
mkdir -p "$tmp/home" "$tmp/config" "$tmp/run" && chmod 700 "$tmp/run"
for p in velkora velkora-cli fetchly nkbuild; do
  if ldd "$root/usr/bin/$p" | grep -q 'not found'; then fail "$p: $(ldd "$root/usr/bin/$p" | grep 'not found')"; fi
done
got=$(run "$root/usr/bin/velkora-cli" --version) || fail "velkora-cli --version failed"
[ "$got" = "velkora-cli $version" ] || fail "velkora-cli --version printed '$got'"
vin=1HGCM82633A004352
want=$(run "$build/bin/velkora-cli" decode --format json "$vin") || fail "the build's velkora-cli cannot decode $vin"
got=$(run "$root/usr/bin/velkora-cli" decode --format json "$vin") || fail "the packaged velkora-cli cannot decode $vin"
echo "decode: $got"
grep -q '"Make": *"HONDA"' <<<"$got" || fail "no HONDA in the decode of $vin"
[ "$got" = "$want" ] || fail "the packaged decode differs from the build's: $want"
# The packaged data is what was used: without it the decode fails.
mv "$root/usr/share/velkora" "$root/usr/share/velkora.off"
if run "$root/usr/bin/velkora-cli" decode --format json "$vin" >/dev/null 2>&1; then
  fail "the packaged velkora-cli decodes without the packaged data"
fi
mv "$root/usr/share/velkora.off" "$root/usr/share/velkora"

# What an installed program writes goes to the user's own folder, never beside the
# programs: the demo folder, then the daily backup of the close.
run "$root/usr/bin/velkora-cli" demo-db "$tmp/demo" >/dev/null || fail "demo-db"
backup=$(run XDG_DATA_HOME="$tmp/data" "$root/usr/bin/velkora-cli" daily-backup --db "$tmp/demo" --format json) ||
  fail "daily-backup: $backup"
grep -q "\"archive\":\"$tmp/data/velkora/a.zip\"" <<<"$backup" || fail "daily-backup wrote elsewhere: $backup"
listing=$(python3 -m zipfile -l "$tmp/data/velkora/a.zip") || fail "the daily backup cannot be read"
grep -qi 'vkp.mdb' <<<"$listing" || fail "no sales database in the daily backup"
[ "$(ls "$root/usr/bin" | sort | tr '\n' ' ')" = "fetchly nkbuild velkora velkora-cli " ] ||
  fail "the programs wrote beside themselves: $(ls "$root/usr/bin")"

# The completion offers the commands and a command's options from the packaged program's help.
completions=$(run bash -c '
  source /usr/share/bash-completion/bash_completion
  source "$1/usr/share/bash-completion/completions/velkora-cli"
  t() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; COMPREPLY=(); _velkora_cli; echo "${COMPREPLY[*]}"; }
  t "$1/usr/bin/velkora-cli" de
  t "$1/usr/bin/velkora-cli" decode --d' _ "$root")
[ "$completions" = $'decode demo-db\n--data' ] || fail "bash completion offered: $completions"

info=$(dpkg-deb -I "$deb")
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
echo "Depends: $depends"
for d in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libsqlite3-0 \
         libzip4 libcurl4; do
  sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" | grep -qxF "$d" || fail "Depends lacks $d"
done
echo "package checked"
