#!/usr/bin/env bash
# The per-user installer of the Varkhold Launcher. makeself unpacks the installer's payload into a
# temporary folder and runs this script there; the launcher's own update hands over to it as
#   <installer> -- --install-mode passive
# (makeself takes the options before "--", the options after it are this script's).
#
# Nothing here needs root. The program goes side by side with earlier versions:
#   $XDG_DATA_HOME/varkhold-launcher/versions/<version>/   the program files of each version
#                                  (a version installed again goes to versions/<version>~<n>/)
#   $XDG_DATA_HOME/varkhold-launcher/current  -> versions/<version>    switched with one rename
#   $XDG_DATA_HOME/varkhold-launcher/previous -> versions/<version>    the fall-back
# An update becomes "current" only once it has started (its page loaded); until then the version
# that ran before stays current, so a kill at any moment leaves a launcher that works.
#   ~/.local/bin/varkhold-launcher, ~/.local/bin/varkhold-launcher-uninstall
#   $XDG_DATA_HOME/applications/varkhold-launcher.desktop, $XDG_DATA_HOME/icons/hicolor/*/apps/
# The player's data (settings, downloads, installed seasons) lives in the launcher's application
# data folder, $XDG_DATA_HOME/<identifier>, which this script never touches, except for one small
# file naming a version it had to roll back (the launcher's automatic updates skip that version).
#
# Test hook: VARKHOLD_INSTALLER_TEST_KILL_AT=<point> makes the installer kill itself (SIGKILL) when
# it reaches that point: staged, placed, starting, switched or linked (see kill_point below).
set -uo pipefail
trap '' PIPE # the progress window may close early; its pipe must not end the installation

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=/dev/null
. "$here/share/varkhold-launcher/identity.env"
. "$here/share/varkhold-launcher/common.sh"

usage() {
  cat <<EOF
Installs $VK_PRODUCT_NAME $VK_VERSION for this user (no administrator rights needed).

  sh $(basename "${ARCHIVE:-varkhold-launcher-$VK_VERSION-linux-x86_64.run}") [-- OPTIONS]

Options (after "--"):
  --install-mode MODE   passive (default): a small progress window, no questions;
                        quiet: no window. Any other mode counts as passive.
  --no-start            do not start the launcher when the installation is done
  --uninstall [--remove-player-data]
                        remove the launcher (keeps settings, downloads and seasons
                        unless --remove-player-data is given)
EOF
}

mode=passive
start=yes
action=install
uninstall_args=()
while (($#)); do
  case "$1" in
    --install-mode)
      mode=${2:-passive}
      shift $(($# > 1 ? 2 : 1))
      continue
      ;;
    --install-mode=*) mode=${1#--install-mode=} ;;
    --no-start) start=no ;;
    --uninstall) action=uninstall ;;
    --remove-player-data) uninstall_args+=("$1") ;;
    -h | --help)
      usage
      exit 0
      ;;
    *) echo "varkhold-launcher installer: ignoring unknown option $1" >&2 ;;
  esac
  shift
done
case "$mode" in
  quiet | passive) ;;
  *) mode=passive ;;
esac
# Without a display the new launcher could not open its window, fail its start check and be
# rolled back: install it without starting it.
headless=no
if [ "$start" = yes ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  start=no
  headless=yes
fi

if [ "$action" = uninstall ]; then
  exec "$here/bin/varkhold-launcher-uninstall" "${uninstall_args[@]}"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/varkhold-launcher-install-XXXXXX") || exit 1
cleanup() { rm -rf "$work"; }
trap cleanup EXIT

# The progress window: a small program of the payload fed one line per step. Without a display
# (or in quiet mode) the steps are only written to standard error and the log.
exec 3>/dev/null
if [ "$mode" = passive ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec 3> >(exec "$here/bin/varkhold-installer-window" "$VK_PRODUCT_NAME $VK_VERSION" >/dev/null 2>&1)
fi
step() { # step PERCENT TEXT
  printf 'progress %s %s\n' "$1" "$2" >&3 2>/dev/null
  vk_log "$2"
}
notice() { # notice TEXT: something the player must read, shown until the window is closed
  printf 'notice %s\n' "$1" >&3 2>/dev/null
  vk_log "$1"
  echo "$1" >&2
}
fail() {
  notice "$1"
  exit 1
}

kill_point() { # the test hook: dies here, as a kill or a power cut at this point would end it
  [ "${VARKHOLD_INSTALLER_TEST_KILL_AT:-}" = "$1" ] && kill -KILL $$
  return 0
}

# The launcher that handed over ends right after starting us; its files are not replaced (the
# new version goes beside it), but the new one must not start while the old window is open. The
# launcher names its start time too, so a process that later reuses its number is not waited for.
if [ -n "${VARKHOLD_HANDOVER_PID:-}" ] && [[ "$VARKHOLD_HANDOVER_PID" =~ ^[0-9]+$ ]]; then
  handover_start=${VARKHOLD_HANDOVER_START:-}
  [[ "$handover_start" =~ ^[0-9]+$ ]] || handover_start=$(vk_process_start "$VARKHOLD_HANDOVER_PID")
  step 5 "Waiting for $VK_PRODUCT_NAME to close…"
  for _ in $(seq 1 300); do
    vk_same_process "$VARKHOLD_HANDOVER_PID" "$handover_start" || break
    sleep 0.1
  done
  if vk_same_process "$VARKHOLD_HANDOVER_PID" "$handover_start"; then
    vk_log "$VK_PRODUCT_NAME (process $VARKHOLD_HANDOVER_PID) did not close within 30 seconds; installing beside it."
  fi
fi
unset VARKHOLD_HANDOVER_PID VARKHOLD_HANDOVER_START

mkdir -p "$VK_ROOT/versions" || fail "Could not create $VK_ROOT."
# One installation at a time (a second installer started meanwhile waits its turn).
exec 9>"$VK_LOCK"
flock -w 300 9 || fail "Another installation of $VK_PRODUCT_NAME is still running."
vk_clear_leftovers
previous_folder=$(vk_current_folder)
[ -n "$previous_folder" ] && [ ! -d "$VK_ROOT/versions/$previous_folder" ] && previous_folder=""
previous=$(vk_version_of "$previous_folder")

step 20 "Copying $VK_PRODUCT_NAME $VK_VERSION…"
staging="$VK_ROOT/versions/.$VK_VERSION.installing-$$"
rm -rf "$staging"
mkdir -p "$staging" || fail "Could not create $staging."
if ! cp -R "$here/bin" "$here/share" "$staging/"; then
  rm -rf "$staging"
  fail "Could not copy the program files into $VK_ROOT."
fi
kill_point staged
# A version installed again goes into a folder of its own: the copy in use stays whole until the
# new one has replaced it as "current" in one rename.
folder=$VK_VERSION
copy=1
while [ -e "$VK_ROOT/versions/$folder" ]; do
  copy=$((copy + 1))
  folder="$VK_VERSION~$copy"
done
target="$VK_ROOT/versions/$folder"
mv -T "$staging" "$target" || { rm -rf "$staging"; fail "Could not move the program files into $target."; }
# On disk before anything points at it: after a power cut "current" must not name empty files.
vk_flush "$target"
kill_point placed

make_current() { # the new copy becomes current, the one before it the fall-back; then the menu
  step 60 "Adding $VK_PRODUCT_NAME to the menu…"
  # The fall-back first: a kill right after the switch must not leave the old version unnamed.
  if [ -n "$previous" ] && [ "$previous" != "$VK_VERSION" ]; then
    vk_set_link previous "versions/$previous_folder"
  fi
  vk_switch_to "$folder" || fail "Could not switch to $VK_VERSION."
  vk_flush "$VK_ROOT"
  kill_point switched
  vk_install_desktop_files "$target" || notice "The menu entry could not be written; start the launcher with $VK_BIN_HOME/varkhold-launcher."
  kill_point linked
}

# The first installation, or one the player asked not to start: nothing to check against.
if [ "$start" = no ] || [ -z "$previous_folder" ]; then
  make_current
  if [ "$start" = no ]; then
    vk_prune_versions
    if [ "$headless" = yes ]; then
      step 100 "$VK_PRODUCT_NAME $VK_VERSION is installed. No display was found, so it was not started."
      echo "$VK_PRODUCT_NAME $VK_VERSION is installed. No display was found, so it was not started." >&2
    else
      step 100 "$VK_PRODUCT_NAME $VK_VERSION is installed."
    fi
    exit 0
  fi
fi

# Start the new version and wait for its start mark: the launcher writes the named file once its
# page has loaded. A launcher that ends first, or stays silent too long, counts as not started.
step 80 "Starting $VK_PRODUCT_NAME $VK_VERSION…"
mark="$work/started"
vk_start_launcher "$target" "$mark"
kill_point starting
limit=${VARKHOLD_INSTALLER_START_SECONDS:-60}
[[ "$limit" =~ ^[0-9]+$ ]] && ((limit > 0 && limit <= 600)) || limit=60
started=""
for _ in $(seq 1 $((limit * 10))); do
  if [ -s "$mark" ]; then
    started=$(head -n1 "$mark")
    break
  fi
  vk_same_process "$launcher_pid" "$launcher_start" || break
  sleep 0.1
done

if [ -n "$started" ]; then
  [ "$(vk_current_folder)" = "$folder" ] || make_current
  # Only now, with the new version proven, may older ones go.
  vk_prune_versions
  if [ "$(cat "$VK_ROLLED_BACK" 2>/dev/null)" = "$VK_VERSION" ]; then rm -f "$VK_ROLLED_BACK"; fi
  step 100 "$VK_PRODUCT_NAME $started started."
  exit 0
fi

vk_stop_launcher
if [ "$(vk_current_folder)" = "$folder" ]; then
  # The first installation: there is no other version to go back to.
  fail "$VK_PRODUCT_NAME $VK_VERSION did not start."
fi
# The version that ran before is still current: the one that failed goes away so the next update
# installs it afresh, and automatic updates remember not to pick it again.
rm -rf "$target"
if [ "$previous" != "$VK_VERSION" ]; then
  mkdir -p "$VK_PLAYER_DATA" && printf '%s\n' "$VK_VERSION" | vk_write_file "$VK_ROLLED_BACK"
fi
vk_start_launcher "$VK_ROOT/versions/$previous_folder" ""
notice "$VK_PRODUCT_NAME $VK_VERSION did not start, so version $previous is back in use."
exit 1
