# Installs the Debian packages the build and the tests need; silent when they are
# all there already. Sourced by run.sh and test.sh.
vk_packages=(
  cmake ninja-build g++ pkg-config curl ca-certificates
  qt6-base-dev qt6-multimedia-dev libqt6sql6-sqlite libsqlite3-dev libzip-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-pdf-dev qt6-charts-dev libqt6opengl6-dev
  poppler-utils strace
  libcurl4-openssl-dev python3-pyftpdlib
  dpkg-dev help2man librsvg2-bin desktop-file-utils appstream file bash-completion
)

vk_install_deps() {
  local missing=()
  local p
  for p in "${vk_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Configures (once) and builds a build folder; the output is shown only on failure.
vk_build() {
  local dir=$1 type=$2
  shift 2
  local log
  log=$(mktemp)
  if [ ! -f "$dir/build.ninja" ]; then
    if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >"$log" 2>&1; then
      cat "$log"; rm -f "$log"; return 1
    fi
  fi
  if ! cmake --build "$dir" >"$log" 2>&1; then
    cat "$log"; rm -f "$log"; return 1
  fi
  rm -f "$log"
}
