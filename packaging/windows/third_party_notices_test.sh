#!/usr/bin/env bash
# The Windows package's third-party notices (packaging/windows/third-party-notices), written for a
# built Windows tree: every library with the version scripts/windows-deps built, ICU's licence
# word for word as its source package has it, Windows line ends; and a program that links an
# archive the notices have no entry for (a library added later) stops the packaging.
#
#   third_party_notices_test.sh <Windows build tree>
set -uo pipefail
tree=$(cd "${1:?which Windows build tree}" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
notices=$repo/packaging/windows/third-party-notices
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0
check() { # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then echo "ok: $name"; passed=$((passed + 1)); else echo "FAILED: $name" >&2; failed=$((failed + 1)); fi
}

deps=$(sed -n 's/^VARKHOLD_WINDOWS_DEPS:[A-Z]*=//p' "$tree/CMakeCache.txt")
version_of() { awk -v s="$1" '$1 == s { print $2 }' "$deps/.key"; }

"$notices" --tree "$tree" --out "$scratch/notices.txt"
status=$?
check "written for the tree" bash -c '[ "$0" -eq 0 ] && [ -s "$1" ]' "$status" "$scratch/notices.txt"
tr -d '\r' <"$scratch/notices.txt" >"$scratch/notices.lf"

names_library() { # "Heading" source: the heading with the upstream version, then the Debian one
  local version
  version=$(version_of "$2")
  [ -n "$version" ] && grep -qxF "$1 ${version%%[-+]*}" "$scratch/notices.lf" &&
    grep -qxF "(built from the Debian source package $2 $version)" "$scratch/notices.lf"
}
while IFS='|' read -r heading source; do
  check "names $source at the version built" names_library "$heading" "$source"
done <<'TABLE'
ICU (International Components for Unicode)|icu
curl (libcurl)|curl
libzip|libzip
libsodium|libsodium
{fmt}|fmtlib
JSON for Modern C++ (nlohmann/json)|nlohmann-json3
Brotli (decoder)|brotli
TABLE
for heading in "^zlib [0-9]" "^The mingw-w64 runtime" "^GCC's runtime libraries" "^GCC RUNTIME LIBRARY EXCEPTION$" \
  "^Microsoft Edge WebView2 SDK [0-9.]* (WebView2Loader.dll)$"; do
  check "names '$heading'" grep -q "$heading" "$scratch/notices.lf"
done
check "not GoogleTest (only in tests)" bash -c '! grep -qi googletest "$0"' "$scratch/notices.lf"
check "Windows line ends throughout" bash -c '[ "$(grep -c $'"'"'\r$'"'"' "$0")" = "$(wc -l <"$0")" ]' "$scratch/notices.txt"

# ICU's licence in full, as the source package it was built from has it.
icu_licence=$(dirname "$deps")/licences/icu_$(version_of icu)/LICENSE
contains_text() { [[ "$(cat "$1")" == *"$(tr -d '\r' <"$2")"* ]]; }
check "ICU's licence word for word" contains_text "$scratch/notices.lf" "$icu_licence"

# A tree whose program links one more archive: one from the Windows prefix the notices do not
# know, and one from a Debian package they have no entry for. Both stop the packaging.
fake_tree() { # fake_tree FOLDER ARCHIVE: the real tree's cache, a link line with ARCHIVE added
  mkdir -p "$1"
  cp "$tree/CMakeCache.txt" "$1/"
  awk -v extra="$2" '/^build bin\/varkhold-launcher\.exe:/ { on = 1 }
                     on && /^  LINK_LIBRARIES = / { $0 = $0 " " extra; on = 0 }
                     { print }' "$tree/build.ninja" >"$1/build.ninja"
}
while IFS='|' read -r archive named; do
  fake_tree "$scratch/tree-$named" "$archive"
  "$notices" --tree "$scratch/tree-$named" --out "$scratch/unused.txt" 2>"$scratch/err"
  status=$?
  check "an archive without a notice stops it ($named)" \
    bash -c '[ "$0" -ne 0 ] && grep -qF "$1" "$2"' "$status" "$named" "$scratch/err"
done <<TABLE
$deps/lib/libgtest.a|libgtest.a
/usr/lib/x86_64-linux-gnu/libc.a|glibc
TABLE

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
