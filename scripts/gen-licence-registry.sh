#!/usr/bin/env bash
# Writes the licence registry of the libraries this build links: for each library file, the
# Debian package that owns it and that package's copyright file. Libraries of one source
# package share one entry. Usage: gen-licence-registry.sh OUT FILE...
#
# Registry format: "@@entry <name>|<name>..." starts an entry, "@@para" starts a paragraph,
# other lines are paragraph text (indentation removed).
set -euo pipefail
out=$1
shift
mkdir -p "$(dirname "$out")"
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT

declare -A names_of_copyright=()
order=()
for f in "$@"; do
  [ -n "$f" ] || continue
  real=$(readlink -f "$f" 2>/dev/null || echo "$f")
  pkg=$(dpkg -S "$real" 2>/dev/null | head -n1 | cut -d: -f1 || true)
  [ -n "$pkg" ] || pkg=$(dpkg -S "$f" 2>/dev/null | head -n1 | cut -d: -f1 || true)
  [ -n "$pkg" ] || { echo "gen-licence-registry: no package owns $f" >&2; continue; }
  copyright=/usr/share/doc/$pkg/copyright
  [ -r "$copyright" ] || { echo "gen-licence-registry: $copyright missing" >&2; continue; }
  # One source package may ship the same copyright text under several binary packages.
  key=$(md5sum "$copyright" | cut -d' ' -f1)
  if [ -z "${names_of_copyright[$key]:-}" ]; then
    order+=("$key|$copyright")
    names_of_copyright[$key]=$pkg
  else
    case "|${names_of_copyright[$key]}|" in
      *"|$pkg|"*) ;;
      *) names_of_copyright[$key]="${names_of_copyright[$key]}|$pkg" ;;
    esac
  fi
done

for item in "${order[@]}"; do
  key=${item%%|*}
  copyright=${item#*|}
  echo "@@entry ${names_of_copyright[$key]}" >>"$tmp"
  # The full names of the licences the file declares, as a heading paragraph.
  heading=$({ grep -E '^License:' "$copyright" || true; } | sed -E 's/^License:[[:space:]]*//' | tr ' ' '\n' |
    awk '
      BEGIN { IGNORECASE = 1 }
      /^(MIT|Expat)$/ { print "MIT License"; next }
      /^Apache-2\.0/ { print "Apache License 2.0"; next }
      /^BSD-2-clause/ { print "BSD 2-Clause \"Simplified\" License"; next }
      /^BSD-3-clause/ { print "BSD 3-Clause \"New\" or \"Revised\" License"; next }
      /^LGPL/ { print "GNU Lesser General Public License (LGPL)"; next }
      /^GPL/ { print "GNU General Public License (GPL)"; next }
      /^MPL-2\.0/ { print "Mozilla Public License 2.0"; next }
      /^CC-BY-4\.0/ { print "Creative Commons Attribution 4.0 International (CC BY 4.0)"; next }
      /^OFL-1\.1/ { print "SIL Open Font License 1.1"; next }
    ' | awk '!seen[$0]++' | paste -sd ',' | sed 's/,/, /g')
  # Copyright files of the old free form name their licence only in the text.
  if [ -z "$heading" ] && grep -q 'Apache License, Version 2.0' "$copyright"; then
    heading="Apache License 2.0"
  fi
  if [ -n "$heading" ]; then
    echo "@@para" >>"$tmp"
    echo "Licenses: $heading" >>"$tmp"
  fi
  # Stanzas become paragraphs; a lone "." inside a licence text is an empty line of it.
  awk '
    BEGIN { open = 0 }
    /^[[:space:]]*$/ { open = 0; next }
    {
      if (!open) { print "@@para"; open = 1 }
      line = $0
      sub(/^[[:space:]]+/, "", line)
      if (line == ".") line = ""
      if (substr(line, 1, 2) == "@@") line = " " line
      print line
    }
  ' "$copyright" >>"$tmp"
done
mv "$tmp" "$out"
trap - EXIT
