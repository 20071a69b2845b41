#!/usr/bin/env bash
# Builds Vorn, installs it into dist/Vorn/ and starts the reader.
set -euo pipefail
source "$(dirname "$0")/tools/setup.sh"

vorn_install_packages
vorn_build_dir run
vorn_build -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF
DIST="$VORN_ROOT/dist/Vorn"
cmake --install "$VORN_BUILD" --prefix "$DIST"
# Vorn, Mapdesk, Sitedesk and the wizard in the application menu, started from this tree.
"$DIST/bin/vorn-desktop-entries" || echo "The desktop entries could not be registered." >&2

if [ -x "$DIST/Vorn" ]; then
  exec "$DIST/Vorn"
fi
echo "Vorn is installed in $DIST:"
(cd "$DIST" && find . -mindepth 1 -maxdepth 2 | sort)
