#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# Keeps the component registry library's block of scrivane.def true to its declarations. The platform
# compiler's decorated names come from clang (i686-pc-windows-msvc) and the mingw-w64 symbols they alias from
# the mingw compiler, both compiling componentlib/abi/ExportReferences.cpp; a signature change therefore
# changes both and leaves the block stale, which --check reports.
#   check-def.sh --write DEF               rewrite the generated block of DEF
#   check-def.sh --check DEF [OBJECT...]   fail when the block differs from the declarations, or when the
#                                          library's objects define an export that the block lacks
set -euo pipefail

if [ $# -lt 2 ] || { [ "$1" != "--write" ] && [ "$1" != "--check" ]; }; then
  echo "usage: check-def.sh (--write DEF | --check DEF [OBJECT...])" >&2
  exit 2
fi
mode=$1
def=$2
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
source=$root/componentlib/abi/ExportReferences.cpp
mingw=${MINGW_CXX:-i686-w64-mingw32-g++-posix}
nm=${MINGW_NM:-i686-w64-mingw32-nm}
demangle=${MINGW_CXXFILT:-i686-w64-mingw32-c++filt}
begin='; BEGIN component registry library (componentlib/abi/check-def.sh --write; do not edit)'
end='; END component registry library'
export LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clang++ --target=i686-pc-windows-msvc -std=c++17 -I"$root" -I"$root/include" -c "$source" -o "$work/msvc.obj"
"$mingw" -std=c++17 -I"$root" -I"$root/include" -c "$source" -o "$work/mingw.o"

# "identifier<TAB>decorated name" for the platform compiler's names.
"$nm" -u "$work/msvc.obj" | awk '{print $2}' | grep '^?' | sed -E \
  -e 's/^(\?\?0([^@]+)@@.*)$/\2::\2\t\1/' \
  -e 's/^(\?\?1([^@]+)@@.*)$/\2::~\2\t\1/' \
  -e 's/^(\?\?4([^@]+)@@.*)$/\2::operator=\t\1/' \
  -e 's/^(\?([^@?]+)@([^@]+)@@.*)$/\3::\2\t\1/' \
  -e 's/^(\?([^@?]+)@@.*)$/\2\t\1/' | sort >"$work/msvc.txt"

# "identifier<TAB>symbol" for mingw's symbols, without the leading underscore that .def names leave out.
identifiers_of() { "$demangle" | sed -E 's/\(.*$//'; }
"$nm" -u "$work/mingw.o" | awk '{print $2}' | grep '^__Z' >"$work/mingw-names.txt"
identifiers_of <"$work/mingw-names.txt" | paste - <(sed 's/^_//' "$work/mingw-names.txt") |
  # mingw's constructors do not return the object's address, which the platform compiler's callers use;
  # the export goes through the adapter that does (componentlib/PlatformConstructor.cpp).
  sed -E 's/^([A-Za-z_]+)::\1\t.*$/\1::\1\t\1PlatformConstructor/' | sort -u >"$work/mingw.txt"

if ! diff <(cut -f1 "$work/msvc.txt") <(cut -f1 "$work/mingw.txt") >/dev/null; then
  echo "the two compilers disagree on the exported declarations:" >&2
  diff <(cut -f1 "$work/msvc.txt") <(cut -f1 "$work/mingw.txt") >&2 || true
  exit 1
fi
join -t $'\t' "$work/msvc.txt" "$work/mingw.txt" | awk -F'\t' '{printf "    \"%s\" = %s\n", $2, $3}' \
  >"$work/block.txt"

if [ "$mode" = "--write" ]; then
  awk -v begin="$begin" -v end="$end" -v block="$work/block.txt" '
    $0 == begin { print; while ((getline line < block) > 0) print line; skipping = 1; next }
    $0 == end { skipping = 0 }
    !skipping { print }' "$def" >"$work/def.new"
  grep -qxF "$begin" "$work/def.new" || { echo "$def has no line: $begin" >&2; exit 1; }
  cp "$work/def.new" "$def"
  exit 0
fi

awk -v begin="$begin" -v end="$end" '$0 == end { inside = 0 } inside { print } $0 == begin { inside = 1 }' \
  "$def" >"$work/current.txt"
if ! diff -u "$work/current.txt" "$work/block.txt" >"$work/diff.txt"; then
  echo "$def is stale for include/scrivane/ComponentLibraryDeclarations.h; run: $0 --write $def" >&2
  cat "$work/diff.txt" >&2
  exit 1
fi

# Every export the library defines (a global OV function or a COVGlobalMemObj member) must be in the block.
# CTest hands the object list over as one CMake list.
objects=()
for argument in "$@"; do
  IFS=';' read -ra listed <<<"$argument"
  objects+=("${listed[@]}")
done
if [ ${#objects[@]} -gt 0 ]; then
  "$nm" --defined-only -g "${objects[@]}" >"$work/objects.txt"
  awk '$2 == "T" && $3 ~ /^__Z/ {print $3}' "$work/objects.txt" | identifiers_of |
    { grep -E '^(OV[A-Za-z]+|COVGlobalMemObj::.+)$' || true; } | sort -u >"$work/defined.txt"
  if [ ! -s "$work/defined.txt" ]; then
    echo "the objects define no export of the library: ${objects[*]}" >&2
    exit 1
  fi
  missing=$(comm -23 "$work/defined.txt" <(cut -f1 "$work/msvc.txt"))
  if [ -n "$missing" ]; then
    echo "defined but missing from componentlib/abi/ExportReferences.cpp and $def:" >&2
    echo "$missing" >&2
    exit 1
  fi
fi
echo "$def: $(wc -l <"$work/block.txt") component registry library exports match their declarations"
