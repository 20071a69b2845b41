#!/usr/bin/env bash
# Runs one fuzz target for real: tools/fuzz.sh TARGET SECONDS [libFuzzer options...]
#
# Builds the target with clang, libFuzzer and the sanitizers in build/fuzz (installing clang
# when it is missing), then fuzzes it for SECONDS seconds, starting from its seed corpus in
# fuzz/corpus/TARGET. New inputs the run finds go to build/fuzz/corpus/TARGET, a crash to
# build/fuzz/crashes/TARGET/; keep a crash's input in fuzz/corpus/TARGET once it is fixed, so
# that the replay test of ./test.sh checks it from then on.
# Targets: profilefile page connectionstring associationfile rowsetreader selector
set -euo pipefail
source "$(dirname "$0")/setup.sh"

if [ $# -lt 2 ]; then
  echo "usage: tools/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
if [ ! -d "$VORN_ROOT/fuzz/corpus/$target" ]; then
  echo "no fuzz target \"$target\" (no fuzz/corpus/$target)" >&2
  exit 2
fi

VORN_PACKAGES+=(clang libclang-rt-14-dev)
vorn_install_packages
vorn_build_dir fuzz
cmake -S "$VORN_ROOT" -B "$VORN_BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORN_FUZZ=ON -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF
cmake --build "$VORN_BUILD" --target "fuzz_$target"

corpus="$VORN_BUILD/corpus/$target"
crashes="$VORN_BUILD/crashes/$target"
mkdir -p "$corpus" "$crashes"
# Qt looks for a display only when asked; the readers fuzzed here never ask.
export QT_QPA_PLATFORM=offscreen
exec "$VORN_BUILD/fuzz/fuzz_$target" -max_total_time="$seconds" -artifact_prefix="$crashes/" \
  -print_final_stats=1 "$@" "$corpus" "$VORN_ROOT/fuzz/corpus/$target"
