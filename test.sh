#!/usr/bin/env bash
# Builds Vorn and runs every test. Installs what it needs on a fresh Debian 12 machine.
set -euo pipefail
source "$(dirname "$0")/tools/setup.sh"

vorn_install_packages
vorn_build_dir test
vorn_build -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=ON

# The transfer tests insert into a real PostgreSQL server on loopback.
source "$VORN_ROOT/tools/postgres.sh"
vorn_start_postgres
trap vorn_stop_postgres EXIT

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox"
cd "$VORN_BUILD"
ctest --output-on-failure --timeout 600 "$@"
