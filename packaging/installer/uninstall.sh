#!/usr/bin/env bash
# varkhold-launcher-uninstall: removes the launcher this user installed with its .run installer
# (every version, the commands in ~/.local/bin, the menu entry and the icons). The player's data
# (settings, downloads, installed seasons) stays unless --remove-player-data is given.
set -uo pipefail

self=$(readlink -f "$0")
share="$(dirname "$self")/../share/varkhold-launcher"
# shellcheck source=/dev/null
. "$share/identity.env"
. "$share/common.sh"

remove_player_data=no
for argument in "$@"; do
  case "$argument" in
    --remove-player-data) remove_player_data=yes ;;
    -h | --help)
      echo "Usage: $VK_PACKAGE-uninstall [--remove-player-data]"
      echo "Removes $VK_PRODUCT_NAME. Settings, downloads and installed seasons in"
      echo "$VK_PLAYER_DATA stay unless --remove-player-data is given."
      exit 0
      ;;
    *)
      echo "$VK_PACKAGE-uninstall: unknown option $argument" >&2
      exit 2
      ;;
  esac
done

# Not while an installation is under way: the installer holds this lock from start to end.
if [ -d "$VK_ROOT" ]; then
  exec 9>"$VK_LOCK"
  if ! flock -w 300 9; then
    echo "$VK_PACKAGE-uninstall: an installation of $VK_PRODUCT_NAME is still running; try again when it is done." >&2
    exit 1
  fi
fi

for name in "$VK_PACKAGE" "$VK_PACKAGE-uninstall"; do
  # Only the links the installer made; a program of the same name put there otherwise stays.
  link=$(readlink "$VK_BIN_HOME/$name" 2>/dev/null) || continue
  [ "$link" = "$VK_ROOT/current/bin/$name" ] && rm -f "$VK_BIN_HOME/$name"
done
rm -f "$VK_DATA_HOME/applications/$VK_PACKAGE.desktop"
for size in $VK_ICON_SIZES; do
  rm -f "$VK_DATA_HOME/icons/hicolor/${size}x${size}/apps/$VK_PACKAGE.png"
done
vk_refresh_desktop_caches
if [ "$remove_player_data" = yes ]; then
  rm -rf "$VK_PLAYER_DATA" "$VK_PLAYER_CACHE"
  vk_log "uninstalled, player data removed"
  echo "$VK_PRODUCT_NAME and its player data were removed."
else
  vk_log "uninstalled, player data kept in $VK_PLAYER_DATA"
  echo "$VK_PRODUCT_NAME was removed. Settings, downloads and seasons stay in $VK_PLAYER_DATA."
fi
rm -rf "$VK_ROOT"
