#!/usr/bin/env bash
# Compares two sets of screenshots from `bench_desktop_cost --screenshots <folder>` pixel by pixel.
#   bench/compare_shots.sh <before folder> <after folder>
# A pixel differs when a channel moved by more than FUZZ (default 6 %, antialiasing and filtering
# noise); a pair passes when the differing pixels are at most LIMIT (default 1 %) of the pixels
# the character covers in the "before" shot. Exits 1 when any pair fails.
set -euo pipefail
before=$1
after=$2
fuzz=${FUZZ:-6%}
limit=${LIMIT:-1}
desktop='rgb(40,120,90)'
status=0
for shot in "$before"/size-*.png; do
  name=$(basename "$shot")
  # Pixels not of the desktop colour: the character and what the window draws around her.
  covered=$(convert "$shot" -fuzz 2% -fill black -opaque "$desktop" -fill white +opaque black \
    -colorspace gray -format '%[fx:round(mean*w*h)]' info:)
  differing=$(compare -metric AE -fuzz "$fuzz" "$shot" "$after/$name" null: 2>&1 || true)
  share=$(awk -v d="$differing" -v c="$covered" 'BEGIN { printf "%.3f", (c > 0 ? 100 * d / c : 100) }')
  verdict=same
  if awk -v s="$share" -v l="$limit" 'BEGIN { exit !(s > l) }'; then verdict=DIFFERENT; status=1; fi
  printf '%-12s covered %7d px, differing %6s px (%s %% > fuzz %s): %s\n' \
    "$name" "$covered" "$differing" "$share" "$fuzz" "$verdict"
done
exit $status
