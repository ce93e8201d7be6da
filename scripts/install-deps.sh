#!/usr/bin/env bash
# Installs the Debian packages that building and testing Lumira need, and any further packages
# named as arguments. Idempotent: when every package is already installed nothing is downloaded
# and apt is not called.
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build pkg-config
    # libraries
    qt6-base-dev qt6-serialport-dev libssl-dev libcurl4-openssl-dev libmosquitto-dev libzint-dev
    # Qt's own texts in Slovak (qtbase_sk.qm), loaded at start
    qt6-translations-l10n
    # tests
    libgtest-dev libgmock-dev openssl
    # black-box tests read the program's windows through the X clipboard
    libx11-dev
    # test peers: MQTT broker, serial pty pairs, QR decoding, a display with a tray host
    mosquitto socat zbar-tools xvfb trayer xdotool imagemagick
    # a window manager: the black-box tests of what only shows under one (frames, focus)
    openbox
    # localedef sources: tests that switch to a decimal-comma locale
    locales
    # a loop-mounted ext2 image: request files on a file system without birth times
    e2fsprogs mount
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
