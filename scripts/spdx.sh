#!/usr/bin/env bash
# SPDX-License-Identifier: LGPL-2.1-or-later
# The licence line at the top of every tracked source file, in the comment form of the file's language, on
# its first line or right after a "#!" line.
#   spdx.sh check   names every tracked source file without it; fails when there is one
#   spdx.sh add     puts it into every one without it
set -euo pipefail
cd "$(dirname "$0")/.."
identifier="SPDX-License-Identifier: LGPL-2.1-or-later"

# comment_of FILE: the comment that opens a line of FILE's language; nothing for a file that is no source
# (data, the licence itself, the Debian control files whose fields say it).
comment_of() {
  case "$1" in
  fuzz/corpus/* | LICENSE | *.md | *.wma | .gitignore | .clang-format) ;;
  debian/changelog | debian/control | debian/copyright | debian/source/format | debian/*.install) ;;
  *.cpp | *.h | *.c | *.rc) echo "//" ;;
  *.1 | *.roff) echo '.\"' ;;
  *.def) echo ";" ;;
  *.map) echo "/*" ;;
  CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.bash | *.in | debian/rules | debian/*.postinst | \
    debian/*.prerm | debian/*.postrm | debian/*.lintian-overrides | .ci/*) echo "#" ;;
  *) echo "unknown" ;;
  esac
}

# The line for a comment form.
line_for() {
  case "$1" in
  "/*") echo "/* $identifier */" ;;
  *) echo "$1 $identifier" ;;
  esac
}

# The tracked files that carry the line where it belongs.
declare -A carrying
while IFS= read -r file; do
  carrying[$file]=1
done < <(git ls-files -z --deduplicate | LC_ALL=C xargs -0 awk -v id="$identifier" '
  FNR == 1 { if (index($0, id)) { print FILENAME; nextfile } if ($0 !~ /^#!/) nextfile }
  FNR == 2 { if (index($0, id)) print FILENAME; nextfile }')

missing=()
unknown=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue
  comment=$(comment_of "$file")
  case "$comment" in
  "") continue ;;
  unknown) unknown+=("$file") ;;
  *) [ -n "${carrying[$file]:-}" ] || missing+=("$file") ;;
  esac
done < <(git ls-files -z --deduplicate)

case "${1:-check}" in
check)
  [ ${#unknown[@]} -eq 0 ] || echo "files of no known language (say in scripts/spdx.sh how they comment): ${unknown[*]}"
  [ ${#missing[@]} -eq 0 ] || printf 'no "%s" line at the top of: %s\n' "$identifier" "${missing[*]}"
  [ ${#unknown[@]} -eq 0 ] && [ ${#missing[@]} -eq 0 ]
  ;;
add)
  for file in "${missing[@]}"; do
    line=$(line_for "$(comment_of "$file")")
    if head -n 1 "$file" | grep -q '^#!'; then
      { head -n 1 "$file"; echo "$line"; tail -n +2 "$file"; } >"$file.spdx"
    else
      { echo "$line"; cat "$file"; } >"$file.spdx"
    fi
    chmod --reference="$file" "$file.spdx"
    mv "$file.spdx" "$file"
  done
  [ ${#unknown[@]} -eq 0 ] || { echo "left alone, of no known language: ${unknown[*]}" >&2; exit 1; }
  ;;
*)
  echo "usage: spdx.sh check|add" >&2
  exit 2
  ;;
esac
