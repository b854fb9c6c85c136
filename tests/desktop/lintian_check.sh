#!/usr/bin/env bash
# Builds the Debian package from the built tree into a scratch folder and runs Debian's lintian on it:
# no error and no warning, and no other note than those kept below (each with its reason).
# Usage: lintian_check.sh <build dir>
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Notes kept:
# - binary-has-unneeded-section .comment: CPack strips with plain strip, which leaves the compilers'
#   version notes; they cost a few hundred bytes and nothing else.
# - package-contains-documentation-outside-usr-share-doc: the user guide that Help > User Guide (F1)
#   opens lives beside the program's other files in share/tamsel, where it finds them.
# - spelling-error-in-binary in the programs: lintian reads every printable run of bytes in the machine
#   code, so a build may show a "word" such as "akS" that is no text of ours (the texts are in the
#   message tables, which it does not read).
kept='^I: tamsel: (binary-has-unneeded-section \.comment \[usr/bin/tamsel(-cli)?\]|package-contains-documentation-outside-usr-share-doc \[usr/share/tamsel/help/TamselUserGuide(_zh_CN)?\.pdf\]|spelling-error-in-binary [^ ]+ [^ ]+ \[usr/bin/tamsel(-cli)?\])$'

cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 || fail "cpack: $(tail -5 "$scratch/cpack.log")"
deb=$(ls "$scratch"/tamsel_*.deb)
# Every tag is judged below, so lintian fails only when it could not look at the package.
lintian --fail-on none --pedantic --display-info --display-experimental "$deb" >"$scratch/lintian.log" 2>&1 \
  || fail "lintian did not run: $(tail -5 "$scratch/lintian.log")"
grep -E '^[EWIPXO]: ' "$scratch/lintian.log" >"$scratch/tags" || true
if grep -vE "$kept" "$scratch/tags" >"$scratch/new"; then
  cat "$scratch/new"
  fail "lintian has more to say about $(basename "$deb") than the notes kept"
fi
echo "lintian: $(basename "$deb"): no errors, no warnings; $(wc -l <"$scratch/tags") notes kept"
