#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need. Only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libepoxy-dev
  glslc libshaderc-dev glslang-dev spirv-tools libspirv-cross-c-shared-dev
  qt6-base-dev qt6-qpa-plugins qt6-image-formats-plugins qt6-translations-l10n
  libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-noto-cjk librsvg2-dev libcairo2-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libsdl2-dev libicu-dev libluajit-5.1-2 liblua5.1-0
  libxcb1-dev xvfb xauth locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup.sh: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
