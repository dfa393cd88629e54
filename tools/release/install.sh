#!/bin/sh
# The installer's own script, run by the self-extracting bundle from the folder it unpacked
# (the program, its icons and VERSION beside this file). Installs for the current user, no root:
#   <data>/nuvel-pet/nuvel-pet                    the program (one file: the pages are inside it)
#   <data>/nuvel-pet/installed-files              what this installer placed, for --uninstall
#   <data>/applications/nuvel-pet.desktop         the launcher entry
#   <data>/icons/hicolor/<size>/apps/nuvel-pet.png
# where <data> is $XDG_DATA_HOME (default ~/.local/share). The program keeps its profile (web
# storage) in <data>/nuvel-pet too, and the Misskey token in the desktop's keyring.
# Options, after the bundle's own ones and "--" (makeself's rule): --passive (no questions,
# progress on standard output; the update facility passes "-- --passive"), --quiet (nothing but
# errors; "--quiet -- --quiet" silences the unpacking too), --uninstall, --purge (with
# --uninstall: the profile and the keyring token go too).
# Started with --passive or --quiet, as the update facility starts it, it starts the installed
# program when done.
set -eu

mode=normal
action=install
purge=no
for argument in "$@"; do
  case "$argument" in
    --passive) mode=passive ;;
    --quiet) mode=quiet ;;
    --uninstall) action=uninstall ;;
    --purge) purge=yes ;;
    *) echo "nuvel-pet installer: unknown option $argument" >&2; exit 2 ;;
  esac
done
if [ "$purge" = yes ] && [ "$action" != uninstall ]; then
  echo "nuvel-pet installer: --purge goes with --uninstall" >&2
  exit 2
fi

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
# The program's keyring items: libsecret stores its schema, the program's identifier and
# ".Secret", as the attribute xdg:schema (src/framework/secrets/).
token_schema=net.orrindale.nuvelpet.Secret

say() { [ "$mode" = quiet ] || printf '%s\n' "$*"; }

# A program folder that is a symbolic link would carry the install, and the uninstall's
# removals, into whatever folder it names.
if [ -L "$home_dir" ]; then
  echo "nuvel-pet installer: $home_dir is a symbolic link; not following it" >&2
  exit 1
fi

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

# Puts one file in place by a rename in its own folder: readers see the old file or the new one,
# and a symbolic link at the target is replaced, never followed.
place() { # source target mode
  mkdir -p "$(dirname "$2")"
  tmp=$(mktemp "$(dirname "$2")/.nuvel-pet.XXXXXX")
  cat "$1" > "$tmp"
  chmod "$3" "$tmp"
  mv -f "$tmp" "$2"
  printf '%s\n' "$2" >> "$new_list"
}

tab=$(printf '\t')
cr=$(printf '\r')
nl='
'
# A path as one argument of an Exec line, by the one rule the program's auto-start entry follows
# too: in double quotes, with '"', '`', '$' and '\' escaped by a backslash and '%' doubled (the
# Exec rules), then written as a string value ('\' as '\\', line breaks and tabs as '\n', '\r',
# '\t').
desktop_exec_path() {
  rest=$1
  out='"'
  while [ -n "$rest" ]; do
    char=${rest%"${rest#?}"}
    rest=${rest#?}
    case "$char" in
      '"' | '`' | '$') out="$out\\\\$char" ;;
      '\') out="$out\\\\\\\\" ;;
      '%') out="$out%%" ;;
      "$nl") out="$out\\n" ;;
      "$tab") out="$out\\t" ;;
      "$cr") out="$out\\r" ;;
      *) out="$out$char" ;;
    esac
  done
  printf '%s"' "$out"
}

install() {
  version=$(cat "$here/VERSION")
  say "Installing Nuvel Pet $version into $home_dir"
  wait_for_exit
  mkdir -p "$home_dir"
  # The list is written afresh beside the old one and renamed over it at the end, so a file
  # planted under any fixed name is never written through.
  new_list=$(mktemp "$home_dir/.installed-files.XXXXXX")
  trap 'rm -f "$new_list"' EXIT
  place "$here/nuvel-pet" "$program" 755
  say "  program"
  for icon in "$here"/icons/*.png; do
    size=$(basename "$icon" .png)
    place "$icon" "$data/icons/hicolor/$size/apps/nuvel-pet.png" 644
  done
  say "  icons"
  exec_path=$(desktop_exec_path "$program")
  entry=$(mktemp)
  cat > "$entry" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Nuvel Pet
Comment=桌面宠物 Nuvel
Exec=$exec_path
Icon=nuvel-pet
Terminal=false
Categories=Amusement;
Actions=settings;toggle;quit;

[Desktop Action settings]
Name=主菜单
Exec=$exec_path --settings

[Desktop Action toggle]
Name=显示 / 隐藏桌宠
Exec=$exec_path --toggle

[Desktop Action quit]
Name=退出桌宠
Exec=$exec_path --quit
DESKTOP
  place "$entry" "$launcher" 644
  rm -f "$entry"
  say "  launcher entry"
  # The list last: until here an interrupted install leaves the old list, which names the same
  # paths (an update places the same files).
  mv -f "$new_list" "$list"
  command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$data/applications" 2>/dev/null || true
  say "Nuvel Pet $version is installed."
  if [ "$mode" != normal ]; then
    # Started by the update facility: the new version takes the old one's place on the desktop.
    setsid "$program" < /dev/null > /dev/null 2>&1 &
    say "Started Nuvel Pet $version."
  fi
}

# The folders a listed file may be removed from, resolved: the program folder, the launcher
# folder and the icon folders. Any other place a list names (through "..", a symbolic link or
# a path of its own) is left alone.
real_home=$(realpath -m -- "$home_dir")
real_applications=$(realpath -m -- "$data/applications")
real_icons=$(realpath -m -- "$data/icons/hicolor")

# The listed file as the path to remove, or nothing when it is not this installation's.
own_file() {
  name=${1##*/}
  case "$name" in '' | . | ..) return 0 ;; esac
  folder=$(realpath -e -- "$(dirname -- "$1")" 2>/dev/null) || return 0
  case "$folder" in
    "$real_home") ;;
    "$real_applications") [ "$name" = nuvel-pet.desktop ] || return 0 ;;
    "$real_icons"/*/apps)
      size=${folder#"$real_icons"/}
      size=${size%/apps}
      case "$size" in */*) return 0 ;; esac
      [ "$name" = nuvel-pet.png ] || return 0
      ;;
    *) return 0 ;;
  esac
  printf '%s/%s\n' "$folder" "$name"
}

remove_listed_files() {
  while IFS= read -r file; do
    target=$(own_file "$file")
    if [ -z "$target" ]; then
      say "  kept $file (not in this installation's folders)"
      continue
    fi
    rm -f -- "$target" 2>/dev/null || true
    say "  removed $file"
  done < "$list"
}

# The token in the keyring, through secret-tool where it is installed.
forget_token() {
  if ! command -v secret-tool >/dev/null 2>&1; then
    echo "nuvel-pet installer: secret-tool (package libsecret-tools) is not installed, so the" \
      "Misskey token stays in the keyring: delete the items \"Nuvel Pet: ...\" in the keyring" \
      "manager, or run: secret-tool clear xdg:schema $token_schema" >&2
    return 0
  fi
  if secret-tool clear xdg:schema "$token_schema" 2>/dev/null; then
    say "  removed the Misskey token from the keyring"
  else
    echo "nuvel-pet installer: the keyring did not answer; the Misskey token may still be in it" \
      "(secret-tool clear xdg:schema $token_schema)" >&2
  fi
}

uninstall() {
  if [ ! -f "$list" ] && { [ "$purge" = no ] || [ ! -d "$home_dir" ]; }; then
    echo "nuvel-pet installer: Nuvel Pet is not installed in $home_dir" >&2
    exit 1
  fi
  wait_for_exit
  [ -f "$list" ] && remove_listed_files
  # The program's own auto-start entry, when it names this installation.
  if [ -f "$autostart" ] && grep -qF "Exec=$(desktop_exec_path "$program")" "$autostart"; then
    rm -f "$autostart"
    say "  removed $autostart"
  fi
  rm -f "$list"
  # What an interrupted install left of its own temporary files.
  rm -f "$home_dir"/.installed-files.* "$home_dir"/.nuvel-pet.*
  if [ "$purge" = yes ]; then
    rm -rf -- "$home_dir"
    say "  removed the profile in $home_dir"
    forget_token
  fi
  rmdir "$home_dir" 2>/dev/null || true
  for dir in "$data"/icons/hicolor/*/apps; do
    rmdir "$dir" "$(dirname "$dir")" 2>/dev/null || true
  done
  rmdir "$data/icons/hicolor" "$data/icons" 2>/dev/null || true
  command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$data/applications" 2>/dev/null || true
  say "Nuvel Pet is uninstalled."
  if [ "$purge" = no ] && [ -d "$home_dir" ]; then
    say "Kept the profile (settings and page data) in $home_dir and the Misskey token in the" \
      "keyring; --uninstall --purge removes them too."
  elif [ "$purge" = no ]; then
    say "Kept the Misskey token in the keyring; --uninstall --purge removes it too."
  fi
}

"$action"
