#!/usr/bin/env bash
# Packs releases of stand-in programs (a copy of sleep, so a running one is found by the file it
# was started from; a script that writes down how it was started) and installs, updates and
# uninstalls them in a private home.
#   installer_test.sh <tools/release> <release_probe> <run_with_keyring.sh>
set -euo pipefail
tools=$1
probe=$2
with_keyring=$3
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
mkdir -p "$HOME"
failures=0
check() { # description, command...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

cd "$work"
minisign -G -W -p release.pub -s release.key > /dev/null
cp "$(command -v sleep)" old
cp old new
printf '\n# 0.3.0\n' >> new
"$tools/make-release.sh" --exe old --version 0.2.0 --out r1 --url-base https://u.example/r --secret-key release.key > /dev/null
NUVEL_RELEASE_SECRET_KEY=release.key "$tools/make-release.sh" --exe new --version 0.3.0 --out r2 \
  --url-base https://u.example/r --notes '- 新功能' > /dev/null
target=linux-$(uname -m)
data=$XDG_DATA_HOME
program=$data/nuvel-pet/nuvel-pet
run1=r1/nuvel-pet-0.2.0-$target.run
run2=r2/nuvel-pet-0.3.0-$target.run

# The release: signed with the trusted comment the update facility checks, and its manifest.
check "the signature verifies and names version and target" \
  bash -c "minisign -V -p release.pub -m $run2 -x $run2.minisig \
    | grep -qx 'Trusted comment: version:0.3.0 target:$target file:nuvel-pet-0.3.0-$target.run'"
check "the manifest names the version, notes, date, url and signature" \
  node -e "
    const m = JSON.parse(require('fs').readFileSync('r2/latest.json'));
    const e = m.platforms['$target'];
    const sig = require('fs').readFileSync('$run2.minisig').toString('base64');
    process.exit(m.version === '0.3.0' && m.notes === '- 新功能' && /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/.test(m.pub_date)
      && e.url === 'https://u.example/r/nuvel-pet-0.3.0-$target.run' && e.signature === sig ? 0 : 1);"
check "the release folder holds the three files and nothing else" \
  test "$(ls -A r2 | sort | tr '\n' ' ')" = "latest.json nuvel-pet-0.3.0-$target.run nuvel-pet-0.3.0-$target.run.minisig "
check "no release without a secret key" bash -c "! env -u NUVEL_RELEASE_SECRET_KEY '$tools/make-release.sh' --exe old --version 0.2.1 --out r3 --url-base https://u.example 2> /dev/null"

# A password-protected key, as plain `minisign -G` makes it: without a terminal it needs the
# password file, says so before packing anything, and a failed signing leaves no installer.
printf 'secret words\nsecret words\n' | minisign -G -p locked.pub -s locked.key > /dev/null 2>&1
printf 'secret words\n' > password
printf 'not the words\n' > wrong-password
release_locked() { # out folder, extra environment...
  local out=$1
  shift
  env "$@" "$tools/make-release.sh" --exe old --version 0.2.1 --out "$out" \
    --url-base https://u.example/r --secret-key locked.key < /dev/null
}
refused_at_once() {
  ! release_locked r4 2> locked.err && grep -q 'password-protected' locked.err && test ! -e r4
}
refused_by_check_key() {
  ! "$tools/make-release.sh" --check-key --secret-key locked.key < /dev/null 2> /dev/null
}
wrong_password_leaves_nothing() {
  ! release_locked r5 NUVEL_RELEASE_PASSWORD_FILE=wrong-password > /dev/null 2>&1 && test -z "$(ls -A r5)"
}
password_file_signs() {
  release_locked r6 NUVEL_RELEASE_PASSWORD_FILE=password > /dev/null 2>&1 &&
    minisign -V -q -p locked.pub -m "r6/nuvel-pet-0.2.1-$target.run"
}
check "a locked key without a terminal or password file is refused at once" refused_at_once
check "and so is it by --check-key, which ./dev release runs before the build" refused_by_check_key
check "a wrong password fails the signing and leaves nothing in the release folder" \
  wrong_password_leaves_nothing
check "the password file signs with a locked key" password_file_signs

# A first install: program, launcher entry and icons, and the list of what it placed.
"$run1" --quiet -- --quiet > install.out
check "a quiet install prints nothing" test ! -s install.out
check "the program is in place" cmp -s old "$program"
check "the launcher entry starts it" grep -qx "Exec=\"$program\"" "$data/applications/nuvel-pet.desktop"
check "icons in four sizes" test "$(ls "$data"/icons/hicolor/*/apps/nuvel-pet.png | wc -l)" = 4
check "every placed file is listed" bash -c "diff <(sort '$data/nuvel-pet/installed-files') \
  <(find '$data' -type f ! -name installed-files | sort)"

# An update while the old version runs: the installer waits for it to exit, then swaps.
"$program" 3 &
running=$!
sleep 0.3
"$run2" -- --passive > update.out
check "the update waited for the running version to exit" bash -c "! kill -0 $running 2> /dev/null"
check "the passive update reports its progress" grep -q "Nuvel Pet 0.3.0 is installed." update.out
check "the new version is in place" cmp -s new "$program"

# A version that does not exit in time is left as it was.
cp old "$program"
"$program" 30 &
stuck=$!
sleep 0.3
check "an install that cannot replace a running version fails" \
  bash -c "! NUVEL_INSTALLER_WAIT_SECONDS=1 $run2 -- --quiet 2> stuck.err"
check "and says why" grep -q "still running" stuck.err
check "and leaves the running version's file" cmp -s old "$program"
kill "$stuck"
wait "$stuck" 2> /dev/null || true

# The list of what was placed is written afresh: a planted name is replaced, never written through.
mkdir -p "$work/victims"
printf 'keep me\n' > "$work/victims/planted-list"
ln -s "$work/victims/planted-list" "$data/nuvel-pet/installed-files.new"
ln -sf "$work/victims/planted-list" "$data/nuvel-pet/installed-files"
"$run2" --quiet -- --quiet
check "a planted list link does not carry the new list into its target" \
  test "$(cat "$work/victims/planted-list")" = "keep me"
check "the list is a file of its own again" test ! -L "$data/nuvel-pet/installed-files"
rm -f "$data/nuvel-pet/installed-files.new"

# Uninstall removes only files in the installation's own folders, whatever the list says.
for victim in victim1 victim2 victim3 victim4 nuvel-pet.png; do printf 'x\n' > "$work/victims/$victim"; done
mkdir -p "$data/icons/hicolor/32x32"
ln -s "$work/victims" "$data/icons/hicolor/32x32/apps"
{
  printf '%s\n' "$data/../../victims/victim1" "$data/nuvel-pet/../../../victims/victim2" \
    "$work/victims/victim3" "$data/applications/../../../victims/victim4" \
    "$data/icons/hicolor/32x32/apps/nuvel-pet.png"
  cat "$data/nuvel-pet/installed-files"
} > list.planted
mv list.planted "$data/nuvel-pet/installed-files"

# The program's own auto-start entry, written as the program writes it, and its profile.
"$probe" autostart "$XDG_CONFIG_HOME" "$program"
printf '[Desktop Entry]\nExec=other\n' > "$XDG_CONFIG_HOME/autostart/other.desktop"
touch "$data/applications/someone-else.desktop"
mkdir -p "$data/nuvel-pet/localstorage"
printf 'prefs\n' > "$data/nuvel-pet/localstorage/nuvel.sqlite3"
"$run2" -- --uninstall > uninstall.out
check "no listed path outside the installation's folders is removed" \
  test "$(ls "$work/victims" | sort | tr '\n' ' ')" = "nuvel-pet.png planted-list victim1 victim2 victim3 victim4 "
check "nothing it placed is left" \
  test "$(find "$data" -type f | sort | tr '\n' ' ')" = "$data/applications/someone-else.desktop $data/nuvel-pet/localstorage/nuvel.sqlite3 "
check "and the rest of the data folder stays" test -d "$data/applications"
check "the auto-start entry went with it, no other" \
  test ! -e "$XDG_CONFIG_HOME/autostart/NuvelPet.desktop" -a -e "$XDG_CONFIG_HOME/autostart/other.desktop"
check "it says what it keeps and how to remove it" \
  grep -q "Kept the profile .* in $data/nuvel-pet and the Misskey token in the keyring; --uninstall --purge" uninstall.out
rm -r "$data/icons/hicolor/32x32"
"$run2" --quiet -- --uninstall --purge
check "--purge removes the profile as well" test ! -e "$data/nuvel-pet"
check "and the folders it placed are gone" test ! -e "$data/icons"
check "a second uninstall says there is nothing" bash -c "! $run2 --quiet -- --uninstall 2> /dev/null"

# A program folder that is a symbolic link is followed neither by an install nor an uninstall.
mkdir -p "$work/elsewhere"
printf 'x\n' > "$work/elsewhere/installed-files"
ln -s "$work/elsewhere" "$data/nuvel-pet"
check "an install refuses a linked program folder" bash -c "! $run2 --quiet -- --quiet 2> linked.err"
check "and says why" grep -q "symbolic link" linked.err
check "an uninstall refuses it too" bash -c "! $run2 --quiet -- --uninstall --purge 2> /dev/null"
check "and the folder it names is untouched" test "$(ls "$work/elsewhere")" = installed-files
rm "$data/nuvel-pet"

# A data folder whose path needs the escapes of an Exec line: the launcher entry and its actions
# start the program with the right arguments, and the uninstall finds the program's auto-start
# entry by the same rule. (No "%": GLib looks for the program before it undoes "%%", so no
# entry with one in its program path starts from GLib's launchers.)
odd_data="$work/odd/back\\slash \"quote\" \$dollar \`tick\`"
mkdir -p "$odd_data"
cat > recorder <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$0" "$@" > "$NUVEL_TEST_STARTED"
SCRIPT
chmod +x recorder
"$tools/make-release.sh" --exe recorder --version 0.4.0 --out r7 --url-base https://u.example/r --secret-key release.key > /dev/null
XDG_DATA_HOME=$odd_data r7/nuvel-pet-0.4.0-$target.run --quiet -- --quiet
odd_program=$odd_data/nuvel-pet/nuvel-pet
launcher=$odd_data/applications/nuvel-pet.desktop
started_with() { # expected lines, then the probe's launch arguments
  local expected=$1
  shift
  rm -f started
  NUVEL_TEST_STARTED=$work/started "$probe" launch "$@" || return 1
  for _ in $(seq 50); do [ -s started ] && break; sleep 0.1; done
  [ "$(cat started)" = "$expected" ]
}
check "the launcher entry starts the program at an odd path" started_with "$odd_program" "$launcher"
check "its action settings passes --settings" started_with "$odd_program"$'\n'--settings "$launcher" settings
check "its action toggle passes --toggle" started_with "$odd_program"$'\n'--toggle "$launcher" toggle
check "its action quit passes --quit" started_with "$odd_program"$'\n'--quit "$launcher" quit
check "the actions carry the tray's words" \
  test "$("$probe" actions "$launcher" | tr '\n' '|')" = "settings 主菜单|toggle 显示 / 隐藏桌宠|quit 退出桌宠|"
"$probe" autostart "$XDG_CONFIG_HOME" "$odd_program"
check "the program's auto-start entry starts it too" \
  started_with "$odd_program" "$XDG_CONFIG_HOME/autostart/NuvelPet.desktop"
XDG_DATA_HOME=$odd_data r7/nuvel-pet-0.4.0-$target.run --quiet -- --uninstall
check "an uninstall at an odd path removes the program's auto-start entry" \
  test ! -e "$XDG_CONFIG_HOME/autostart/NuvelPet.desktop"

# The Misskey token, stored as the program stores it in a private keyring: kept by a plain
# uninstall, removed by --purge.
keyring_part() {
  "$run1" --quiet -- --quiet
  "$probe" secret-set nuvel_msk_token token-1
  "$run1" --quiet -- --uninstall
  "$probe" secret-get nuvel_msk_token > /dev/null || { echo "FAILED: a plain uninstall keeps the token"; return 1; }
  "$run1" --quiet -- --quiet
  "$run1" -- --uninstall --purge > purge.out
  ! "$probe" secret-get nuvel_msk_token > /dev/null 2>&1 || { echo "FAILED: --purge removes the token"; return 1; }
  grep -q "removed the Misskey token" purge.out || { echo "FAILED: --purge says so"; return 1; }
}
set +e
"$with_keyring" env HOME="$HOME" XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
  run1="$run1" probe="$probe" bash -c "set -eu; cd '$work'; $(declare -f keyring_part); keyring_part"
status=$?
set -e
case $status in
  0) echo "ok: the keyring token is kept by an uninstall and removed by --purge" ;;
  77) echo "skipped: no keyring to keep a token in" ;;
  *) echo "FAILED: the keyring token and --purge"; failures=$((failures + 1)) ;;
esac

exit $((failures > 0))
