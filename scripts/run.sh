#!/usr/bin/env bash
# Sets up what is missing, builds, and starts the Fennow editor with any files given.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
if [ -x build/default/bin/Fennow ]; then
  exec build/default/bin/Fennow "$@"
fi
echo "Built the libraries; the editor is not part of this build yet."
