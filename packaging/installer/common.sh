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
# The identifier names folders that --remove-player-data deletes whole: an empty or path-like one
# would name a parent of every application's data.
case "$VK_IDENTIFIER" in
  "" | .* | */* | *[[:space:]]*)
    echo "$VK_PACKAGE: this build's identifier '$VK_IDENTIFIER' cannot name a folder; nothing was changed." >&2
    exit 1
    ;;
esac
VK_ROOT="$VK_DATA_HOME/$VK_PACKAGE"
# The player's data: the launcher's application data folder and its web view cache.
VK_PLAYER_DATA="$VK_DATA_HOME/$VK_IDENTIFIER"
VK_PLAYER_CACHE="$VK_CACHE_HOME/$VK_IDENTIFIER"
VK_LOG="$VK_STATE_HOME/$VK_PACKAGE/installer.log"
# The version whose start check failed and that was rolled back, written into the launcher's
# application data folder where the launcher reads it: its automatic updates skip that version.
VK_ROLLED_BACK="$VK_PLAYER_DATA/rolled-back-launcher-version"
VK_LOCK="$VK_ROOT/.installing.lock"
VK_ICON_SIZES="16 22 24 32 48 64 128 256 512"

vk_log() { # one line in the installer's log, kept across installations
  mkdir -p "$(dirname "$VK_LOG")" 2>/dev/null &&
    printf '%s %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$*" >>"$VK_LOG" 2>/dev/null
  return 0
}

vk_running() { # vk_running PID: the process exists and has not ended (a zombie has ended)
  [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

vk_process_start() { # vk_process_start PID: when the process started (clock ticks after boot)
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  # The program name in parentheses may hold spaces; the fields after it are plain numbers.
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  [ -n "${20:-}" ] && printf '%s' "${20}"
}

vk_same_process() { # vk_same_process PID START: PID still names the process that started at START
  [ -n "$2" ] && vk_running "$1" && [ "$(vk_process_start "$1")" = "$2" ]
}

vk_version_of() { # vk_version_of FOLDER_NAME: a copy installed again is versions/<version>~<n>
  printf '%s' "${1%%~*}"
}

vk_current_folder() { # the folder below versions/ that "current" names, or nothing
  local link
  link=$(readlink "$VK_ROOT/current" 2>/dev/null) || return 0
  basename "$link"
}

vk_previous_folder() { # the folder below versions/ that "previous" names, or nothing
  local link
  link=$(readlink "$VK_ROOT/previous" 2>/dev/null) || return 0
  basename "$link"
}

vk_set_link() { # vk_set_link NAME TARGET: replaces $VK_ROOT/NAME with one rename
  local name=$1 target=$2 temporary="$VK_ROOT/.$1.new-$$"
  rm -f "$temporary"
  ln -s "$target" "$temporary" && mv -T "$temporary" "$VK_ROOT/$name"
}

vk_switch_to() { # vk_switch_to FOLDER: makes versions/FOLDER the current one
  vk_set_link current "versions/$1"
}

vk_prune_versions() { # keeps only the current and the previous version
  local keep_current keep_previous folder name
  keep_current=$(vk_current_folder)
  keep_previous=$(vk_previous_folder)
  for folder in "$VK_ROOT"/versions/*; do
    [ -d "$folder" ] || continue
    name=$(basename "$folder")
    [ "$name" = "$keep_current" ] || [ "$name" = "$keep_previous" ] || rm -rf "$folder"
  done
}

vk_clear_leftovers() { # what an installation that was killed half-way left behind (under the lock)
  local entry
  # (".…replaced-*" folders come from installers that renamed the copy in use aside.)
  for entry in "$VK_ROOT"/versions/.*.installing-* "$VK_ROOT"/versions/.*.replaced-* \
    "$VK_ROOT"/.*.new-* "$VK_BIN_HOME/.$VK_PACKAGE".*new-* "$VK_BIN_HOME/.$VK_PACKAGE-uninstall".*new-* \
    "$VK_DATA_HOME/applications/$VK_PACKAGE.desktop.new-"* "$VK_DATA_HOME"/icons/hicolor/*/apps/"$VK_PACKAGE.png.new-"*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    rm -rf "$entry"
  done
  # A version copied in but never switched to (the start check was cut short) is not a fall-back.
  vk_prune_versions
}

vk_flush() { # vk_flush PATH…: what was written below each PATH reaches the disk
  sync -f "$@" 2>/dev/null || sync
}

vk_desktop_exec() { # the Exec value that starts the current version, quoted for a desktop entry
  local program="$VK_ROOT/current/bin/$VK_PACKAGE" value bs='\' tab=$'\t' newline=$'\n' cr=$'\r'
  value=$program
  # An argument with a reserved character goes in double quotes, with " ` $ and \ escaped by a
  # backslash; the replacements are quoted so that bash takes & and \ in them literally.
  case "$value" in
    *[[:space:]\"\'\\\>\<\~\|\&\;\$\*\?\#\(\)\`]*)
      value=${value//"$bs"/"$bs$bs"}
      value=${value//\"/"$bs\""}
      value=${value//\`/"$bs\`"}
      value=${value//\$/"$bs\$"}
      value="\"$value\""
      ;;
  esac
  # A literal percent sign is written twice, or it would be read as a field code.
  value=${value//%/%%}
  # The whole value is a desktop-entry string, which has escapes of its own.
  value=${value//"$bs"/"$bs$bs"}
  value=${value//"$tab"/"${bs}t"}
  value=${value//"$newline"/"${bs}n"}
  value=${value//"$cr"/"${bs}r"}
  printf '%s' "$value"
}

vk_fill_exec() { # vk_fill_exec VALUE: the template on standard input with @EXEC@ replaced, taken literally
  VK_EXEC_VALUE=$1 awk '{
    at = index($0, "@EXEC@")
    if (at > 0) $0 = substr($0, 1, at - 1) ENVIRON["VK_EXEC_VALUE"] substr($0, at + 6)
    print
  }'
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
  vk_fill_exec "$exec_value" <"$version_folder/share/$VK_PACKAGE/$VK_PACKAGE.desktop.in" |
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

vk_start_launcher() { # vk_start_launcher VERSION_FOLDER MARK: starts it in a session of its own
  # Sets launcher_pid and launcher_start: the launcher stays this shell's child, and its start time
  # tells it apart from a later process that reuses the number.
  local program="$1/bin/$VK_PACKAGE" mark=$2
  (
    cd "$HOME" || exit 1
    if [ -n "$mark" ]; then export VARKHOLD_START_MARK="$mark"; else unset VARKHOLD_START_MARK; fi
    # Without the progress window's pipe (3) and the installation lock (9): both end with the
    # installer. This subshell is no process group leader, so setsid runs the program in place.
    exec setsid "$program" </dev/null >/dev/null 2>&1 3>&- 9>&-
  ) &
  launcher_pid=$!
  launcher_start=$(vk_process_start "$launcher_pid")
}

vk_stop_launcher() { # ends the launcher vk_start_launcher started, if that process still runs
  vk_same_process "$launcher_pid" "$launcher_start" && kill "$launcher_pid" 2>/dev/null
  return 0
}
