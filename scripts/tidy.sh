#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the project's sources; needs ./build configured
# (compile_commands.json). About a minute and a half on 8 cores, so it is not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
RUN=$(command -v run-clang-tidy-16 || command -v run-clang-tidy)
TIDY=$(command -v clang-tidy-16 || command -v clang-tidy)
"$RUN" -clang-tidy-binary "$TIDY" -p build -j "${JOBS:-8}" -quiet \
  "^$(pwd)/(core|logger|analysis|tools|store|reports|settings|display|widgets|views|commands|cli|app|resources|tests|bench)/.*\.cpp$"
