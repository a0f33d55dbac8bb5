#!/usr/bin/env bash
# The Windows installer under Wine: a first installation (files, Start-menu entry, Apps entry),
# an update that starts and becomes current, one that does not start (ends, or hangs and is
# stopped) and is rolled back and remembered, the wait for the launcher that handed over, files
# held open by another program, a kill at each step of an update (the launcher that was there
# still works, and the next installation succeeds), one installation at a time, and uninstalling
# with and without the player's data; the linked libraries' notices go beside the program. Signing
# with a throw-away certificate is checked by osslsigncode's verify.
#
#   installer_test.sh <Windows build tree>
#
# Wine has no WebView2 runtime, so the real window cannot start: the tests' installers
# (make-nsis --test-hooks) start the command in VARKHOLD_INSTALLER_TEST_START_PROGRAM instead,
# which writes the start mark as the launcher does once its page has loaded (or does not).
set -uo pipefail
tree=$(cd "${1:?which Windows build tree}" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/wine-test-prefix.sh
. "$repo/scripts/wine-test-prefix.sh"
# A launcher the installer starts (the version it goes back to after a failed start) finds no
# runtime either: its box would wait for a click on the test's X server. The dev build writes the
# text to standard error instead and ends.
export VARKHOLD_NOTICE_TO_STDERR=1
passed=0 failed=0
ok() { echo "ok: $1"; passed=$((passed + 1)); }
bad() { # a failure also shows where the installation stood, for a run that cannot be repeated
  echo "FAILED: $1" >&2
  failed=$((failed + 1))
  echo "  last installer: exit $last_status; current '$(current)', previous '$(tr -d '\r' 2>/dev/null <"$root/previous")'" >&2
  echo "  versions: $(ls -A "$root/versions" 2>/dev/null | tr '\n' ' ')" >&2
  sed 's/^/  installer output: /' "$scratch/out" 2>/dev/null | tail -5 >&2
}
last_status=none
check() { # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then ok "$name"; else bad "$name"; fi
}

user=$(id -un)
local_data="$WINEPREFIX/drive_c/users/$user/AppData/Local"
root="$local_data/Programs/Varkhold Launcher"
player="$local_data/com.varkhold.launcher"
shortcut="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Varkhold Launcher.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.varkhold.launcher'

# The installers, labelled with three versions.
for version in 1.0.8 1.1.0 1.2.0; do
  "$repo/packaging/make-nsis" --tree "$tree" --out "$scratch/installers" --test-hooks --version "$version" >/dev/null ||
    { echo "could not make the $version installer" >&2; exit 1; }
done
installer() { echo "$scratch/installers/varkhold-launcher-$1-dev-windows-x86_64.exe"; }

# start_program VERSION|silent|hangs: the command playing the new launcher's start (the installer
# adds the version's folder to it): a batch file that writes the start mark as the launcher does
# once its page has loaded, one that ends without writing it, or a program that never ends.
probe() { echo "Z:${tree//\//\\}\\bin\\platform_probe.exe"; }
start_program() {
  local file="$scratch/start-$1.bat"
  case "$1" in
    silent) printf '@echo off\r\nrem never writes the start mark\r\n' >"$file" ;;
    hangs) echo "\"$(probe)\" --stay"; return ;;
    *) printf '@echo off\r\necho %s> "%%VARKHOLD_START_MARK%%"\r\n' "$1" >"$file" ;;
  esac
  echo "\"Z:${file//\//\\}\""
}

run_installer() { # run_installer VERSION [ENV=VALUE...] -- the installer, silent, within 2 minutes
  local version=$1
  shift
  env "$@" timeout 120 "$repo/scripts/wine-run" "$(installer "$version")" /S >"$scratch/out" 2>&1
  last_status=$?
  return "$last_status"
}

current() { tr -d '\r' 2>/dev/null <"$root/current"; }
working_launcher() { # the version "current" names is complete, and the entries point at it
  local folder
  folder=$(current)
  [ -n "$folder" ] && [ -f "$root/versions/$folder/varkhold-launcher.exe" ] &&
    [ -f "$root/versions/$folder/WebView2Loader.dll" ] && [ -f "$shortcut" ] && [ -f "$root/uninstall.exe" ]
}
wait_until() { # wait_until COMMAND...: up to a minute (the uninstaller finishes from a copy of itself)
  for _ in $(seq 1 300); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}
uninstalled() { [ ! -e "$root/versions" ] && [ ! -e "$shortcut" ] && [ -z "$(registry_value DisplayName)" ]; }
registry_value() { "$repo/scripts/wine-run" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }

# 1. A first installation: nothing to check it against (and Wine has no runtime).
run_installer 1.0.8
check "first installation: exit 0" [ $? -eq 0 ]
check "first installation: the program, the Start-menu entry, the uninstaller" working_launcher
check "first installation: current is 1.0.8" [ "$(current)" = 1.0.8 ]
check "first installation: the third-party notices beside the program, with ICU's licence" \
  bash -c 'grep -q "^ICU (International Components for Unicode) [0-9]" "$0" && grep -q "^ICU License - ICU 1.8.1 to ICU 57.1" "$0"' \
  "$root/versions/1.0.8/THIRD-PARTY-NOTICES.txt"
check "Apps entry: name, version, publisher" \
  [ "$(registry_value DisplayName)|$(registry_value DisplayVersion)|$(registry_value Publisher)" = "Varkhold Launcher|1.0.8|varkhold" ]
check "Apps entry: icon, uninstall command, size" \
  bash -c '[[ "$1" == *'"'"'\versions\1.0.8\varkhold-launcher.exe,0'"'"' && "$2" == *uninstall.exe* && -n "$3" ]]' _ \
  "$(registry_value DisplayIcon)" "$(registry_value UninstallString)" "$(registry_value EstimatedSize)"

# 2. An update that starts: current afterwards, the version before it kept as the fall-back.
# Handed over as the launcher's updater does in quiet mode (no /S: the mode must silence it).
env "VARKHOLD_INSTALLER_TEST_START_PROGRAM=$(start_program 1.1.0)" timeout 120 "$repo/scripts/wine-run" \
  "$(installer 1.1.0)" -- --install-mode quiet >"$scratch/out" 2>&1
check "update that starts: exit 0" [ $? -eq 0 ]
check "update that starts: current is 1.1.0, 1.0.8 kept as previous" \
  [ "$(current)|$(tr -d '\r' <"$root/previous")" = "1.1.0|1.0.8" ]
check "update that starts: the Apps entry says 1.1.0" [ "$(registry_value DisplayVersion)" = 1.1.0 ]

# 3. An update that does not start: removed, the version before it current, remembered. It ends
# without writing the start mark, which the installer notices at once instead of waiting out its
# two minutes.
started=$(date +%s)
run_installer 1.2.0 "VARKHOLD_INSTALLER_TEST_START_PROGRAM=$(start_program silent)" VARKHOLD_INSTALLER_START_SECONDS=120
status=$? waited=$(($(date +%s) - started))
check "update that does not start: exit non-zero, noticed when it ended (${waited}s)" \
  bash -c '[ $0 -ne 0 ] && [ $1 -lt 60 ]' $status $waited
check "update that does not start: 1.1.0 still current, 1.2.0 gone" \
  bash -c '[ "$1" = 1.1.0 ] && [ ! -e "$2/versions/1.2.0" ]' _ "$(current)" "$root"
check "update that does not start: remembered as rolled back" \
  [ "$(tr -d '\r' 2>/dev/null <"$player/rolled-back-launcher-version")" = 1.2.0 ]
check "update that does not start: the launcher still works" working_launcher

# 3b. A new version that hangs without starting is stopped after the wait (never another process:
# the installer holds its handle), then rolled back like one that ended.
run_installer 1.2.0 "VARKHOLD_INSTALLER_TEST_START_PROGRAM=$(start_program hangs)" VARKHOLD_INSTALLER_START_SECONDS=3
check "update that hangs: exit non-zero, 1.1.0 still current, 1.2.0 gone" \
  bash -c '[ $0 -ne 0 ] && [ "$1" = 1.1.0 ] && [ ! -e "$2/versions/1.2.0" ]' $? "$(current)" "$root"
check "update that hangs: stopped" bash -c '! pgrep -f "platform_probe[.]exe --stay" >/dev/null'

# 3c. Handed over by the launcher's own update: the installer waits for that launcher to end
# before the new version starts, and does not wait for a process that merely has its number.
handed_over() { # handed_over MILLISECONDS SHIFT: an update handed over by a stand-in launcher that
  # runs for MILLISECONDS, named with its start time plus SHIFT; sets status and waited
  rm -f "$scratch/identity"
  "$repo/scripts/wine-run" "$(probe)" --identity "Z:${scratch//\//\\}\\identity" --sleep "$1" >/dev/null 2>&1 &
  local stand_in=$! pid start
  wait_until test -s "$scratch/identity"
  read -r pid start < <(tr -d '\r' <"$scratch/identity")
  local began
  began=$(date +%s)
  run_installer 1.1.0 "VARKHOLD_INSTALLER_TEST_START_PROGRAM=$(start_program 1.1.0)" \
    "VARKHOLD_HANDOVER_PID=$pid" "VARKHOLD_HANDOVER_START=$((start + $2))"
  status=$? waited=$(($(date +%s) - began))
  kill "$stand_in" 2>/dev/null
  pkill -f "platform_probe[.]exe --identity" 2>/dev/null
  wait "$stand_in" 2>/dev/null
}
handed_over 5000 0
check "handed over: waits for the launcher that handed over to end (${waited}s)" \
  bash -c '[ $0 -eq 0 ] && [ $1 -ge 3 ]' $status "$waited"
handed_over 40000 1
check "handed over: a process that only has the number is not waited for (${waited}s)" \
  bash -c '[ $0 -eq 0 ] && [ $1 -lt 30 ]' $status "$waited"

# 4. A kill at each step of an update leaves a working launcher; the next installation succeeds.
for point in staged placed starting switched linked; do
  run_installer 1.2.0 "VARKHOLD_INSTALLER_TEST_KILL_AT=$point" "VARKHOLD_INSTALLER_TEST_START_PROGRAM=$(start_program 1.2.0)"
  check "killed at '$point': a working launcher ($(current))" working_launcher
done
run_installer 1.2.0 "VARKHOLD_INSTALLER_TEST_START_PROGRAM=$(start_program 1.2.0)"
check "after the kills: 1.2.0 installs and becomes current" bash -c '[ $0 -eq 0 ] && [[ "$1" == 1.2.0* ]]' $? "$(current)"
check "after the kills: the fall-back is the version before 1.2.0" bash -c '[[ "$0" == 1.1.0* ]]' "$(tr -d '\r' <"$root/previous")"
check "a version that starts is no longer remembered as rolled back" [ ! -e "$player/rolled-back-launcher-version" ]
check "after the kills: only the current and the previous version are kept" \
  [ "$(find "$root/versions" -mindepth 1 -maxdepth 1 | wc -l)" -eq 2 ]

# 4b. A file held open as an antivirus does (read allowed, replacing refused): a hold of a few
# seconds is waited out; a hold that outlasts the installer's patience makes it fail, and say so,
# with the version before still current and working.
hold() { # hold FILE MILLISECONDS: in the background, returning once the file is held
  rm -f "$scratch/held"
  "$repo/scripts/wine-run" "$tree/bin/platform_probe.exe" --hold "Z:${1//\//\\}" "$2" >"$scratch/held" 2>/dev/null &
  holder=$!
  wait_until grep -q held "$scratch/held"
}
hold "$root/current" 3000
run_installer 1.2.0 "VARKHOLD_INSTALLER_TEST_START_PROGRAM=$(start_program 1.2.0)"
check "a short hold on 'current' is waited out" bash -c '[ $0 -eq 0 ] && [ "$1" = "$2" ]' $? "$(current)" "$(ls -t "$root/versions" | head -1)"
wait "$holder"
before=$(current)
hold "$root/current" 40000
run_installer 1.2.0 "VARKHOLD_INSTALLER_TEST_START_PROGRAM=$(start_program 1.2.0)"
check "a hold that lasts: the installer fails" [ $last_status -ne 0 ]
check "a hold that lasts: the version before stays current and works" bash -c '[ "$0" = "$1" ]' "$before" "$(current)"
check "a hold that lasts: a working launcher" working_launcher
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null

# 5. One installation at a time: a second one waits for the first (which waits 4 seconds for a
# start that never comes, then rolls back).
run_installer 1.2.0 "VARKHOLD_INSTALLER_TEST_START_PROGRAM=$(start_program hangs)" VARKHOLD_INSTALLER_START_SECONDS=4 &
first=$!
sleep 1.5
started=$(date +%s)
run_installer 1.2.0 "VARKHOLD_INSTALLER_TEST_START_PROGRAM=$(start_program 1.2.0)"
second=$?
waited=$(($(date +%s) - started))
wait "$first"
check "a second installation waits for the first, then succeeds (waited ${waited}s)" \
  bash -c '[ "$0" -eq 0 ] && [ "$1" -ge 3 ]' "$second" "$waited"
check "after two installations at once: a working launcher" working_launcher

# 6. Uninstalling keeps the player's data; /REMOVEPLAYERDATA removes it too.
mkdir -p "$player"
echo '{"launcher-language":"de"}' >"$player/launcher-settings.json"
timeout 120 "$repo/scripts/wine-run" "$root/uninstall.exe" /S >"$scratch/out" 2>&1
check "uninstall: program, Start-menu entry and Apps entry gone" wait_until uninstalled
check "uninstall: the player's settings stay" [ -f "$player/launcher-settings.json" ]
run_installer 1.2.0
timeout 120 "$repo/scripts/wine-run" "$root/uninstall.exe" /S /REMOVEPLAYERDATA >"$scratch/out" 2>&1
check "uninstall /REMOVEPLAYERDATA: the player's data goes too" wait_until test ! -e "$player"

# 7. Signing: a throw-away CA and code-signing certificate; the installer, the program and the
# uninstaller it writes carry signatures osslsigncode verifies against that CA; a changed byte
# breaks the signature.
keys="$scratch/keys"
mkdir -p "$keys"
(
  cd "$keys" &&
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Throw-away test CA" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" &&
    openssl req -newkey rsa:2048 -nodes -keyout sign.key -out sign.csr -subj "/CN=Throw-away test signer" &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >ext.cnf &&
    openssl x509 -req -in sign.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out sign.pem -days 2 -extfile ext.cnf
) >/dev/null 2>&1 || { echo "could not make the test certificates" >&2; exit 1; }
verified() { osslsigncode verify -CAfile "$keys/ca.pem" -in "$1" >"$scratch/verify" 2>&1 && grep -q "Signature verification: ok" "$scratch/verify"; }
signed=$("$repo/packaging/make-nsis" --tree "$tree" --out "$scratch/signed" --test-hooks --sign-cert "$keys/sign.pem" --sign-key "$keys/sign.key")
check "signing: the installer's signature verifies" verified "$signed"
timeout 120 "$repo/scripts/wine-run" "$signed" /S /NOSTART >"$scratch/out" 2>&1
check "signing: the installed program's signature verifies" verified "$root/versions/$(current)/varkhold-launcher.exe"
check "signing: the uninstaller's signature verifies" verified "$root/uninstall.exe"
cp "$signed" "$scratch/changed.exe"
printf 'X' | dd of="$scratch/changed.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
if verified "$scratch/changed.exe"; then bad "signing: a changed installer still verifies"; else ok "signing: a changed installer fails verification"; fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
