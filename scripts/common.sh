# Shared by scripts/run and scripts/test: install what is missing, configure and build.
# shellcheck shell=bash
set -euo pipefail

PELK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PELK_BUILD=${PELK_BUILD:-$PELK_ROOT/build}

# Debian 12 packages, one per line, in scripts/packages/*.txt (one file per area, so additions
# never collide).
mapfile -t PELK_PACKAGES < <(cat "$PELK_ROOT"/scripts/packages/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)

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
