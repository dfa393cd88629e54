#!/usr/bin/env bash
# Packs a built nuvel-pet into the self-extracting Linux installer (makeself), signs it with
# minisign, and writes the release manifest that the update facility reads.
#   make-release.sh --exe <nuvel-pet> --version <X.Y.Z> --out <folder> --url-base <url>
#                   [--notes <text>] [--secret-key <file>] [--icon <png>]
# The secret key comes from --secret-key or NUVEL_RELEASE_SECRET_KEY; it is never kept in the
# repository. Writes into <folder>:
#   nuvel-pet-<version>-<target>.run          the installer
#   nuvel-pet-<version>-<target>.run.minisig  its signature, trusted comment
#                                             "version:<version> target:<target> file:<name>"
#   latest.json                               {version, notes, pub_date, platforms.<target>.{url, signature}}
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

exe="" version="" out="" url_base="" notes="" icon="$here/../../ui/public/icon.png"
secret_key=${NUVEL_RELEASE_SECRET_KEY:-}
while (($#)); do
  case "$1" in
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
for required in exe version out url_base secret_key; do
  if [ -z "${!required}" ]; then
    echo "make-release: --${required//_/-} is required (the secret key also as NUVEL_RELEASE_SECRET_KEY)" >&2
    exit 2
  fi
done
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?$ ]]; then
  echo "make-release: --version must be a semantic version, not $version" >&2
  exit 2
fi
[ -x "$exe" ] || { echo "make-release: $exe is not an executable" >&2; exit 2; }
[ -f "$secret_key" ] || { echo "make-release: no secret key at $secret_key" >&2; exit 2; }

target="linux-$(uname -m)"
name="nuvel-pet-$version-$target.run"
mkdir -p "$out"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cp "$exe" "$stage/nuvel-pet"
printf '%s\n' "$version" > "$stage/VERSION"
cp "$here/install.sh" "$stage/install.sh"
mkdir -p "$stage/icons"
for size in 48 64 128 256; do
  convert "$icon" -resize "${size}x${size}" "$stage/icons/${size}x${size}.png"
done

# --nox11: the update facility starts it without a terminal, and it must never open one.
makeself --quiet --nox11 --complevel 6 "$stage" "$out/$name" "Nuvel Pet $version" ./install.sh
minisign -S -s "$secret_key" -m "$out/$name" -x "$out/$name.minisig" \
  -t "version:$version target:$target file:$name" < /dev/null

node - "$out/latest.json" "$version" "$notes" "$target" "${url_base%/}/$name" "$out/$name.minisig" <<'NODE'
const fs = require('node:fs');
const [file, version, notes, target, url, signatureFile] = process.argv.slice(2);
const signature = fs.readFileSync(signatureFile).toString('base64');
const manifest = { version, notes, pub_date: new Date().toISOString().replace(/\.\d{3}Z$/, 'Z'), platforms: { [target]: { url, signature } } };
fs.writeFileSync(file, `${JSON.stringify(manifest, null, 2)}\n`);
NODE
echo "make-release: $out/$name, $out/$name.minisig and $out/latest.json"
