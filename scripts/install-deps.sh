#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Installs the Debian packages that Scrivane needs; does nothing when all are there.
#   install-deps.sh encode   only what building the Linux tools and encoding need (scripts/encode.sh)
#   install-deps.sh [test]   everything: also what the test suite needs (scripts/test.sh)
set -euo pipefail

# Building the Linux target and encoding; FFmpeg also makes encode.sh's sample.
encode_packages=(
  cmake
  ninja-build
  pkg-config
  g++
  libsqlite3-dev
  libavcodec-dev
  libavutil-dev
  libavformat-dev
  ffmpeg
)

# The test suite on top: GoogleTest, benchmarks, fuzzing, the Windows target under Wine (with the GStreamer
# plugins its system decoders use), packaging (built by
# dpkg-buildpackage, checked by lintian), the man pages, the batch recipes (GNU parallel over ssh to test hosts in network namespaces; a Slurm
# cluster with its accounting), the resamplers the converters' benchmarks measure themselves against
# (libswresample for the writer's), time and valgrind for the encode benchmark, GStreamer (its ASF demuxer in the ugly
# set, its WMA decoder from libav) to decode the runtime's files.
test_packages=(
  libgtest-dev
  libgmock-dev
  googletest
  libbenchmark-dev
  clang
  libclang-rt-14-dev
  sqlite3
  g++-mingw-w64-i686
  wine
  wine32:i386
  gstreamer1.0-plugins-base:i386
  gstreamer1.0-plugins-good:i386
  dpkg-dev
  debhelper
  lintian
  groff-base
  parallel
  openssh-server
  openssh-client
  iproute2
  slurm-wlm
  slurmdbd
  munge
  mariadb-server
  libsoxr-dev
  libspeexdsp-dev
  libsamplerate0-dev
  libswresample-dev
  time
  valgrind
  gstreamer1.0-tools
  gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good
  gstreamer1.0-plugins-ugly
  gstreamer1.0-libav
)

case "${1:-test}" in
encode) packages=("${encode_packages[@]}") ;;
test) packages=("${encode_packages[@]}" "${test_packages[@]}") ;;
*)
  echo "usage: install-deps.sh [encode|test]" >&2
  exit 2
  ;;
esac

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
fi
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${missing[@]}"
