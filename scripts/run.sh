#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" build -DORVANA_TESTS=OFF -DORVANA_BENCH=OFF
exec "$root/build/bin/orvana" "$@"
