#!/usr/bin/env bash
# Installs the Debian packages the suite builds and runs with (only the missing ones);
# `setup.sh fuzz` adds those of the fuzz harnesses and of the sanitized tests.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libsqlite3-dev sqlite3 libicu-dev
  libespeak-ng-dev espeak-ng-data espeak-ng
  flite1-dev flite
  libsdl2-dev
  libmp3lame-dev lame
  libsoundtouch-dev soundstretch
  libsndfile1-dev libsamplerate0-dev samplerate-programs
  libgtest-dev libgmock-dev googletest
  sox xvfb xauth imagemagick poppler-utils
  fonts-dejavu-core dbus-daemon desktop-file-utils libglib2.0-bin openbox xdotool x11-utils
  libxcb1-dev libx11-dev libxss-dev
)

# The fuzz harnesses (scripts/fuzz.sh) and the sanitized tests (scripts/sanitize.sh): clang with
# its libFuzzer and sanitizer runtimes.
if [ "${1:-}" = fuzz ]; then
  PACKAGES+=(clang libclang-rt-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ "$status" != *"install ok installed"* ]]; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
