#!/usr/bin/env bash
# Installs everything the application, its tests and its benchmarks need on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-pdf-dev qt6-svg-dev libqt6svg6 qtkeychain-qt6-dev qt6-qpa-plugins
  libsqlite3-dev libpq-dev libsodium-dev postgresql openssl libicu-dev libgsf-1-dev libxlsxwriter-dev fonts-wqy-microhei python3 libgtest-dev
  qt6-translations-l10n fonts-liberation2
  sqlite3 python3-xlrd python3-openpyxl python3-aiosmtpd poppler-utils xvfb xauth gnome-keyring dbus-x11 libsecret-tools locales
  desktop-file-utils appstream dpkg-dev lintian man-db xdotool x11-utils
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-xlib
  clang-format-14 clang-tidy-16
)
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${PACKAGES[@]}"
# The number tests run under a German locale (decimal comma) to show that no number follows it.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $SUDO localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi
