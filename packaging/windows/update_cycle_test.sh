#!/usr/bin/env bash
# The launcher's own update on Windows, under Wine, with the real artefacts: the local backend
# publishes the 1.1.0 installer (signed with the release key the Windows build trusts) on the
# Windows release channel; the installed 1.0.8 checks, downloads and installs it through its real
# commands; the installer waits for the launcher that handed over, replaces 1.0.8 and starts
# 1.1.0; the installed program then reports 1.1.0; uninstalling keeps the player's data.
#
#   update_cycle_test.sh <Windows build tree>
#
# The window cannot start under Wine (no WebView2 runtime), so the installed launcher's commands
# are driven through varkhold-bridge.exe, the same core without a window, which the tests'
# 1.0.8 installer puts beside the program: it runs from the installed folder with the installed
# configuration and version. The installer's start of the new version is played by a batch file
# (make-nsis --test-hooks) that runs the new program's --version and writes what it prints as the
# start mark, so a mark proves that the new program was started and ran.
set -uo pipefail
tree=$(cd "${1:?which Windows build tree}" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
# The installer hands over in passive mode, which shows its progress: it needs an X server.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" "$@"
fi
# shellcheck source=../../scripts/wine-test-prefix.sh
. "$repo/scripts/wine-test-prefix.sh"
export VARKHOLD_NOTICE_TO_STDERR=1

user=$(id -un)
local_data="$WINEPREFIX/drive_c/users/$user/AppData/Local"
root="$local_data/Programs/Varkhold Launcher"
player="$local_data/com.varkhold.launcher"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.varkhold.launcher'
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$tree/CMakeCache.txt"; }
current() { tr -d '\r' 2>/dev/null <"$root/current"; }
registry_value() { "$repo/scripts/wine-run" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }

# Where the cycle stood, for a run that cannot be repeated at will.
stage="making the installers"
passed=0 failed=0
report() {
  echo "  the cycle stood at: $stage" >&2
  echo "  installed: current '$(current)', previous '$(tr -d '\r' 2>/dev/null <"$root/previous")', versions: $(ls -A "$root/versions" 2>/dev/null | tr '\n' ' ')" >&2
  [ -s "$scratch/bridge.out" ] && sed 's/^/  bridge said: /' "$scratch/bridge.out" | cut -c1-300 | tail -8 >&2
  [ -s "$scratch/bridge.err" ] && sed 's/^/  bridge stderr: /' "$scratch/bridge.err" | tail -5 >&2
  [ -s "$scratch/stack.log" ] && grep -E '\[(releases|storage)\]' "$scratch/stack.log" | sed 's/^/  backend: /' | tail -8 >&2
}
ok() { echo "ok: $1"; passed=$((passed + 1)); }
bad() { echo "FAILED: $1" >&2; failed=$((failed + 1)); report; }
check() { # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then ok "$name"; else bad "$name"; fi
}
give_up() { bad "$1"; echo "$passed passed, $failed failed"; exit 1; }
wait_until() { # wait_until SECONDS COMMAND...
  local tries=$(($1 * 5))
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

old_version=$(cache_value VARKHOLD_VERSION)
new_version=$(cache_value VARKHOLD_NEXT_VERSION)
for program in varkhold-launcher.exe varkhold-launcher-next.exe varkhold-bridge.exe; do
  [ -f "$tree/bin/$program" ] || give_up "no $program in $tree/bin (build the tree first)"
done
keys="$repo/var/devstack/keys"
[ -f "$keys/minisign.key" ] || give_up "no release-signing key in $keys (scripts/bootstrap makes it before the tree is configured)"

# 1. The installers: this tree's version with the bridge beside the program, and the next version.
installers="$scratch/installers"
old_installer=$("$repo/packaging/make-nsis" --tree "$tree" --out "$installers/old" --test-hooks \
  --bridge "$tree/bin/varkhold-bridge.exe") || give_up "could not make the $old_version installer"
new_installer=$("$repo/packaging/make-nsis" --tree "$tree" --out "$installers/new" --test-hooks \
  --launcher "$tree/bin/varkhold-launcher-next.exe" --version "$new_version") ||
  give_up "could not make the $new_version installer"

# 2. The local backend publishing it, signed with the key the tree compiled in (RSA certificates:
# Wine's TLS refuses EC ones).
stage="starting the local backend"
state="$scratch/stack"
mkdir -p "$state/keys"
cp "$keys/minisign.pub" "$keys/minisign.key" "$state/keys/"
node "$repo/packaging/windows/update_cycle_stack.mjs" "$state" "$new_installer" "$scratch/ready" >"$scratch/stack.log" 2>&1 &
stack_pid=$!
trap 'kill "$stack_pid" 2>/dev/null; wait "$stack_pid" 2>/dev/null; rm -rf "$scratch"; "$repo/scripts/wine-prefix" remove "$own_prefix"' EXIT
wait_until 120 test -s "$scratch/ready" || { cat "$scratch/stack.log" >&2; give_up "the local backend did not start"; }
read -r releases_port storage_port ca_file <"$scratch/ready"

# 3. 1.0.8 installed silently, with a player's settings already there.
stage="installing $old_version"
mkdir -p "$player"
echo '{"launcher-language":"de"}' >"$player/launcher-settings.json"
timeout 120 "$repo/scripts/wine-run" "$old_installer" /S >"$scratch/installer.out" 2>&1
if [ "$(current)" = "$old_version" ] && [ -f "$root/versions/$old_version/varkhold-bridge.exe" ]; then
  ok "$old_version installed, the bridge beside the program"
else
  give_up "$old_version installed, the bridge beside the program"
fi

# The prefix has no WebView2 runtime: the passive installation the launcher hands over to must
# not stop to ask where to get it (the new version's start is played by the start program below).

# 4. The installed launcher's commands, one request at a time, through the installed bridge.
stage="starting the installed $old_version bridge"
started_file="$scratch/started"
start_program="$scratch/start.bat"
printf '@echo off\r\n"%%~1\\varkhold-launcher.exe" --version > "%%VARKHOLD_START_MARK%%"\r\ncopy /y "%%VARKHOLD_START_MARK%%" "%s" >nul\r\n' \
  "$(windows_path "$started_file")" >"$start_program"
mkfifo "$scratch/to-bridge" "$scratch/from-bridge"
(
  cd "$root/versions/$old_version" &&
    VARKHOLD_DEV_CONNECT_TO="releases.varkhold.localhost:443:127.0.0.1:$releases_port,storage.varkhold.localhost:443:127.0.0.1:$storage_port" \
      VARKHOLD_DEV_CA_FILE="$(windows_path "$ca_file")" \
      VARKHOLD_INSTALLER_TEST_START_PROGRAM="\"$(windows_path "$start_program")\"" \
      exec "$repo/scripts/wine-run" "$root/versions/$old_version/varkhold-bridge.exe" \
      <"$scratch/to-bridge" >"$scratch/from-bridge" 2>"$scratch/bridge.err"
) &
bridge_pid=$!
exec {bridge_in}>"$scratch/to-bridge" {bridge_out}<"$scratch/from-bridge"
: >"$scratch/bridge.out"
answer="" request_id=0
ask() { # ask COMMAND SECONDS: sends the request, sets `answer` to the answer's line (events are kept)
  request_id=$((request_id + 1))
  answer=""
  stage="$1 (request $request_id)"
  printf '{"id":%d,"cmd":"%s"}\n' "$request_id" "$1" >&"$bridge_in" || return 1
  local line deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)) && IFS= read -r -t $((deadline - SECONDS)) line <&"$bridge_out"; do
    echo "$line" >>"$scratch/bridge.out"
    if [[ "$line" == "{\"id\":$request_id,"* ]]; then
      answer=$line
      return 0
    fi
  done
  return 1
}

ask launcher_update_info 120
check "the installed launcher reports $old_version, its updater configured" \
  bash -c '[[ "$0" == *"\"version\":\"$1\""* && "$0" == *"\"configured\":true"* ]]' "$answer" "$old_version"
ask check_launcher_update 60
check "check: the Windows channel offers $new_version" \
  bash -c '[[ "$0" == "{\"id\":2,\"ok\":{\"available\":true,\"version\":\"$1\",\"notes\":"* ]]' "$answer" "$new_version"
ask download_launcher_update 300
check "download: the installer arrives and its signature verifies" [ "$answer" = '{"id":3,"ok":null}' ]
check "download: the progress ends at 100 percent" \
  grep -q '"event":"launcher-update-progress".*"percent":100' "$scratch/bridge.out"
if ((failed > 0)); then echo "$passed passed, $failed failed"; exit 1; fi

# 5. The hand-over: the launcher ends at once without answering, the installer waits for it,
# replaces 1.0.8, starts 1.1.0 (which writes its start mark) and only then makes it current.
printf '{"id":4,"cmd":"install_launcher_update"}\n' >&"$bridge_in"
stage="install_launcher_update: the launcher handing over"
exec {bridge_in}>&-
wait "$bridge_pid" 2>/dev/null
bridge_status=$?
cat <&"$bridge_out" >>"$scratch/bridge.out" 2>/dev/null
exec {bridge_out}<&-
check "install: the launcher ended (exit $bridge_status) without an answer" \
  bash -c '[ "$0" -eq 0 ] && ! grep -q "\"id\":4" "$1"' "$bridge_status" "$scratch/bridge.out"
stage="the installer replacing $old_version"
wait_until 180 bash -c '[ "$(tr -d "\r" 2>/dev/null <"$0/current")" = "$1" ]' "$root" "$new_version"
timeout 120 /usr/lib/wine/wineserver -w 2>/dev/null
check "install: $new_version is current, $old_version kept as the fall-back" \
  [ "$(current)|$(tr -d '\r' 2>/dev/null <"$root/previous")" = "$new_version|$old_version" ]
check "install: the installer started the new program, which wrote its start mark" \
  grep -q "^Varkhold Launcher $new_version" "$started_file"
check "install: the Apps entry says $new_version" [ "$(registry_value DisplayVersion)" = "$new_version" ]

stage="running the installed $new_version"
timeout 120 "$repo/scripts/wine-run" "$root/versions/$(current)/varkhold-launcher.exe" --version >"$scratch/version" 2>&1
check "the installed program reports $new_version" grep -q "^Varkhold Launcher $new_version" "$scratch/version"
check "the player's settings are untouched, and nothing is remembered as rolled back" \
  bash -c '[ "$(cat "$0/launcher-settings.json")" = "{\"launcher-language\":\"de\"}" ] && [ ! -e "$0/rolled-back-launcher-version" ]' "$player"

# 6. Uninstalling keeps the player's data.
stage="uninstalling"
timeout 120 "$repo/scripts/wine-run" "$root/uninstall.exe" /S >"$scratch/installer.out" 2>&1
check "uninstall: the program is gone" wait_until 60 test ! -e "$root/versions"
check "uninstall: the Apps entry is gone" [ -z "$(registry_value DisplayName)" ]
check "uninstall: the player's data stays" [ -f "$player/launcher-settings.json" ]

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
