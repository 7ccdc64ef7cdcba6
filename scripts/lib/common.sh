# Shared settings of the project's scripts.
# The dependency cache lives outside the clone and is named by its recipe's revision,
# so a change of recipe builds a fresh cache next to the old one.
ORBENTA_DEPS_REV=1
ORBENTA_DEPS=${ORBENTA_DEPS:-/var/cache/orbenta-deps/rev$ORBENTA_DEPS_REV}
ORBENTA_TRIPLES=(x86_64-w64-mingw32 i686-w64-mingw32)
export ORBENTA_DEPS

note() { printf 'orbenta: %s\n' "$*" >&2; }
