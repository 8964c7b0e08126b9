#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang, which also builds the libFuzzer targets) and runs the whole suite through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
stillcut_install_missing "${STILLCUT_BUILD_PACKAGES[@]}" "${STILLCUT_TEST_PACKAGES[@]}"
stillcut_ensure_locale fr_FR.UTF-8

export QT_QPA_PLATFORM=offscreen
# ccache, where the machine has it, makes rebuilds in other checkouts of the tree cheap.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/test -G Ninja "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DSTILLCUT_TESTS=ON -DSTILLCUT_SANITIZE=ON -DSTILLCUT_FUZZ=ON -DSTILLCUT_BENCH=ON >/dev/null
cmake --build build/test
cd build/test
ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"
