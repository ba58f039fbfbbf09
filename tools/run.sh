#!/usr/bin/env bash
# Installs the packages, builds the application and starts it.
# A site's build settings come from the environment (see README.md, "Build settings"); each one
# that is set is passed to CMake, the others keep their built-in values. BASE_URL is required for
# a configured application; SITE_ORIGIN (and CORP_ID, unless the site company is 88888888) for a
# backend that checks the site identity.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/install-deps.sh"
build="${BUILD_DIR:-$here/build-release}"
settings=(BASE_URL SITE_ORIGIN CORP_ID RELEASE_CHANNEL STORE_PRODUCT_ID PRODUCT_NAME_ZH PRODUCT_NAME_ZH_HANT
          FUTURES_REST_BASE_URL FUTURES_STREAM_BASE_URL SPOT_REST_BASE_URL BYBIT_BASE_URL OKX_BASE_URL)
defines=()
for name in "${settings[@]}"; do
  if [ -n "${!name+x}" ]; then defines+=("-D$name=${!name}"); fi
done
if [ -z "${BASE_URL:-}" ]; then
  echo "run.sh: BASE_URL is not set; the application will say it is not configured for a server." >&2
fi
if [ -n "${BASE_URL:-}" ] && [ -z "${SITE_ORIGIN:-}" ]; then
  echo "run.sh: SITE_ORIGIN is not set; a backend that checks the site identity refuses the site information." >&2
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_TESTS=OFF \
  -DQUORVANE_BUILD_BENCHMARKS=OFF "${defines[@]}"
cmake --build "$build" --parallel "$(nproc)" --target quorvane_app app bundle_assets
exec "$build/bundle/quorvane_app" "$@"
