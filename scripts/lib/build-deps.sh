#!/usr/bin/env bash
# Cross-builds Crypto++ and TinyXML from Debian's source packages (with Debian's
# patches applied by apt-get source) for each Windows target, into $ORBENTA_DEPS:
#   $ORBENTA_DEPS/<triple>/include/{cryptopp,tinyxml}/  and  <triple>/lib/lib{cryptopp,tinyxml}.a
# and TinyXML natively into $ORBENTA_DEPS/native and, instrumented, $ORBENTA_INSTRUMENTED.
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

build_tinyxml() { # $1 output folder, $2 compiler, $3 archiver, then the compiler's flags
  local out=$1 cxx=$2 ar=$3 stamp="$1/.tinyxml"
  shift 3
  [ -f "$stamp" ] && return 0
  local src build f
  src=$(fetch_source tinyxml tinyxml)
  # A build folder of its own, outside build/: a setup running beside this one removes
  # build/ when it ends.
  build=$(mktemp -d "$ORBENTA_DEPS/tinyxml-build.XXXXXX")
  note "building TinyXML into $out"
  for f in tinyxml tinyxmlparser tinyxmlerror tinystr; do
    "$cxx" "$@" -DTIXML_USE_STL -c "$src/$f.cpp" -o "$build/$f.o"
  done
  "$ar" rcs "$build/libtinyxml.a" "$build"/*.o
  mkdir -p "$out/include/tinyxml" "$out/lib"
  cp "$src/tinyxml.h" "$src/tinystr.h" "$out/include/tinyxml/"
  mv -f "$build/libtinyxml.a" "$out/lib/libtinyxml.a"
  rm -rf "$build"
  touch "$stamp"
}

for t in "${ORBENTA_TRIPLES[@]}"; do
  build_cryptopp "$t"
  build_tinyxml "$ORBENTA_DEPS/$t" "$t-g++-posix" "$t-ar" -O2 -g
done
# The native build of the platform-free code: plain for the benchmarks, and instrumented
# as the sanitizer and fuzz builds are, so that a read past TinyXML's buffer is caught and
# the fuzzer's coverage reaches into the parser.
build_tinyxml "$ORBENTA_DEPS/native" clang++ ar -O2 -g
build_tinyxml "$ORBENTA_INSTRUMENTED" clang++ ar -O2 -g -fno-omit-frame-pointer \
  -fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link
rm -rf "$ORBENTA_DEPS/build"
