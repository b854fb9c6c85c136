#!/usr/bin/env bash
# Configures and builds the application, the simulator, the tests and the benchmarks in ./build, with
# Debian's hardening flags (dpkg-buildflags: stack protector, _FORTIFY_SOURCE, relro, bind now), as a
# Debian package build has them; the package is made from this build.
set -euo pipefail
cd "$(dirname "$0")/.."
flags=()
if command -v dpkg-buildflags >/dev/null; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  flags=(-DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)"
         -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)"
         -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
         -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)")
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build build --parallel "$(nproc)"
