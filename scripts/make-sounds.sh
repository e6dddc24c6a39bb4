#!/usr/bin/env bash
# make-sounds.sh SFXMAKE OUT: the game's sounds and music, made from nothing but our own tools.
# SFXMAKE writes the effects into OUT/data/audio/soundfx/ and the music and test fixture as WAV
# intermediates into OUT/sound-intermediates/; lame (Debian lame 3.100) encodes the music at
# 128 kbit/s into OUT/data/audio/musicfx/ and the fixture into OUT/soundfixtures/sine440.mp3.
# The same sources give the same bytes: CI makes them twice and compares.
set -euo pipefail
sfxmake=$1
out=$2
command -v lame >/dev/null || { echo "make-sounds.sh: lame is missing (scripts/deps.sh installs it)" >&2; exit 1; }
intermediates="$out/sound-intermediates"
music="$out/data/audio/musicfx"
fixtures="$out/soundfixtures"
mkdir -p "$intermediates" "$music" "$fixtures"
"$sfxmake" "$out/data" "$intermediates" >/dev/null
# Two at a time: CI has two cores.
ls "$intermediates" | grep '^sound_.*\.wav$' | sed 's/\.wav$//' |
  xargs -P 2 -I{} lame --quiet --cbr -b 128 --resample 48 "$intermediates/{}.wav" "$music/{}.mp3"
lame --quiet --cbr -b 128 --resample 48 -m m "$intermediates/sine440.wav" "$fixtures/sine440.mp3"
