# Shared set-up of ./test.sh and ./run.sh: Debian packages, configure, build.
# Sourced, not run: it leaves VORN_ROOT set, and VORN_BUILD once vorn_build_dir has run.

VORN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

VORN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-mysql libqt6sql6-odbc
  qt6-webengine-dev qt6-multimedia-dev
  libgl-dev libglx-dev libvulkan-dev
  libgumbo-dev libxml2-dev libjpeg-dev libicu-dev
  libgtest-dev libgmock-dev googletest
  qt6-translations-l10n qt6-svg-dev
  postgresql libpq-dev sqlite3 libsqlite3-dev fonts-noto-cjk
  libcurl4-openssl-dev python3-pyftpdlib openssh-server qt6-image-formats-plugins
  desktop-file-utils
)

vorn_install_packages() {
  local missing=()
  local p
  for p in "${VORN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing Debian packages: ${missing[*]}" >&2
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# Each command keeps a build folder of its own (build/test, build/run), so the options one
# sets never leave the other running programs or tests of an earlier build.
vorn_build_dir() {
  VORN_BUILD="$VORN_ROOT/build/$1"
}

# Configures with every option given explicitly, then builds from the current sources.
vorn_build() {
  cmake -S "$VORN_ROOT" -B "$VORN_BUILD" -G Ninja "$@"
  cmake --build "$VORN_BUILD" --parallel "$(nproc)"
}
