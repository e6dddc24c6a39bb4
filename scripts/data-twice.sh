#!/usr/bin/env bash
# data-twice.sh BUILD: makes the data tree a second time, into a temporary folder, with the very
# commands the build ran (ninja's own list for woolrun_data, the tools left where they are), and
# compares it byte for byte with BUILD/data: the same sources must give the same tree (the
# font and the sounds and music included).
set -euo pipefail
build=$(cd "${1:?usage: data-twice.sh BUILD}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Only the commands that write data: compiling and linking the tools is not repeated. Every path
# into the build folder moves to the temporary one but the tools and the working folder.
(cd "$build" && ninja -t commands woolrun_data woolrun_font woolrun_sounds) |
  grep -E '/data|make-sounds|particlemake|profilemake' | grep -vE 'ccache|CMakeFiles|/usr/bin/c\+\+' |
  perl -pe "s#\Q$build\E(?!/tools\b|/assets\b)#$tmp#g" > "$tmp/commands.sh"
mkdir -p "$tmp/data"
while IFS= read -r command; do
  (cd "$tmp" && bash -c "$command") > "$tmp/log.txt" 2>&1 || {
    cat "$tmp/log.txt" >&2
    echo "data-twice: failed: $command" >&2
    exit 1
  }
done < "$tmp/commands.sh"
# The shaders are copied as they are when the tree is configured: nothing makes them.
if ! diff -rq -x shaders "$build/data" "$tmp/data"; then
  echo "data-twice: the second tree differs" >&2
  exit 1
fi
# The MP3 test fixture is made beside the music, by the same encoder.
if ! cmp "$build/soundfixtures/sine440.mp3" "$tmp/soundfixtures/sine440.mp3"; then
  echo "data-twice: the second MP3 fixture differs" >&2
  exit 1
fi
echo "data-twice: $(find "$tmp/data" -type f | wc -l) files, the same bytes twice"
