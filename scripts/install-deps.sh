#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Kestrel needs.
# Idempotent and non-interactive: packages already present are left alone, and the
# package lists are refreshed only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5serialport5-dev
  libboost-dev libboost-system-dev libboost-stacktrace-dev
  libspdlog-dev libfmt-dev
  libftdi1-dev libarchive-dev libsodium-dev
  libxtst-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth stm32flash
  ccache
  clang libclang-rt-dev
  dpkg-dev help2man lintian
  fonts-noto-cjk qttranslations5-l10n
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
