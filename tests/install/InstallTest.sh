#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The installed tree: `cmake --install` into a scratch prefix registers the filter in the tree's machine
# store; the tree is then moved, so that nothing can lean on the build tree or on the place it was installed
# to. The installed tools encode, register the filter and read the registry; an application builds against
# the installed headers and platform library and creates the filter by its class ID; a set SCRIVANE_PREFIX
# keeps both registry roots inside it; each man page formats without a warning, and scrivane-encode's covers
# every option and exit status; the pages' footers, environment and examples hold; each tool's bash
# completion is installed and completes.
#   InstallTest.sh BUILD_DIR SCRATCH_DIR SOURCE_DIR CXX CXX_FLAGS
set -euo pipefail
build=$1 scratch=$2 source=$3 cxx=$4 cxx_flags=$5
. "$(dirname "$0")/../ShellChecks.sh"

rm -rf "$scratch"
mkdir -p "$scratch/home"
# Only the installed tree's own search may find the modules, and its own machine store the registrations;
# the user's prefix is a scratch one.
unset SCRIVANE_PATH SCRIVANE_PREFIX XDG_DATA_HOME
export HOME=$scratch/home

# The install registers the filter in the tree's machine store, readable by all and written by its owner.
cmake --install "$build" --prefix "$scratch/installed" >/dev/null
class_key='HKCR\CLSID\{C3CA19EC-09CD-4E72-A5E3-46ED72AB434C}\InprocServer32'
# registration TREE: the module that the filter's class ID names in the registry, as the tree's tools see it.
registration() {
  "$1/bin/scrivane-reg" query "$class_key" 2>/dev/null | sed -n 's/^@="\(.*\)"$/\1/p' | sed 's/\\\\/\\/g'
}
expect_registered() { # TREE
  local expected
  expected="Z:$(find "$1" -name scrivane.ax | sed 's|/|\\|g')"
  [ "$(registration "$1")" = "$expected" ] ||
    fail "the filter is registered as '$(registration "$1")'; expected $expected"
}
expect_registered "$scratch/installed"
store=$scratch/installed/var/lib/scrivane
[ "$(stat -c %a "$store" "$store/machine.db")" = "$(printf '755\n644')" ] ||
  fail "the machine store has the modes $(stat -c '%n %a' "$store" "$store/machine.db")"

# A tree moved as a whole keeps working; its registration names the old place until it is registered again.
mv "$scratch/installed" "$scratch/tree"
tree=$scratch/tree
modules=$(dirname "$(find "$tree" -name scrivane.ax)")
for file in "$tree"/bin/* "$modules"/*; do
  [ -L "$file" ] && continue
  runpath=$(readelf -d "$file" | sed -n 's/.*(R[UN]*PATH).*\[\(.*\)\]/\1/p')
  case "$runpath" in
  '$ORIGIN' | '$ORIGIN/'*) ;;
  *) fail "$file has the RPATH '$runpath', not one relative to \$ORIGIN" ;;
  esac
done
# The platform library exports, under its version node, the names the installed SDK headers declare and the
# helpers of namespace platform that our modules share, nothing else; the modules bind to that node.
platform_library=$(find "$modules" -name 'libscrivane-platform.so.*.*')
exports=$(nm -D --defined-only "$platform_library" | awk '{print $3}' | grep -v '^SCRIVANE_PLATFORM_[0-9]*$')
unversioned=$(grep -v '@@SCRIVANE_PLATFORM_[0-9]*$' <<<"$exports" || true)
[ -z "$unversioned" ] || fail "the platform library exports names outside its version node: $unversioned"
c_names=$(sed 's/@@.*//' <<<"$exports" | grep -v '^_Z' | sort)
declared=$(grep -owhF -f <(echo "$c_names") "$tree"/include/scrivane/platform/linux/sdk/*.h | sort -u)
undeclared=$(comm -23 <(echo "$c_names") <(echo "$declared"))
[ -z "$undeclared" ] || fail "the platform library exports names no installed header declares: $undeclared"
foreign=$(sed 's/@@.*//' <<<"$exports" | grep '^_Z' | c++filt | grep -v '^platform::' || true)
[ -z "$foreign" ] || fail "the platform library exports C++ names outside namespace platform: $foreign"
unbound=$(nm -D --undefined-only "$modules/scrivane.ax" | awk '{print $2}' | grep -xF -f <(echo "$c_names") || true)
[ -z "$unbound" ] || fail "scrivane.ax binds these platform names without the version node: $unbound"

"$tree/bin/scrivane-regsvr" -s "$modules/scrivane.ax" || fail "scrivane-regsvr in the moved tree exits with $?"
expect_registered "$tree"

PKG_CONFIG_PATH=$(dirname "$(find "$tree" -name scrivane.pc)")
export PKG_CONFIG_PATH
# shellcheck disable=SC2046,SC2086 # the flags are words
"$cxx" -std="$(pkg-config --variable=cxx_standard scrivane)" $cxx_flags "$(dirname "$0")/FilterClient.cpp" \
  $(pkg-config --cflags --libs scrivane) -o "$scratch/filter-client"
"$scratch/filter-client" class-id || fail "the application cannot create the filter by its class ID"
"$scratch/filter-client" module || fail "the application cannot create the filter from scrivane.ax"
[ ! -e "$HOME/.local/share/scrivane/machine.db" ] || fail "the machine store was made in the user's prefix"
# A machine store that others may write could name any module to every process of the tree: it is refused.
chmod g+w "$tree/var/lib/scrivane"
refused=$("$tree/bin/scrivane-reg" query "$class_key" 2>&1) && fail "a machine store that others may write is used"
grep -q "may be written by other users" <<<"$refused" || fail "the refused machine store is not named: $refused"
chmod g-w "$tree/var/lib/scrivane"

# A set SCRIVANE_PREFIX keeps both registry roots inside it.
export SCRIVANE_PREFIX=$scratch/prefix
encodes_a_tone "$tree/bin/scrivane-encode" "$scratch"
"$tree/bin/scrivane-regsvr" -u -s scrivane.ax || fail "scrivane-regsvr -u scrivane.ax exits with $?"
[ -z "$(registration "$tree")" ] || fail "the filter is still registered in SCRIVANE_PREFIX after scrivane-regsvr -u"
"$tree/bin/scrivane-regsvr" -s scrivane.ax || fail "scrivane-regsvr scrivane.ax exits with $?"
expect_registered "$tree"
[ -f "$SCRIVANE_PREFIX/machine.db" ] || fail "SCRIVANE_PREFIX holds no machine store"
unset SCRIVANE_PREFIX
"$tree/bin/scrivane-regsvr" -u -s scrivane.ax || fail "scrivane-regsvr -u scrivane.ax exits with $?"
"$scratch/filter-client" class-id >/dev/null && fail "the filter is still created by its class ID once unregistered"

# A filter of the application's own, built on the installed base classes.
# shellcheck disable=SC2046,SC2086 # the flags are words
"$cxx" -std="$(pkg-config --variable=cxx_standard scrivane)" $cxx_flags "$(dirname "$0")/BaseClassClient.cpp" \
  $(pkg-config --cflags --libs scrivane-baseclasses) -o "$scratch/base-class-client"
"$scratch/base-class-client" || fail "the filter of its own built against the installed base classes fails"

# The README's example program, as the README shows it, built with the link line it gives, encodes the tone
# through the filter registered in SCRIVANE_PREFIX.
example=$source/examples/EncodeWave.cpp
shown=$(awk '/^```cpp example$/ { inside = 1; next } /^```$/ { inside = 0 } inside' "$source/README.md")
[ "$shown" = "$(cat "$example")" ] || fail "README.md does not show examples/EncodeWave.cpp as it is"
# shellcheck disable=SC2046,SC2086 # the flags are words
"$cxx" -std="$(pkg-config --variable=cxx_standard scrivane)" $cxx_flags "$example" \
  $(pkg-config --cflags --libs scrivane) -o "$scratch/encode-wave"
SCRIVANE_PREFIX=$scratch/prefix "$scratch/encode-wave" "$scratch/tone.wav" "$scratch/example.wma" 2>/dev/null ||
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
# Every page's footer names the release and its date; every environment variable the product reads is
# described; the examples work as the formatted page prints them, copied into a shell in a folder that holds
# the files they name (the player's sound goes to SDL's dummy device).
version=$(sed -n 's/^project(Scrivane VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
variables=$(grep -rhoE '"(SCRIVANE_[A-Z_]+|XDG_DATA_HOME|HOME|TMPDIR)"' --include=*.cpp --include=*.h \
  "$source"/{platform,filter,encoding,conversion,componentlib,baseclasses,wmruntime,tools} | tr -d '"' | sort -u)
examples=$scratch/examples
mkdir -p "$examples"
make_tone "$examples/song.wav"
cp "$examples/song.wav" "$examples/talk.wav"
ffmpeg -v error -i "$examples/song.wav" "$examples/in.flac"
ffmpeg -v error -f lavfi -i color=c=blue:s=32x32 -frames:v 1 "$examples/cover.jpg"
export SCRIVANE_PREFIX=$scratch/examples-prefix PATH=$tree/bin:$PATH
scrivane-regsvr -s scrivane.ax
for tool in scrivane-encode scrivane-reg scrivane-regsvr; do
  formatted=$(MANWIDTH=200 LC_ALL=C.UTF-8 man -l "$tree/share/man/man1/$tool.1" 2>/dev/null)
  grep -qE "^Scrivane $version +[0-9]{4}-[0-9]{2}-[0-9]{2} +" <<<"$formatted" ||
    fail "$tool.1 has no footer with the release $version and a date: $(tail -n 1 <<<"$formatted")"
  environment=$(sed -n '/^ENVIRONMENT$/,/^[A-Z]/p' <<<"$formatted")
  [ "$tool" != scrivane-encode ] || for variable in $variables; do
    grep -qE "^ +$variable( |$)" <<<"$environment" || fail "$tool.1 does not describe $variable"
  done
  grep -q '^FILES$' <<<"$formatted" || fail "$tool.1 has no FILES"
  while IFS= read -r example; do
    LC_ALL=C grep -q '[^ -~]' <<<"$example" && fail "$tool.1 prints an example with characters no shell takes: $example"
    (cd "$examples" && SDL_AUDIODRIVER=dummy bash -euo pipefail -c "$example" </dev/null >/dev/null 2>&1) ||
      fail "the example of $tool.1 fails: $example"
  done < <(sed -n '/^EXAMPLES$/,/^[A-Z]/p' <<<"$formatted" | sed -n 's/^           \([^ ].*\)/\1/p')
done
echo "the installed tree works from $tree"
