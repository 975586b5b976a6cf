#!/usr/bin/env bash
# Installs what building, running and testing need; does nothing when everything is there already.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  # native build
  build-essential cmake ninja-build pkg-config ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev libkeybinder-3.0-dev libnotify-dev libsecret-1-dev
  libsodium-dev libbrotli-dev nlohmann-json3-dev libcurl4-openssl-dev libicu-dev libre2-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # media for the webview's recorder
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  # a private sound server whose microphone the program records from through GStreamer's
  # PulseAudio device provider, in the capture road's end-to-end test
  gstreamer1.0-pulseaudio pulseaudio pulseaudio-utils
  # display, window manager, automation and screenshots for running headless and testing
  xvfb xauth openbox xcompmgr x11-utils xdotool imagemagick webkit2gtk-driver trayer
  # session bus, notifications and keyring for the desktop services the program uses
  dbus dbus-x11 dunst gnome-keyring
  # static checks of the native sources (clang 19: the first whose parser reads libstdc++'s <expected>)
  clang-format-19 clang-tidy-19
  # fuzz targets of the native parsers: clang 19 with libFuzzer and the sanitizers' runtime
  clang-19 libclang-rt-19-dev
  # a StatusNotifierWatcher stand-in for the tray tests
  python3-gi
  # opening quorvane:// links the desktop's way (xdg-open), and its database of handlers
  xdg-utils desktop-file-utils
  # what GIO names as the handler of a link (`gio mime`), which the scheme registration tests ask
  libglib2.0-bin
  # tools: update signing, compression, browser for end-to-end tests
  minisign brotli chromium
  # colour emoji, which some dialog titles use
  fonts-noto-color-emoji
  # spoken test recordings for the fake microphone of the browser tests
  espeak-ng sox
)

# Where PipeWire serves the sound (pipewire-pulse), apt would replace it to install PulseAudio's
# server (Debian's pipewire-audio conflicts with it), so setup leaves pulseaudio out there; the
# capture road's end-to-end test is then skipped.
pipewire_serves_sound() {
  [ "$(dpkg-query -W -f='${Status}' pipewire-pulse 2>/dev/null || true)" = "install ok installed" ]
}
if pipewire_serves_sound; then
  echo "setup: PipeWire serves this machine's sound; leaving out pulseaudio, which would replace it"
  kept=()
  for package in "${DEBIAN_PACKAGES[@]}"; do [ "$package" = pulseaudio ] || kept+=("$package"); done
  DEBIAN_PACKAGES=("${kept[@]}")
fi

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${DEBIAN_PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing Debian packages: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "setup: Node.js 20 or newer is required (found: $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install.
lock_sum=$(sha256sum package-lock.json | cut -d' ' -f1)
stamp=node_modules/.quorvane-lock-sum
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_sum" ]; then
  echo "setup: installing npm packages"
  npm ci --no-audit --no-fund
  echo "$lock_sum" > "$stamp"
fi
