#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: when everything is present it does nothing (no apt-get update).
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang-14 libclang-rt-14-dev clang-format-14
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # user interface and parent link
  qt6-base-dev libqt6svg6 adwaita-icon-theme libxcursor-dev libqt6opengl6-dev libgl-dev libxkbcommon-dev libxkbcommon-x11-dev libxcb1-dev x11-xkb-utils xvfb xauth x11-utils
  # the fonts the windows and the status screen name (Roboto, Open Sans)
  fonts-roboto-unhinted fonts-open-sans
  # libraries
  nlohmann-json3-dev libglib2.0-dev libsqlcipher-dev sqlcipher libpcre2-dev zlib1g-dev libssl-dev
  # the recording library
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg
  # the WebRTC engine, its sound on PulseAudio (a private server in the audio tests)
  libtgowt-dev libpulse-dev pulseaudio
  # the TURN relay of the end-to-end tests (started by the tests on loopback, never as a service)
  coturn
  # an independent WebRTC stack that plays the host in the end-to-end tests (headless, driven by the tests)
  chromium
  # Wayland: Qt's platform plug-in, Qt's native interface and the keyboard-shortcuts-inhibit
  # protocol for the keyboard, and the compositor and clipboard tools of the Wayland tests
  qt6-wayland qt6-base-private-dev libwayland-dev wayland-protocols weston wl-clipboard
  # the Debian packages (make package): CPack's dependency scan and the package check
  dpkg-dev fakeroot file lintian
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
