#!/bin/sh
# Installs what is missing, builds Tavrin and starts it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" build
"$root/tools/build.sh" "$root/build"
exec "$root/build/tavrin"
