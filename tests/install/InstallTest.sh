#!/usr/bin/env bash
# The installed tree: `cmake --install` into a scratch prefix that is then moved, so that nothing can lean on
# the build tree or on the place it was installed to. The installed tools encode, register the filter and
# read the registry; an application builds and runs against the installed headers and platform library;
# each man page formats without a warning, and scrivane-encode's covers every option and exit status; each
# tool's bash completion is installed and completes.
#   InstallTest.sh BUILD_DIR SCRATCH_DIR SOURCE_DIR CXX CXX_FLAGS
set -euo pipefail
build=$1 scratch=$2 source=$3 cxx=$4 cxx_flags=$5
. "$(dirname "$0")/../ShellChecks.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/installed" >/dev/null
mv "$scratch/installed" "$scratch/tree"
tree=$scratch/tree
modules=$(dirname "$(find "$tree" -name scrivane.ax)")
# Only the installed tree's own search may find the modules.
unset SCRIVANE_PATH
export SCRIVANE_PREFIX=$scratch/prefix

for file in "$tree"/bin/* "$modules"/*; do
  runpath=$(readelf -d "$file" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]/\1/p')
  case "$runpath" in
  '$ORIGIN' | '$ORIGIN/'*) ;;
  *) fail "$file has the RPATH '$runpath', not one relative to \$ORIGIN" ;;
  esac
done

encodes_a_tone "$tree/bin/scrivane-encode" "$scratch"

"$tree/bin/scrivane-regsvr" -s scrivane.ax || fail "scrivane-regsvr scrivane.ax exits with $?"
registered=$("$tree/bin/scrivane-reg" query 'HKCR\CLSID\{C3CA19EC-09CD-4E72-A5E3-46ED72AB434C}\InprocServer32')
expected="@=\"Z:$(printf '%s' "$modules/scrivane.ax" | sed 's|/|\\\\|g')\""
grep -qxF "$expected" <<<"$registered" || fail "the filter is registered as: $registered; expected $expected"

PKG_CONFIG_PATH=$(dirname "$(find "$tree" -name scrivane.pc)")
export PKG_CONFIG_PATH
# shellcheck disable=SC2046,SC2086 # the flags are words
"$cxx" -std=c++17 $cxx_flags "$(dirname "$0")/FilterClient.cpp" $(pkg-config --cflags --libs scrivane) \
  -o "$scratch/filter-client"
"$scratch/filter-client" || fail "the application built against the installed tree fails"
# shellcheck disable=SC2046,SC2086 # the flags are words
"$cxx" -std=c++17 $cxx_flags "$(dirname "$0")/BaseClassClient.cpp" \
  $(pkg-config --cflags --libs scrivane-baseclasses) -o "$scratch/base-class-client"
"$scratch/base-class-client" || fail "the filter of its own built against the installed base classes fails"

# The README's example program, as the README shows it, built with the link line it gives, encodes the tone
# through the registered filter.
example=$source/examples/EncodeWave.cpp
shown=$(awk '/^```cpp example$/ { inside = 1; next } /^```$/ { inside = 0 } inside' "$source/README.md")
[ "$shown" = "$(cat "$example")" ] || fail "README.md does not show examples/EncodeWave.cpp as it is"
# shellcheck disable=SC2046,SC2086 # the flags are words
"$cxx" -std=c++17 $cxx_flags "$example" $(pkg-config --cflags --libs scrivane) -o "$scratch/encode-wave"
"$scratch/encode-wave" "$scratch/tone.wav" "$scratch/example.wma" 2>/dev/null ||
  fail "the README's example program exits with $?"
expect_wma "$scratch/example.wma"

for page in "$tree"/share/man/man1/*.1; do
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
page=$(sed 's/\\-/-/g' "$tree/share/man/man1/scrivane-encode.1")
for option in $("$tree/bin/scrivane-encode" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  grep -qF -- "$option" <<<"$page" || fail "scrivane-encode.1 does not describe $option"
done
# The short options as the usage lists them, "  -b, --bitrate", each with its long one in the page.
while read -r short long; do
  grep -qE -- "^\.BR? $short\b.*$long" <<<"$page" || fail "scrivane-encode.1 does not describe $short, $long"
done < <("$tree/bin/scrivane-encode" --help | sed -nE 's/^  (-[a-zA-Z]), (--[a-z-]+).*/\1 \2/p')
statuses=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' <<<"$page")
for status in $(grep -oE '= [0-9]+' "$source/tools/scrivane-encode/commandline/ExitStatus.h" | cut -c3-); do
  grep -qx ".B $status" <<<"$statuses" || fail "scrivane-encode.1 does not list the exit status $status"
done
# Each tool's completion is installed where bash-completion finds it, and completes from the installed tool.
completions=$tree/share/bash-completion/completions
for words in "scrivane-encode --verb" "scrivane-regsvr --vers" "scrivane-reg que"; do
  tool=${words%% *}
  [ -f "$completions/$tool" ] || fail "no bash completion for $tool in $completions"
  offered=$(PATH="$tree/bin:$PATH" bash -c '. "$0"; COMP_WORDS=($1); COMP_CWORD=1; "_${COMP_WORDS[0]//-/_}"
    printf "%s\n" "${COMPREPLY[@]}"' "$completions/$tool" "$words")
  [ "$(wc -l <<<"$offered")" = 1 ] && [ -n "$offered" ] || fail "completing '$words' offers: $offered"
done
echo "the installed tree works from $tree"
