# Wine session of a test run: Xvfb, a fresh prefix booted once whose default desktop is a
# virtual one, one persistent wineserver. Sourced by scripts/test; wine_start exports what
# the emulator wrapper (scripts/lib/wine-run) needs, wine_stop ends everything that
# wine_start began. scripts/run and scripts/bench-monitor make their session in two steps,
# the display first (an Xvfb of their own, or the user's), then wine_session_start.
# Wine's helper processes inherit stdout and stderr, so every start goes to a log file.

WINE_BIN=/usr/lib/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINESERVER=$WINE_BIN/wineserver
# Only the session's own prefix is ever touched (and its wineserver ended by wine_stop),
# never one the caller names, even when the session fails before it has made its own.
unset WINEPREFIX

wine_start() { # $1 folder for the prefix and the logs, made afresh
  local dir=$1
  rm -rf "$dir" && mkdir -p "$dir"
  xvfb_start "$dir" && wine_session_start "$dir"
}

# A new prefix whose default desktop is a virtual one of the screen's size: it has a
# taskbar with a notification area, which the notification icon needs. The first process
# makes the desktop, so the values are in the user's registry before any process starts;
# the prefix's boot adds the rest.
virtual_desktop_prefix() { # $1 the prefix's folder, not booted yet
  mkdir -p "$1"
  wine_fonts "$1"
  cat >"$1/user.reg" <<'EOF'
WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Software\\Wine\\Explorer]
"Desktop"="Default"

[Software\\Wine\\Explorer\\Desktops]
"Default"="1024x768"
EOF
}

# Debian's Wine looks for its own fonts (Marlett for the caption buttons, MS Sans Serif,
# Tahoma) only in the prefix's Fonts folder, not in /usr/share/wine/fonts where fonts-wine
# puts them; without them the caption buttons show letters. Put before the first process.
wine_fonts() { # $1 the prefix's folder
  mkdir -p "$1/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/* "$1/drive_c/windows/Fonts/"
}

xvfb_start() { # $1 folder for its log; exports DISPLAY
  local dir=$1
  local fd_file="$dir/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fd_file" >"$dir/xvfb.log" 2>&1 &
  ORBENTA_XVFB_PID=$!
  poll 100 test -s "$fd_file" || { note "Xvfb did not start"; return 1; }
  export DISPLAY=":$(head -n 1 "$fd_file")"
}

# Runs a Wine command to its end, at most $1 seconds, its output in the session's log.
wine_run() { # $1 seconds, then the command
  local seconds=$1
  shift
  timeout "$seconds" "$WINE_BIN/wine64" "$@" >>"$ORBENTA_WINE_LOG" 2>&1 </dev/null
}

# A fresh session in $1 on the display in $DISPLAY, in a prefix whose default desktop is a
# virtual one.
wine_session_start() { # $1 folder for the prefix and the logs
  local dir=$1
  export WINEPREFIX="$dir/prefix"
  virtual_desktop_prefix "$WINEPREFIX"
  export ORBENTA_WINE_LOG="$dir/wine.log"

  "$WINESERVER" -p >>"$ORBENTA_WINE_LOG" 2>&1 </dev/null
  # Wine ends its system processes (services, explorer) with the last user process and
  # starts them again with the next one, whose output pipe they would inherit. One idle
  # user process for the whole run keeps them alive, started here with their output in the
  # log: a command prompt that reads a FIFO this shell holds open, so it waits until
  # wine_stop closes it, and nothing outside Wine is left running.
  # The first process of the session boots the prefix (one wineboot, one services.exe);
  # an explicit "wineboot --init" after it would start a second Service Control Manager
  # beside the first, and the two mix up the services they start. So the keeper boots it,
  # and a command that does nothing waits for the boot to end.
  local fifo="$dir/keeper"
  mkfifo "$fifo"
  "$WINE_BIN/wine64" cmd <"$fifo" >>"$ORBENTA_WINE_LOG" 2>&1 &
  exec {ORBENTA_WINE_KEEPER_FD}>"$fifo"
  wine_run 300 cmd /c exit || { note "the prefix did not boot, see $ORBENTA_WINE_LOG"; return 1; }
  # A crash must fail its test at once: Wine's automatic debugger would hold the test's
  # output open behind a crash dialog until the time-out, or let a crash after the last
  # test pass. Without a debugger command the crashing process ends with the exception code.
  wine_run 60 reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /t REG_SZ /d "" /f || { note "could not turn Wine's debugger off, see $ORBENTA_WINE_LOG"; return 1; }
}

wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && timeout 30 "$WINESERVER" -k >/dev/null 2>&1 </dev/null || true
  [ -n "${ORBENTA_WINE_KEEPER_FD:-}" ] && exec {ORBENTA_WINE_KEEPER_FD}>&- || true
  [ -n "${ORBENTA_XVFB_PID:-}" ] && kill "$ORBENTA_XVFB_PID" 2>/dev/null || true
}
