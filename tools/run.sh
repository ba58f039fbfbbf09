#!/usr/bin/env bash
# Installs the packages, builds the application and starts it.
# Set BASE_URL (the backend's HTTPS address) in the environment to build a configured application.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/install-deps.sh"
build="${BUILD_DIR:-$here/build-release}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF \
  -DQUORVANE_BUILD_BENCHMARKS=OFF -DBASE_URL="${BASE_URL:-}"
cmake --build "$build" --parallel "$(nproc)" --target quorvane_app app bundle_assets
exec "$build/bundle/quorvane_app" "$@"
