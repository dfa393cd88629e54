#!/usr/bin/env bash
# Rebuilds ui/public/fonts/ and ui/src/theme/fonts.css from the npm package of
# the static Noto Serif SC instances. The outputs are committed, so the normal
# build never runs this; run it after changing the font or the common set.
# Needs Debian's fonttools and python3-brotli; downloads only from npm.
#
# usage: build.sh [--subsets-only]
#   --subsets-only  rebuilds only the common slices and fonts.css from the
#                   committed full font, without downloading anything
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
FONTS=$ROOT/ui/public/fonts
CSS=$ROOT/ui/src/theme/fonts.css
if [ "${1:-}" = "--subsets-only" ]; then
  exec /usr/bin/python3 "$HERE/build_fonts.py" --subsets-only "$FONTS" "$CSS"
fi
PACKAGE=@expo-google-fonts/noto-serif-sc@0.4.3
INTEGRITY=sha512-fSmUpiSFtSeyHV45/2xUOy5SdfExklQwwMKN3cQjAZAujITHDmSbpMHCVdCMhRqMjQtu0ZRgc29u8A+CU3akfw==
CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/nuvel-fonts

mkdir -p "$CACHE"
TARBALL=$CACHE/expo-google-fonts-noto-serif-sc-0.4.3.tgz
if [ ! -f "$TARBALL" ]; then
  (cd "$CACHE" && npm pack "$PACKAGE" --silent >/dev/null)
fi
actual="sha512-$(openssl dgst -sha512 -binary "$TARBALL" | base64 -w0)"
if [ "$actual" != "$INTEGRITY" ]; then
  echo "font package does not match its pinned integrity" >&2
  rm -f "$TARBALL"
  exit 1
fi
SOURCE=$CACHE/noto-serif-sc-0.4.3
if [ ! -d "$SOURCE" ]; then
  mkdir -p "$SOURCE.tmp"
  tar xzf "$TARBALL" -C "$SOURCE.tmp" --strip-components=1
  mv "$SOURCE.tmp" "$SOURCE"
fi

# A fixed timestamp in the head table (the committed files') keeps rebuilds
# byte-identical.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1797394325} \
  /usr/bin/python3 "$HERE/build_fonts.py" "$SOURCE" "$FONTS" "$CSS"
