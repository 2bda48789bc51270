#!/usr/bin/env bash
# Installs what is missing, builds both programs, and starts the desktop program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target orvana kelmo
exec "$root/build/bin/orvana" "$@"
