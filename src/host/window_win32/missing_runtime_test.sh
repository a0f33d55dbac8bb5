#!/usr/bin/env bash
# The window program on a machine without the WebView2 runtime, under Wine (which has none):
# it says what is missing and where to get it, in the player's language from the settings file
# (English otherwise), and ends non-zero. A damaged installation (no WebView2Loader.dll beside
# the program) is named as such. The dev build's VARKHOLD_NOTICE_TO_STDERR=1 puts the box's text
# on standard error so that nobody has to click it away.
#   missing_runtime_test.sh <path of varkhold-launcher.exe>
set -uo pipefail
program=$1
repo=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../../../scripts/wine-test-prefix.sh
. "$repo/scripts/wine-test-prefix.sh"
# Wine sets %LOCALAPPDATA% from its prefix, whatever the environment says: the settings file is
# put in the prefix's own folder.
settings_folder="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/com.varkhold.launcher"
failures=0

# run <language or ""> <program> [args]: the program's stderr in $scratch/err, exit in $code
run() {
  local language=$1
  shift
  rm -rf "$settings_folder"
  if [ -n "$language" ]; then
    mkdir -p "$settings_folder"
    printf '{"launcher-language":"%s","theme":"dark"}' "$language" >"$settings_folder/launcher-settings.json"
  fi
  VARKHOLD_NOTICE_TO_STDERR=1 timeout 120 "$repo/scripts/wine-run" "$@" >"$scratch/out" 2>"$scratch/err"
  code=$?
}

expect() {  # expect <case> <expected exit> <text expected on stderr>
  if [ "$code" != "$2" ] || ! grep -qF -- "$3" "$scratch/err"; then
    echo "FAILED: $1: exit $code (expected $2); stderr:" >&2
    cat "$scratch/err" >&2
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

run "" "$program"
expect "no settings file: English" 3 "Varkhold Launcher: Varkhold Launcher needs the Microsoft Edge WebView2 Runtime"
grep -qF "https://developer.microsoft.com/microsoft-edge/webview2/" "$scratch/err" ||
  { echo "FAILED: the English text names no place to get the runtime" >&2; failures=$((failures + 1)); }

for case in "es:no está instalado en esta computadora" "de:ist auf diesem Computer nicht installiert" \
  "fr:is not installed on this computer"; do
  language=${case%%:*}
  run "$language" "$program"
  expect "settings in '$language'" 3 "${case#*:}"
done

# A copy of the program without the loader beside it.
mkdir -p "$scratch/bare"
cp "$program" "$scratch/bare/"
run "" "$scratch/bare/$(basename "$program")"
expect "no WebView2Loader.dll beside the program" 4 "WebView2Loader.dll is missing beside the program"

# --version needs no runtime.
timeout 120 "$repo/scripts/wine-run" "$program" --version >"$scratch/out" 2>&1
if ! grep -qE '^Varkhold Launcher [0-9]+\.[0-9]+\.[0-9]+' "$scratch/out"; then
  echo "FAILED: --version printed:" >&2
  cat "$scratch/out" >&2
  failures=$((failures + 1))
else
  echo "ok: --version: $(tr -d '\r' <"$scratch/out")"
fi

echo "$((7 - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
