# Source-package entries that follow the machine's own package sources: every enabled "deb"
# entry gets a "deb-src" twin with the same address, suites, components and options, so
# apt-get source works behind whatever mirror the machine is configured for.
# Expects common.sh.

# Prints the twins of the deb822 entries in the given .sources files.
deb822_twins() {
  awk '
    function flush() {
      if (binary && !source && enabled) { printf "%s%s", separator, stanza; separator = "\n" }
      stanza = ""; binary = 0; source = 0; enabled = 1
    }
    BEGIN { enabled = 1 }
    FNR == 1 { flush() }
    /^[[:space:]]*$/ { flush(); next }
    /^#/ { next }
    tolower($1) == "types:" {
      for (i = 2; i <= NF; i++) { if ($i == "deb") binary = 1; if ($i == "deb-src") source = 1 }
      stanza = stanza "Types: deb-src\n"
      next
    }
    tolower($1) == "enabled:" && tolower($2) == "no" { enabled = 0 }
    { stanza = stanza $0 "\n" }
    END { flush() }
  ' "$@"
}

# Prints the twins of the one-line entries in the given .list files, leaving out those the
# files already have.
one_line_twins() {
  awk '
    $1 == "deb-src" { $1 = $1; present[$0] = 1 }
    $1 == "deb" { $1 = "deb-src"; twins[++count] = $0 }
    END { for (i = 1; i <= count; i++) if (!(twins[i] in present)) print twins[i] }
  ' "$@"
}

# Writes the twins of the machine's sources into its folder of source lists, as
# <name>.sources and <name>.list, and reads the package lists again when they changed.
write_source_twins() { # $1 name of the twin files
  local name=$1 list parts base files=() deb822=() twins changed=0 kind f
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  base=${parts%/}/$name
  [ -f "$list" ] && files+=("$list")
  for f in "${parts%/}"/*.list; do [ -f "$f" ] && [ "$(basename "$f")" != "$name.list" ] && files+=("$f"); done
  for f in "${parts%/}"/*.sources; do [ -f "$f" ] && [ "$(basename "$f")" != "$name.sources" ] && deb822+=("$f"); done
  for kind in sources list; do
    twins=
    if [ $kind = sources ] && ((${#deb822[@]})); then
      twins=$(deb822_twins "${deb822[@]}")
    elif [ $kind = list ] && ((${#files[@]})); then
      twins=$(one_line_twins "${files[@]}")
    fi
    if [ -z "$twins" ]; then
      [ -f "$base.$kind" ] && rm -f "$base.$kind" && changed=1
    elif [ ! -f "$base.$kind" ] || [ "$(cat "$base.$kind")" != "$twins" ]; then
      printf '%s\n' "$twins" >"$base.$kind"
      changed=1
    fi
  done
  if ((changed)); then
    note "enabling source packages of the machine's package sources"
    apt-get update -qq
  fi
}
