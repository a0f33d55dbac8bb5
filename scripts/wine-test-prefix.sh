# Sourced by a test script that runs Windows programs under Wine (after it sets `repo`): gives it
# a scratch folder (`scratch`) and a Wine prefix of its own (exported WINEPREFIX), even inside
# scripts/windows-test's, since such a test writes per-user folders and the registry that tests
# running beside it would see. Both go when the script exits.
scratch=$(mktemp -d)
WINEPREFIX=$("$repo/scripts/wine-prefix" new) || exit 1
own_prefix=$WINEPREFIX
export WINEPREFIX
trap 'rm -rf "$scratch"; "$repo/scripts/wine-prefix" remove "$own_prefix"' EXIT
