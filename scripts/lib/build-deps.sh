#!/usr/bin/env bash
# Cross-builds Crypto++ and TinyXML from Debian's source packages (with Debian's
# patches applied by apt-get source) for each Windows target, into $ORBENTA_DEPS:
#   $ORBENTA_DEPS/<triple>/include/{cryptopp,tinyxml}/  and  <triple>/lib/lib{cryptopp,tinyxml}.a
# A stamp per target and library makes a second run a no-op.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

jobs=$(nproc)
work="$ORBENTA_DEPS/src"

fetch_source() { # $1 source package name; prints the unpacked folder
  local pkg=$1 dir
  mkdir -p "$work"
  dir=$(find "$work" -maxdepth 1 -type d -name "${2}-*" | head -n 1)
  if [ -z "$dir" ]; then
    (cd "$work" && apt-get source -qq "$pkg" >/dev/null 2>&1) || { note "apt-get source $pkg failed"; exit 1; }
    dir=$(find "$work" -maxdepth 1 -type d -name "${2}-*" | head -n 1)
  fi
  printf '%s\n' "$dir"
}

build_cryptopp() { # $1 triple
  local triple=$1 out="$ORBENTA_DEPS/$1" stamp="$ORBENTA_DEPS/$1/.cryptopp"
  [ -f "$stamp" ] && return 0
  local src build
  src=$(fetch_source libcrypto++ libcrypto++)
  build="$ORBENTA_DEPS/build/cryptopp-$triple"
  note "building Crypto++ for $triple"
  rm -rf "$build" && mkdir -p "$build" && cp -r "$src"/. "$build"
  make -C "$build" -f GNUmakefile-cross -j"$jobs" static \
    CXX="$triple-g++-posix" AR="$triple-ar" RANLIB="$triple-ranlib" \
    CXXFLAGS="-DNDEBUG -O2" >"$build.log" 2>&1 || { note "Crypto++ build failed, see $build.log"; exit 1; }
  mkdir -p "$out/include/cryptopp" "$out/lib"
  cp "$build"/*.h "$out/include/cryptopp/"
  cp "$build/libcryptopp.a" "$out/lib/"
  rm -rf "$build" "$build.log"
  touch "$stamp"
}

build_tinyxml() { # $1 triple, or "native" for the Linux build of the platform-free code
  local triple=$1 out="$ORBENTA_DEPS/$1" stamp="$ORBENTA_DEPS/$1/.tinyxml"
  [ -f "$stamp" ] && return 0
  local src build f cxx="$1-g++-posix" ar="$1-ar"
  if [ "$triple" = native ]; then cxx=clang++ ar=ar; fi
  src=$(fetch_source tinyxml tinyxml)
  build="$ORBENTA_DEPS/build/tinyxml-$triple"
  note "building TinyXML for $triple"
  rm -rf "$build" && mkdir -p "$build"
  for f in tinyxml tinyxmlparser tinyxmlerror tinystr; do
    "$cxx" -O2 -g -DTIXML_USE_STL -c "$src/$f.cpp" -o "$build/$f.o"
  done
  mkdir -p "$out/include/tinyxml" "$out/lib"
  "$ar" rcs "$out/lib/libtinyxml.a" "$build"/*.o
  cp "$src/tinyxml.h" "$src/tinystr.h" "$out/include/tinyxml/"
  rm -rf "$build"
  touch "$stamp"
}

for t in "${ORBENTA_TRIPLES[@]}"; do
  build_cryptopp "$t"
  build_tinyxml "$t"
done
build_tinyxml native
rm -rf "$ORBENTA_DEPS/build"
