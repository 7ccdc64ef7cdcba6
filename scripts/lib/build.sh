# Configure-and-build steps shared by the scripts; expects $root and common.sh.
jobs=$(nproc)
build="$root/build"
mkdir -p "$build"

run_logged() { # $1 log file, then the command; the log is shown only on failure
  local log=$1; shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    note "failed: $* (log: $log)"
    return 1
  fi
}

build_cross() { # $1 triple
  local dir="$build/$1"
  run_logged "$build/$1-configure.log" cmake -S "$root" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$1.cmake" \
    -DORBENTA_DEPS="$ORBENTA_DEPS" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/lib/wine-run"
  run_logged "$build/$1-build.log" cmake --build "$dir" -j "$jobs"
}

build_native() { # sanitizers and fuzz targets, clang
  local dir="$build/native"
  run_logged "$build/native-configure.log" env CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja \
    -DORBENTA_NATIVE=ON -DORBENTA_SANITIZE=ON -DORBENTA_FUZZ=ON -DORBENTA_DEPS="$ORBENTA_DEPS" \
    -DORBENTA_INSTRUMENTED="$ORBENTA_INSTRUMENTED"
  run_logged "$build/native-build.log" cmake --build "$dir" -j "$jobs"
}

# Builds the native fuzz targets (setting up the instrumented TinyXML first when it is
# missing) and runs $1 with each target's name; fails when any of those runs failed.
each_fuzz_target() { # $1 the command to run per target
  local target status=0
  [ -f "$ORBENTA_INSTRUMENTED/.tinyxml" ] || "$root/scripts/setup"
  build_native
  for target in "$build"/native/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    "$1" "$(basename "$target")" || status=1
  done
  return $status
}
