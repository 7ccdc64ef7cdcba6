# Shared settings of the project's scripts.
# The dependency cache lives outside the clone and is named by its recipe's revision,
# so a change of recipe builds a fresh cache next to the old one.
ORBENTA_DEPS_REV=1
ORBENTA_DEPS=${ORBENTA_DEPS:-/var/cache/orbenta-deps/rev$ORBENTA_DEPS_REV}
# The instrumented native TinyXML of the sanitizer and fuzz builds has a revision of its
# own: a change to its recipe builds only this folder anew, not Crypto++.
ORBENTA_INSTRUMENTED_REV=1
ORBENTA_INSTRUMENTED=$ORBENTA_DEPS/native-instrumented-rev$ORBENTA_INSTRUMENTED_REV
ORBENTA_TRIPLES=(x86_64-w64-mingw32 i686-w64-mingw32)
export ORBENTA_DEPS ORBENTA_INSTRUMENTED

note() { printf 'orbenta: %s\n' "$*" >&2; }

# Polls until the command succeeds, at most $1 tenths of a second; false when it never did.
poll() { # $1 tenths of a second, then the command
  local tenths=$1 i
  shift
  for ((i = 0; i < tenths; i++)); do "$@" && return 0; sleep 0.1; done
  "$@"
}
