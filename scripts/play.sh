#!/usr/bin/env bash
# play.sh [arguments...]: installs what is missing, builds the game and its data tree and starts
# it from the build folder (it reads data/ from its working directory, which the build writes
# there from assets/). Arguments go to the game: "--Mtb0" for the level editor, or a level file
# name.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" --play
bash "$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DWOOLRUN_TESTS=OFF
cd "$root/build-release"
exec "$root/build-release/woolrun" "$@"
