#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The Debian packages as a packager builds them and a machine installs them: dpkg-buildpackage builds both
# from a copy of the source tree; lintian passes them; dpkg installs them into a scratch root (its database
# holding only the packages they depend on, copied from this machine's, so dpkg checks their dependencies),
# where the package's installer registers the filter in the machine store. An application built with
# pkg-config against the installed headers creates the filter by its class ID as another user, with no step
# of that user's; removing the packages leaves no registration behind, and purging no file.
#   PackageTest.sh SOURCE_DIR SCRATCH_DIR CXX
set -euo pipefail
source=$1 scratch=$2 cxx=$3
. "$(dirname "$0")/../ShellChecks.sh"

rm -rf "$scratch"
mkdir -p "$scratch/src"
git -C "$source" ls-files -z --cached --others --exclude-standard -- . ':!build' ':!out' |
  (cd "$source" && tar --null -T - -cf -) | tar -xf - -C "$scratch/src"
(cd "$scratch/src" &&
  DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -b -uc -us >"$scratch/build.log" 2>&1) ||
  fail "dpkg-buildpackage failed: $(tail -n 30 "$scratch/build.log")"
# The distribution's flags reach every compile and link, and warnings stop no packager's build.
compiles=$(grep -E '/c\+\+ .* -c ' "$scratch/build.log")
links=$(grep -E '/c\+\+ .* -o bin/' "$scratch/build.log")
[ -n "$compiles" ] && [ -n "$links" ] || fail "the build log shows no compile or link: $scratch/build.log"
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -O2; do
  unflagged=$(grep -vF -- " $flag " <<<"$compiles" || true)
  [ -z "$unflagged" ] || fail "compiled without $flag: $(head -n 1 <<<"$unflagged")"
done
for flag in -Wl,-z,relro -Wl,-z,now; do
  unflagged=$(grep -vF -- " $flag " <<<"$links" || true)
  [ -z "$unflagged" ] || fail "linked without $flag: $(head -n 1 <<<"$unflagged")"
done
! grep -qE -- ' -Werror( |$)' <<<"$compiles" || fail "the package build treats warnings as errors"
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
project_version=$(sed -n 's/^project(Scrivane VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ "$version" = "$project_version" ] || fail "debian/changelog is at $version, the project at $project_version"
arch=$(dpkg --print-architecture)
runtime=$scratch/scrivane_${version}_$arch.deb development=$scratch/scrivane-dev_${version}_$arch.deb
[ -f "$runtime" ] && [ -f "$development" ] || fail "dpkg-buildpackage made no $runtime and $development"

# Every tag counts, information and pedantic ones included: one that is kept is overridden in debian/ with
# the reason beside it.
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$runtime" "$development" 2>/dev/null ||
  fail "lintian finds fault with the packages: $(lintian --pedantic --display-info "$runtime" "$development" 2>&1)"

[ "$(dpkg-deb -f "$development" Depends)" = "scrivane (= $version)" ] ||
  fail "scrivane-dev depends on '$(dpkg-deb -f "$development" Depends)', not on scrivane (= $version)"
depends=$(dpkg-deb -f "$runtime" Depends)
for package in libsqlite3-0 'libavcodec[0-9]+' 'libstdc\+\+6'; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends: $depends lacks $package"
done

# The scratch root and the other user's home lie where that user reaches them, whatever folders the build
# tree sits in.
reachable=$(mktemp -d /tmp/scrivane-package.XXXXXX)
trap 'rm -rf "$reachable"' EXIT
chmod 755 "$reachable"
root=$reachable/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
for package in $(sed 's/ *([^)]*)//g; s/,/ /g' <<<"$depends"); do
  for installed in $(dpkg-query -W -f='${binary:Package}\n' "$package"); do
    dpkg-query -s "$installed" >>"$root/var/lib/dpkg/status"
    echo >>"$root/var/lib/dpkg/status"
    touch "$root/var/lib/dpkg/info/$installed.list"
  done
done
in_root() { dpkg --root="$root" --force-script-chrootless "$@" >>"$scratch/dpkg.log" 2>&1; }
unset SCRIVANE_PREFIX SCRIVANE_PATH XDG_DATA_HOME
export HOME=$scratch/root-home
in_root -i "$runtime" "$development" || fail "dpkg cannot install the packages: $(cat "$scratch/dpkg.log")"

store=$root/var/lib/scrivane
[ "$(stat -c '%a %U' "$store" "$store/machine.db")" = "$(printf '755 root\n644 root')" ] ||
  fail "the machine store has the modes $(stat -c '%n %a %U' "$store" "$store/machine.db")"
[ ! -e "$HOME" ] || fail "the installer made files in root's home: $(find "$HOME")"

# Another user, with a prefix of its own that nothing has touched, on the installed headers and library.
user=nobody
user_home=$reachable/user-home
mkdir -p "$user_home"
chown "$user" "$user_home"
as_user() { setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups env HOME="$user_home" "$@"; }
PKG_CONFIG_PATH=$(dirname "$(find "$root" -name scrivane.pc)")
export PKG_CONFIG_PATH
# shellcheck disable=SC2046 # the flags are words
"$cxx" -std="$(pkg-config --variable=cxx_standard scrivane)" "$(dirname "$0")/FilterClient.cpp" \
  $(pkg-config --cflags --libs scrivane) -o "$reachable/filter-client"
as_user "$reachable/filter-client" class-id || fail "$user cannot create the filter by its class ID"
as_user "$root/usr/bin/scrivane-regsvr" -u -s scrivane.ax 2>/dev/null &&
  fail "$user could remove the registration from the machine store"
make_tone "$reachable/tone.wav"
as_user "$root/usr/bin/scrivane-encode" --quiet "$reachable/tone.wav" "$user_home/tone.wma" ||
  fail "$user cannot encode with the installed tool"
expect_wma "$user_home/tone.wma"

# Removing takes the registration out of the machine store; purging removes the store.
in_root -r scrivane-dev scrivane || fail "dpkg cannot remove the packages: $(cat "$scratch/dpkg.log")"
left=$(sqlite3 "$store/machine.db" "SELECT name FROM keys WHERE name LIKE '%C3CA19EC-09CD-4E72-A5E3-46ED72AB434C%'
  UNION ALL SELECT name FROM vals WHERE CAST(data AS TEXT) LIKE '%scrivane.ax%'")
[ -z "$left" ] || fail "the removed package left its registration: $left"
in_root -P scrivane || fail "dpkg cannot purge scrivane: $(cat "$scratch/dpkg.log")"
files=$(find "$root" -path "$root/var/lib/dpkg" -prune -o ! -type d -print)
[ -z "$files" ] || fail "purging left files behind: $files"
echo "the packages $runtime and $development build, pass lintian, install, serve every user and remove cleanly"
