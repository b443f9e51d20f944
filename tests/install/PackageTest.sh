#!/usr/bin/env bash
# The Debian package: CPack builds it into a scratch directory; its control data names the packages of the
# libraries it links; it holds the tools, modules, headers and man pages; unpacked (never installed on this
# machine) its scrivane-encode encodes.
#   PackageTest.sh CPACK BUILD_DIR SCRATCH_DIR
set -euo pipefail
cpack=$1 build=$2 scratch=$3
. "$(dirname "$0")/../ShellChecks.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null
deb=$(find "$scratch" -maxdepth 1 -name 'scrivane_*.deb')
[ -n "$deb" ] || fail "CPack made no scrivane .deb in $scratch"

depends=$(dpkg-deb -f "$deb" Depends)
for package in libsqlite3-0 'libavcodec[0-9]+' 'libstdc\+\+6'; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends: $depends lacks $package"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/scrivane-encode ./usr/bin/scrivane-regsvr ./usr/bin/scrivane-reg \
  ./usr/lib/scrivane/scrivane.ax ./usr/lib/scrivane/wmvcore.dll ./usr/lib/scrivane/libscrivane-platform.so \
  ./usr/include/scrivane/IEncoderConfig.h ./usr/share/man/man1/scrivane-encode.1; do
  grep -qxF "$file" <<<"$contents" || fail "the package lacks $file"
done

dpkg-deb -x "$deb" "$scratch/root"
unset SCRIVANE_PATH
export SCRIVANE_PREFIX=$scratch/prefix
encodes_a_tone "$scratch/root/usr/bin/scrivane-encode" "$scratch"
echo "the package $deb unpacks and encodes"
