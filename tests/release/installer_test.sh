#!/usr/bin/env bash
# Packs two releases of a stand-in program (a copy of sleep, so a running one is found by the
# file it was started from) and installs, updates and uninstalls them in a private home.
set -euo pipefail
tools=$1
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

# The release: signed with the trusted comment the update facility checks, and its manifest.
check "the signature verifies and names version and target" \
  bash -c "minisign -V -p release.pub -m r2/nuvel-pet-0.3.0-$target.run -x r2/nuvel-pet-0.3.0-$target.run.minisig \
    | grep -qx 'Trusted comment: version:0.3.0 target:$target file:nuvel-pet-0.3.0-$target.run'"
check "the manifest names the version, notes, date, url and signature" \
  node -e "
    const m = JSON.parse(require('fs').readFileSync('r2/latest.json'));
    const e = m.platforms['$target'];
    const sig = require('fs').readFileSync('r2/nuvel-pet-0.3.0-$target.run.minisig').toString('base64');
    process.exit(m.version === '0.3.0' && m.notes === '- 新功能' && /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/.test(m.pub_date)
      && e.url === 'https://u.example/r/nuvel-pet-0.3.0-$target.run' && e.signature === sig ? 0 : 1);"
check "no release without a secret key" bash -c "! env -u NUVEL_RELEASE_SECRET_KEY '$tools/make-release.sh' --exe old --version 0.2.1 --out r3 --url-base https://u.example 2> /dev/null"

# A first install: program, launcher entry and icons, and the list of what it placed.
r1/nuvel-pet-0.2.0-$target.run --quiet -- --quiet > install.out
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
r2/nuvel-pet-0.3.0-$target.run -- --passive > update.out
check "the update waited for the running version to exit" bash -c "! kill -0 $running 2> /dev/null"
check "the passive update reports its progress" grep -q "Nuvel Pet 0.3.0 is installed." update.out
check "the new version is in place" cmp -s new "$program"

# A version that does not exit in time is left as it was.
cp old "$program"
"$program" 30 &
stuck=$!
sleep 0.3
check "an install that cannot replace a running version fails" \
  bash -c "! NUVEL_INSTALLER_WAIT_SECONDS=1 r2/nuvel-pet-0.3.0-$target.run -- --quiet 2> stuck.err"
check "and says why" grep -q "still running" stuck.err
check "and leaves the running version's file" cmp -s old "$program"
kill "$stuck"
wait "$stuck" 2> /dev/null || true

# Uninstall removes every file it placed, and the program's auto-start entry for this install.
mkdir -p "$XDG_CONFIG_HOME/autostart"
printf '[Desktop Entry]\nExec="%s"\n' "$program" > "$XDG_CONFIG_HOME/autostart/NuvelPet.desktop"
printf '[Desktop Entry]\nExec=other\n' > "$XDG_CONFIG_HOME/autostart/other.desktop"
touch "$data/applications/someone-else.desktop"
r2/nuvel-pet-0.3.0-$target.run --quiet -- --uninstall > /dev/null
check "nothing it placed is left" test "$(find "$data" -type f)" = "$data/applications/someone-else.desktop"
check "its folders are gone" test ! -e "$data/nuvel-pet" -a ! -e "$data/icons"
check "and the rest of the data folder stays" test -d "$data/applications"
check "the auto-start entry went with it, no other" \
  test ! -e "$XDG_CONFIG_HOME/autostart/NuvelPet.desktop" -a -e "$XDG_CONFIG_HOME/autostart/other.desktop"
check "a second uninstall says there is nothing" bash -c "! r2/nuvel-pet-0.3.0-$target.run --quiet -- --uninstall 2> /dev/null"

exit $((failures > 0))
