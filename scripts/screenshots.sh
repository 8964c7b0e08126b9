#!/usr/bin/env bash
# Remakes the README's screenshots (docs/*.png) with the end-to-end harness: the real program in
# its own X server, a video opened through "Ouvrir", the About window through "A propos".
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
stillcut_install_missing "${STILLCUT_BUILD_PACKAGES[@]}" "${STILLCUT_TEST_PACKAGES[@]}"
cmake -S . -B build/test -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DSTILLCUT_TESTS=ON -DSTILLCUT_SANITIZE=ON -DSTILLCUT_FUZZ=ON -DSTILLCUT_BENCH=ON >/dev/null
cmake --build build/test --target Stillcut e2e_tests
mkdir -p docs
STILLCUT_SCREENSHOTS="$PWD/docs" QT_QPA_PLATFORM=offscreen build/test/tests/e2e/e2e_tests
rm -f docs/main-window-empty.png
ls -l docs/*.png
