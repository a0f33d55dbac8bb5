# Shared by the installer and the uninstall command (sourced, after identity.env).
# Folders follow the XDG base directories; a relative XDG value is ignored, as the XDG rules for
# those variables ask.

vk_xdg() { # vk_xdg VALUE FALLBACK: VALUE when it is an absolute path, else FALLBACK
  case "$1" in
    /*) printf '%s' "$1" ;;
    *) printf '%s' "$2" ;;
  esac
}

: "${HOME:?HOME is not set}"
VK_DATA_HOME=$(vk_xdg "${XDG_DATA_HOME:-}" "$HOME/.local/share")
VK_STATE_HOME=$(vk_xdg "${XDG_STATE_HOME:-}" "$HOME/.local/state")
VK_CACHE_HOME=$(vk_xdg "${XDG_CACHE_HOME:-}" "$HOME/.cache")
VK_BIN_HOME="$HOME/.local/bin"
VK_ROOT="$VK_DATA_HOME/$VK_PACKAGE"
# The player's data: the launcher's application data folder and its web view cache.
VK_PLAYER_DATA="$VK_DATA_HOME/$VK_IDENTIFIER"
VK_PLAYER_CACHE="$VK_CACHE_HOME/$VK_IDENTIFIER"
VK_LOG="$VK_STATE_HOME/$VK_PACKAGE/installer.log"
VK_ICON_SIZES="16 22 24 32 48 64 128 256 512"

vk_log() { # one line in the installer's log, kept across installations
  mkdir -p "$(dirname "$VK_LOG")" 2>/dev/null &&
    printf '%s %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$*" >>"$VK_LOG" 2>/dev/null
  return 0
}

vk_running() { # vk_running PID: the process exists and has not ended (a zombie has ended)
  [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

vk_current_version() { # the version "current" names, or nothing
  local link
  link=$(readlink "$VK_ROOT/current" 2>/dev/null) || return 0
  basename "$link"
}

vk_set_link() { # vk_set_link NAME TARGET: replaces $VK_ROOT/NAME with one rename
  local name=$1 target=$2 temporary="$VK_ROOT/.$1.new-$$"
  rm -f "$temporary"
  ln -s "$target" "$temporary" && mv -T "$temporary" "$VK_ROOT/$name"
}

vk_switch_to() { # vk_switch_to VERSION: makes VERSION the current one
  vk_set_link current "versions/$1"
}

vk_prune_versions() { # keeps only the current and the previous version
  local keep_current keep_previous folder name
  keep_current=$(vk_current_version)
  keep_previous=$(basename "$(readlink "$VK_ROOT/previous" 2>/dev/null)" 2>/dev/null)
  for folder in "$VK_ROOT"/versions/*; do
    [ -d "$folder" ] || continue
    name=$(basename "$folder")
    [ "$name" = "$keep_current" ] || [ "$name" = "$keep_previous" ] || rm -rf "$folder"
  done
}

vk_desktop_exec() { # the Exec value that starts the current version
  local program="$VK_ROOT/current/bin/$VK_PACKAGE"
  case "$program" in
    *[\"\`\$\\]* | *$'\n'*) printf '%s' "$VK_PACKAGE" ;; # cannot be quoted safely: rely on PATH
    *' '*) printf '"%s"' "$program" ;;
    *) printf '%s' "$program" ;;
  esac
}

vk_write_file() { # vk_write_file PATH: standard input to PATH, replaced in one rename
  local temporary="$1.new-$$"
  cat >"$temporary" && mv -f "$temporary" "$1"
}

vk_install_desktop_files() { # vk_install_desktop_files VERSION_FOLDER: commands, menu entry, icons
  local version_folder=$1 size exec_value
  mkdir -p "$VK_BIN_HOME" "$VK_DATA_HOME/applications" || return 1
  local name
  for name in "$VK_PACKAGE" "$VK_PACKAGE-uninstall"; do
    rm -f "$VK_BIN_HOME/.$name.new-$$"
    ln -s "$VK_ROOT/current/bin/$name" "$VK_BIN_HOME/.$name.new-$$" &&
      mv -T "$VK_BIN_HOME/.$name.new-$$" "$VK_BIN_HOME/$name" || return 1
  done
  exec_value=$(vk_desktop_exec)
  sed "s|@EXEC@|${exec_value//|/\\|}|" "$version_folder/share/$VK_PACKAGE/$VK_PACKAGE.desktop.in" |
    vk_write_file "$VK_DATA_HOME/applications/$VK_PACKAGE.desktop" || return 1
  for size in $VK_ICON_SIZES; do
    local icon="$version_folder/share/icons/hicolor/${size}x${size}/apps/$VK_PACKAGE.png"
    [ -f "$icon" ] || continue
    mkdir -p "$VK_DATA_HOME/icons/hicolor/${size}x${size}/apps" &&
      vk_write_file "$VK_DATA_HOME/icons/hicolor/${size}x${size}/apps/$VK_PACKAGE.png" <"$icon"
  done
  vk_refresh_desktop_caches
}

vk_refresh_desktop_caches() { # menus and icon themes pick changes up sooner with fresh caches
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$VK_DATA_HOME/applications" 2>/dev/null
  fi
  if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$VK_DATA_HOME/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q -t "$VK_DATA_HOME/icons/hicolor" 2>/dev/null
  fi
  return 0
}

vk_start_launcher() { # vk_start_launcher VERSION_FOLDER MARK: starts it detached, prints its pid
  local program="$1/bin/$VK_PACKAGE" mark=$2
  (
    cd "$HOME" || exit 1
    if [ -n "$mark" ]; then export VARKHOLD_START_MARK="$mark"; else unset VARKHOLD_START_MARK; fi
    # Without the progress window's pipe (3) and the installation lock (9): both end with the installer.
    setsid "$program" </dev/null >/dev/null 2>&1 3>&- 9>&- &
    echo $!
  )
}
