#!/usr/bin/env bash
# Packs a built nuvel-pet into the self-extracting Linux installer (makeself), signs it with
# minisign, and writes the release manifest that the update facility reads.
#   make-release.sh --exe <nuvel-pet> --version <X.Y.Z> --out <folder> --url-base <url>
#                   [--notes <text>] [--secret-key <file>] [--icon <png>]
#   make-release.sh --check-key [--secret-key <file>]   only checks that the key can sign
# The secret key comes from --secret-key or NUVEL_RELEASE_SECRET_KEY; it is never kept in the
# repository. A password-protected key (minisign -G without -W) takes its password from the
# terminal, or from the file NUVEL_RELEASE_PASSWORD_FILE names. Nothing lands in <folder> unless
# it is signed; it then holds:
#   nuvel-pet-<version>-<target>.run          the installer
#   nuvel-pet-<version>-<target>.run.minisig  its signature, trusted comment
#                                             "version:<version> target:<target> file:<name>"
#   latest.json                               {version, notes, pub_date, platforms.<target>.{url, signature}}
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

exe="" version="" out="" url_base="" notes="" icon="$here/../../ui/public/icon.png"
secret_key=${NUVEL_RELEASE_SECRET_KEY:-}
password_file=${NUVEL_RELEASE_PASSWORD_FILE:-}
check_only=no
while (($#)); do
  case "$1" in
    --check-key) check_only=yes; shift; continue ;;
    --exe) exe=$2 ;;
    --version) version=$2 ;;
    --out) out=$2 ;;
    --url-base) url_base=$2 ;;
    --notes) notes=$2 ;;
    --secret-key) secret_key=$2 ;;
    --icon) icon=$2 ;;
    *) echo "make-release: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
required=(secret_key)
[ "$check_only" = yes ] || required=(exe version out url_base secret_key)
for option in "${required[@]}"; do
  if [ -z "${!option}" ]; then
    echo "make-release: --${option//_/-} is required (the secret key also as NUVEL_RELEASE_SECRET_KEY)" >&2
    exit 2
  fi
done
[ -f "$secret_key" ] || { echo "make-release: no secret key at $secret_key" >&2; exit 2; }

# minisign reads a key's password from its standard input: the terminal, or the password file.
# Without either it would fail only at signing, so say so before anything is packed.
key_is_encrypted() { # the second line is the Base64 key, whose bytes 3 and 4 name the KDF ("Sc")
  [ "$(sed -n 2p "$secret_key" | base64 -d 2> /dev/null | head -c 4 | tail -c 2 | od -An -tx1 | tr -d ' \n')" = 5363 ]
}
password_input=/dev/null
if key_is_encrypted; then
  if [ -n "$password_file" ]; then
    [ -r "$password_file" ] || { echo "make-release: cannot read the password file $password_file" >&2; exit 2; }
    password_input=$password_file
  elif [ -t 0 ]; then
    password_input=/dev/stdin
  else
    echo "make-release: $secret_key is password-protected and there is no terminal to type the" \
      "password: run from a terminal, set NUVEL_RELEASE_PASSWORD_FILE to a file holding it, or" \
      "use a key made without one (minisign -G -W)" >&2
    exit 2
  fi
fi
[ "$check_only" = no ] || exit 0
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?$ ]]; then
  echo "make-release: --version must be a semantic version, not $version" >&2
  exit 2
fi
[ -x "$exe" ] || { echo "make-release: $exe is not an executable" >&2; exit 2; }

target="linux-$(uname -m)"
name="nuvel-pet-$version-$target.run"
mkdir -p "$out"
stage=$(mktemp -d)
# Packed and signed here, beside <folder> so that the last step is a rename on one file system.
signing=$(mktemp -d "$out/.make-release.XXXXXX")
trap 'rm -rf "$stage" "$signing"' EXIT

cp "$exe" "$stage/nuvel-pet"
printf '%s\n' "$version" > "$stage/VERSION"
cp "$here/install.sh" "$stage/install.sh"
mkdir -p "$stage/icons"
for size in 48 64 128 256; do
  convert "$icon" -resize "${size}x${size}" "$stage/icons/${size}x${size}.png"
done

# --nox11: the update facility starts it without a terminal, and it must never open one.
makeself --quiet --nox11 --complevel 6 "$stage" "$signing/$name" "Nuvel Pet $version" ./install.sh
if ! minisign -S -s "$secret_key" -m "$signing/$name" -x "$signing/$name.minisig" \
  -t "version:$version target:$target file:$name" < "$password_input"; then
  echo "make-release: signing failed; nothing was written to $out" >&2
  exit 1
fi

node - "$signing/latest.json" "$version" "$notes" "$target" "${url_base%/}/$name" "$signing/$name.minisig" <<'NODE'
const fs = require('node:fs');
const [file, version, notes, target, url, signatureFile] = process.argv.slice(2);
const signature = fs.readFileSync(signatureFile).toString('base64');
const manifest = { version, notes, pub_date: new Date().toISOString().replace(/\.\d{3}Z$/, 'Z'), platforms: { [target]: { url, signature } } };
fs.writeFileSync(file, `${JSON.stringify(manifest, null, 2)}\n`);
NODE
# The manifest last: it names the other two.
mv -f "$signing/$name.minisig" "$signing/$name" "$out/"
mv -f "$signing/latest.json" "$out/latest.json"
echo "make-release: $out/$name, $out/$name.minisig and $out/latest.json"
