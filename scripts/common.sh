# Shared by scripts/run and scripts/test: install what is missing, configure and build.
# shellcheck shell=bash
set -euo pipefail

PELK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PELK_BUILD=${PELK_BUILD:-$PELK_ROOT/build}

# Debian 12 packages: the tool chain, Qt and libraries, and the tools and servers the tests drive.
PELK_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev qcoro-qt6-dev qtkeychain-qt6-dev zlib1g-dev libicu-dev
  fonts-dejavu-core shared-mime-info
  xvfb xauth xdotool imagemagick
  zip unzip python3 rsync jdupes attr bindfs
  hyperfine clang libclang-rt-14-dev
)

pelk_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

pelk_install_packages() {
  local missing=()
  for pkg in "${PELK_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    pelk_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    pelk_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

pelk_configure() {
  cmake -S "$PELK_ROOT" -B "$PELK_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}

pelk_build() {
  cmake --build "$PELK_BUILD" --parallel "$(nproc)" "$@"
}
