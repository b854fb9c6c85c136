#!/usr/bin/env bash
# Installs everything the application, its tests and its benchmarks need on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-pdf-dev qt6-svg-dev libqt6svg6 qtkeychain-qt6-dev qt6-qpa-plugins
  libsqlite3-dev libicu-dev libgsf-1-dev fonts-wqy-microhei python3 libgtest-dev
  sqlite3 python3-xlrd python3-aiosmtpd poppler-utils xvfb xauth gnome-keyring dbus-x11 libsecret-tools
)
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${PACKAGES[@]}"
