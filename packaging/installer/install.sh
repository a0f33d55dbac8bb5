#!/usr/bin/env bash
# The per-user installer of the Varkhold Launcher. makeself unpacks the installer's payload into a
# temporary folder and runs this script there; the launcher's own update hands over to it as
#   <installer> -- --install-mode passive
# (makeself takes the options before "--", the options after it are this script's).
#
# Nothing here needs root. The program goes side by side with earlier versions:
#   $XDG_DATA_HOME/varkhold-launcher/versions/<version>/   the program files of each version
#   $XDG_DATA_HOME/varkhold-launcher/current  -> versions/<version>    switched with one rename
#   $XDG_DATA_HOME/varkhold-launcher/previous -> versions/<version>    the fall-back
#   ~/.local/bin/varkhold-launcher, ~/.local/bin/varkhold-launcher-uninstall
#   $XDG_DATA_HOME/applications/varkhold-launcher.desktop, $XDG_DATA_HOME/icons/hicolor/*/apps/
# The player's data (settings, downloads, installed seasons) lives in the launcher's application
# data folder, $XDG_DATA_HOME/<identifier>, which this script never touches.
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

# The launcher that handed over ends right after starting us; its files are not replaced (the
# new version goes beside it), but the new one must not start while the old window is open.
if [ -n "${VARKHOLD_HANDOVER_PID:-}" ] && [[ "$VARKHOLD_HANDOVER_PID" =~ ^[0-9]+$ ]]; then
  step 5 "Waiting for $VK_PRODUCT_NAME to close…"
  for _ in $(seq 1 300); do
    vk_running "$VARKHOLD_HANDOVER_PID" || break
    sleep 0.1
  done
fi
unset VARKHOLD_HANDOVER_PID

mkdir -p "$VK_ROOT/versions" || fail "Could not create $VK_ROOT."
# One installation at a time (a second installer started meanwhile waits its turn).
exec 9>"$VK_ROOT/.installing.lock"
flock -w 300 9 || fail "Another installation of $VK_PRODUCT_NAME is still running."
target="$VK_ROOT/versions/$VK_VERSION"
previous=$(vk_current_version)

step 20 "Copying $VK_PRODUCT_NAME $VK_VERSION…"
staging="$VK_ROOT/versions/.$VK_VERSION.installing-$$"
rm -rf "$staging"
mkdir -p "$staging" || fail "Could not create $staging."
if ! cp -R "$here/bin" "$here/share" "$staging/"; then
  rm -rf "$staging"
  fail "Could not copy the program files into $VK_ROOT."
fi
# A version installed again replaces its own folder; no other version's folder is touched.
if [ -e "$target" ]; then
  mv -T "$target" "$VK_ROOT/versions/.$VK_VERSION.replaced-$$" || fail "Could not replace $target."
fi
mv -T "$staging" "$target" || fail "Could not move the program files into $target."
rm -rf "$VK_ROOT/versions/.$VK_VERSION.replaced-$$"

step 60 "Adding $VK_PRODUCT_NAME to the menu…"
vk_switch_to "$VK_VERSION" || fail "Could not switch to $VK_VERSION."
if [ -n "$previous" ] && [ "$previous" != "$VK_VERSION" ]; then
  vk_set_link previous "versions/$previous"
fi
vk_install_desktop_files "$target" || notice "The menu entry could not be written; start the launcher with $VK_BIN_HOME/varkhold-launcher."
vk_prune_versions

if [ "$start" = no ]; then
  step 100 "$VK_PRODUCT_NAME $VK_VERSION is installed."
  exit 0
fi

# Start the new version and wait for its start mark: the launcher writes the named file once its
# page has loaded. A launcher that ends first, or stays silent too long, counts as not started.
step 80 "Starting $VK_PRODUCT_NAME $VK_VERSION…"
mark="$work/started"
launcher_pid=$(vk_start_launcher "$target" "$mark")
limit=${VARKHOLD_INSTALLER_START_SECONDS:-60}
[[ "$limit" =~ ^[0-9]+$ ]] && ((limit > 0 && limit <= 600)) || limit=60
started=""
for _ in $(seq 1 $((limit * 10))); do
  if [ -s "$mark" ]; then
    started=$(head -n1 "$mark")
    break
  fi
  vk_running "$launcher_pid" || break
  sleep 0.1
done

if [ -n "$started" ]; then
  step 100 "$VK_PRODUCT_NAME $started started."
  exit 0
fi

kill "$launcher_pid" 2>/dev/null
if [ -z "$previous" ] || [ "$previous" = "$VK_VERSION" ] || [ ! -d "$VK_ROOT/versions/$previous" ]; then
  fail "$VK_PRODUCT_NAME $VK_VERSION did not start."
fi
# Back to the version that ran before: one rename again, and the one that failed goes away so the
# next update installs it afresh.
vk_switch_to "$previous" || fail "$VK_PRODUCT_NAME $VK_VERSION did not start, and switching back to $previous failed."
rm -f "$VK_ROOT/previous"
rm -rf "$target"
vk_install_desktop_files "$VK_ROOT/versions/$previous"
vk_start_launcher "$VK_ROOT/versions/$previous" "" >/dev/null
notice "$VK_PRODUCT_NAME $VK_VERSION did not start, so version $previous is back in use."
exit 1
