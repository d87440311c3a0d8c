#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libicu-dev libexpat1-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev
  libfmt-dev libtsl-ordered-map-dev libcpp-httplib-dev
  qt6-base-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
)
# Extra tools some developers want: EXTRA_PACKAGES="serdi hyperfine xvfb" scripts/setup.sh
# The fuzz preset (fuzz/) needs clang with libFuzzer: EXTRA_PACKAGES="clang-14 libclang-rt-14-dev"
if [ -n "${EXTRA_PACKAGES:-}" ]; then
  read -r -a extra <<<"$EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
