# Shared by scripts/run and scripts/test: install what is missing, configure and build.
# shellcheck shell=bash
set -euo pipefail

PELK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PELK_BUILD=${PELK_BUILD:-$PELK_ROOT/build}

# Debian 12 packages, one per line, one file per area (so additions never collide):
# scripts/packages/run/*.txt holds what building and running Pelk need, scripts/packages/test/*.txt
# what the tests and benchmarks add to that.
pelk_package_list() {
  cat "$PELK_ROOT"/scripts/packages/"$1"/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u
}

pelk_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The packages of a list (run or test) that are not installed yet.
pelk_missing_packages() {
  local pkg
  while read -r pkg; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$pkg"
    fi
  done < <(pelk_package_list "$1")
}

pelk_apt_install() {
  echo "Installing: $*"
  pelk_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  pelk_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@"
}

# What building and running need.
pelk_install_packages() {
  local missing
  mapfile -t missing < <(pelk_missing_packages run)
  if [ ${#missing[@]} -gt 0 ]; then
    pelk_apt_install "${missing[@]}"
  fi
}

# What building and running need, and what the tests add. The tests' servers (sshd, vsftpd,
# Samba, apache2, Swift) are started by their fixtures from the binaries, on loopback; Debian
# would also enable and start each as a system service listening on every interface, on this
# boot and every later one. So nothing is started while the test packages are installed, and
# every system service their installation enabled is disabled again right after (services that
# were enabled before are left as they were).
pelk_install_test_packages() {
  pelk_install_packages
  local missing
  mapfile -t missing < <(pelk_missing_packages test)
  if [ ${#missing[@]} -eq 0 ]; then
    return
  fi
  local before
  before=$(pelk_enabled_services)
  pelk_forbid_service_starts
  local status=0
  pelk_apt_install "${missing[@]}" || status=$?
  pelk_allow_service_starts
  local enabled
  mapfile -t enabled < <(comm -13 <(echo "$before") <(pelk_enabled_services))
  pelk_disable_services "${enabled[@]}"
  return $status
}

# The links that start a system service at boot, one per line: the services and sockets wanted
# by the boot's targets, and the start links of the SysV runlevels.
pelk_enabled_services() {
  local link
  for link in /etc/systemd/system/{multi-user,graphical,sockets}.target.wants/*.{service,socket} /etc/rc[2345].d/S*; do
    if [ -L "$link" ]; then echo "$link"; fi
  done | sort
}

# Disables the services that the given links (from pelk_enabled_services) start, through
# systemctl where it is installed (it works without a running systemd, and also disables a SysV
# script of the same name), and stops them where systemd runs.
pelk_disable_services() {
  local link unit name
  for link in "$@"; do
    case "$link" in
      /etc/rc?.d/S*)
        name=$(basename "$link")
        name=${name:3}
        pelk_sudo update-rc.d "$name" disable >/dev/null
        ;;
      *)
        unit=$(basename "$link")
        if command -v systemctl >/dev/null; then
          if [ -d /run/systemd/system ]; then
            pelk_sudo systemctl disable --now --quiet "$unit"
          else
            pelk_sudo systemctl disable --quiet "$unit"
          fi
        else
          pelk_sudo rm -f "$link"
        fi
        ;;
    esac
    echo "Left disabled: $link"
  done
}

# While packages are installed, policy-rc.d tells their maintainer scripts (invoke-rc.d,
# deb-systemd-invoke) to start nothing. A policy the machine had is put back afterwards.
PELK_POLICY=/usr/sbin/policy-rc.d
PELK_POLICY_MARK='# Written by Pelk while it installs the test servers.'

pelk_forbid_service_starts() {
  if [ -e "$PELK_POLICY" ] && ! grep -qF "$PELK_POLICY_MARK" "$PELK_POLICY"; then
    pelk_sudo mv "$PELK_POLICY" "$PELK_POLICY.pelk-saved"
  fi
  trap pelk_allow_service_starts EXIT
  printf '#!/bin/sh\n%s\nexit 101\n' "$PELK_POLICY_MARK" | pelk_sudo tee "$PELK_POLICY" >/dev/null
  pelk_sudo chmod 755 "$PELK_POLICY"
}

pelk_allow_service_starts() {
  trap - EXIT
  if [ -e "$PELK_POLICY" ] && grep -qF "$PELK_POLICY_MARK" "$PELK_POLICY"; then
    pelk_sudo rm -f "$PELK_POLICY"
  fi
  if [ -e "$PELK_POLICY.pelk-saved" ]; then
    pelk_sudo mv "$PELK_POLICY.pelk-saved" "$PELK_POLICY"
  fi
}

pelk_configure() {
  cmake -S "$PELK_ROOT" -B "$PELK_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}

pelk_build() {
  cmake --build "$PELK_BUILD" --parallel "$(nproc)" "$@"
}
