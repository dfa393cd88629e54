#!/bin/sh
# The installer's own script, run by the self-extracting bundle from the folder it unpacked
# (the program, its icons and VERSION beside this file). Installs for the current user, no root:
#   <data>/nuvel-pet/nuvel-pet                    the program (one file: the pages are inside it)
#   <data>/nuvel-pet/installed-files              what this installer placed, for --uninstall
#   <data>/applications/nuvel-pet.desktop         the launcher entry
#   <data>/icons/hicolor/<size>/apps/nuvel-pet.png
# where <data> is $XDG_DATA_HOME (default ~/.local/share).
# Options, after the bundle's own ones and "--" (makeself's rule): --passive (no questions,
# progress on standard output; the update facility passes "-- --passive"), --quiet (nothing but
# errors; "--quiet -- --quiet" silences the unpacking too), --uninstall.
# Started with --passive or --quiet, as the update facility starts it, it starts the installed
# program when done.
set -eu

mode=normal
action=install
for argument in "$@"; do
  case "$argument" in
    --passive) mode=passive ;;
    --quiet) mode=quiet ;;
    --uninstall) action=uninstall ;;
    *) echo "nuvel-pet installer: unknown option $argument" >&2; exit 2 ;;
  esac
done

here=$(cd "$(dirname "$0")" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
case "$data" in /*) ;; *) echo "nuvel-pet installer: XDG_DATA_HOME must be an absolute path" >&2; exit 2 ;; esac
config=${XDG_CONFIG_HOME:-$HOME/.config}
home_dir=$data/nuvel-pet
program=$home_dir/nuvel-pet
list=$home_dir/installed-files
launcher=$data/applications/nuvel-pet.desktop
autostart=$config/autostart/NuvelPet.desktop
wait_seconds=${NUVEL_INSTALLER_WAIT_SECONDS:-60}

say() { [ "$mode" = quiet ] || printf '%s\n' "$*"; }

# Processes of this user that run the installed program (the very file they were started from).
running_pids() {
  [ -e "$program" ] || return 0
  for exe in /proc/[0-9]*/exe; do
    [ -O "${exe%/exe}" ] && [ "$exe" -ef "$program" ] && echo "${exe#/proc/}"
  done
  return 0
}

# The update facility ends the old program right after starting this installer: wait for it.
wait_for_exit() {
  waited=0
  while [ -n "$(running_pids)" ]; do
    if [ "$waited" -ge "$wait_seconds" ]; then
      echo "nuvel-pet installer: Nuvel Pet is still running; quit it and install again" >&2
      exit 1
    fi
    [ "$waited" -eq 0 ] && say "Waiting for the running Nuvel Pet to exit..."
    sleep 1
    waited=$((waited + 1))
  done
}

# Puts one file in place by a rename in its own folder: readers see the old file or the new one.
place() { # source target mode
  mkdir -p "$(dirname "$2")"
  tmp=$(mktemp "$(dirname "$2")/.nuvel-pet.XXXXXX")
  cat "$1" > "$tmp"
  chmod "$3" "$tmp"
  mv -f "$tmp" "$2"
  echo "$2" >> "$list.new"
}

desktop_quote() { # one Exec argument in double quotes, with the desktop entry escapes
  printf '"%s"' "$(printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g')"
}

install() {
  version=$(cat "$here/VERSION")
  say "Installing Nuvel Pet $version into $home_dir"
  wait_for_exit
  mkdir -p "$home_dir"
  : > "$list.new"
  place "$here/nuvel-pet" "$program" 755
  say "  program"
  for icon in "$here"/icons/*.png; do
    size=$(basename "$icon" .png)
    place "$icon" "$data/icons/hicolor/$size/apps/nuvel-pet.png" 644
  done
  say "  icons"
  entry=$(mktemp)
  cat > "$entry" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Nuvel Pet
Comment=桌面宠物 Nuvel
Exec=$(desktop_quote "$program")
Icon=nuvel-pet
Terminal=false
Categories=Amusement;
DESKTOP
  place "$entry" "$launcher" 644
  rm -f "$entry"
  say "  launcher entry"
  # The list last: until here an interrupted install leaves the old list, which names the same
  # paths (an update places the same files).
  mv -f "$list.new" "$list"
  command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$data/applications" 2>/dev/null || true
  say "Nuvel Pet $version is installed."
  if [ "$mode" != normal ]; then
    # Started by the update facility: the new version takes the old one's place on the desktop.
    setsid "$program" < /dev/null > /dev/null 2>&1 &
    say "Started Nuvel Pet $version."
  fi
}

uninstall() {
  if [ ! -f "$list" ]; then
    echo "nuvel-pet installer: Nuvel Pet is not installed in $home_dir" >&2
    exit 1
  fi
  wait_for_exit
  while IFS= read -r file; do
    case "$file" in "$data"/*) rm -f "$file" ;; esac
    say "  removed $file"
  done < "$list"
  # The program's own auto-start entry, when it names this installation.
  if [ -f "$autostart" ] && grep -qF "$(desktop_quote "$program")" "$autostart"; then
    rm -f "$autostart"
    say "  removed $autostart"
  fi
  rm -f "$list" "$list.new"
  rmdir "$home_dir" 2>/dev/null || true
  for dir in "$data"/icons/hicolor/*/apps; do
    rmdir "$dir" "$(dirname "$dir")" 2>/dev/null || true
  done
  rmdir "$data/icons/hicolor" "$data/icons" 2>/dev/null || true
  command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$data/applications" 2>/dev/null || true
  say "Nuvel Pet is uninstalled."
}

"$action"
