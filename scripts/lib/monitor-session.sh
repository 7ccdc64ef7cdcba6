# The monitor in a Wine session of its own beside the stand-ins for the server: the test
# service "halvex" and the admin-port stand-in (admin_server.exe). Sourced by scripts/run
# and scripts/bench-monitor after common.sh, wine.sh and build.sh; works on the x86_64
# build. Every wait is bounded; monitor_session_stop ends whatever was started.

session_build="$build/x86_64-w64-mingw32"
session_support="$session_build/tests/support"
ORBENTA_MONITOR="$session_build/monitor/OrbentaMonitor.exe"
server_key='HKLM\Software\Velloran\Orbenta3\Server'

# A Linux path as the prefix's drive Z: shows it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

alive() { kill -0 "$1" 2>/dev/null; }

# Ends a process this script started: waits up to $2 seconds for it to end by itself,
# then asks it to end and, 5 s later, makes it.
end_process() { # $1 pid, $2 seconds
  local pid=$1 seconds=$2
  poll $((seconds * 10)) eval "! alive $pid" || kill "$pid" 2>/dev/null || true
  poll 50 eval "! alive $pid" || kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# The server's Windows service: the test service registered as "halvex" and started.
# It ends itself after ten minutes, as it does in the tests.
service_start() {
  local program
  program=$(windows_path "$session_support/halvex_service.exe")
  wine_run 60 sc create halvex binpath= "\"$program\" halvex 300 none" || {
    note "could not register the service halvex, see $ORBENTA_WINE_LOG"; return 1; }
  wine_run 60 sc start halvex || { note "could not start the service halvex"; return 1; }
  poll 300 service_running || { note "the service halvex did not reach running"; return 1; }
}

service_running() {
  timeout 30 "$WINE_BIN/wine64" sc query halvex 2>/dev/null </dev/null | grep -q RUNNING
}

# The machine-wide values the monitor's first run reads (32-bit view): the server is
# installed, its admin port, and the language (0: the user's, 9: English).
server_settings() { # $1 admin port, $2 language
  local value
  for value in InstallServer=1 AdminPort="$1" Language="$2"; do
    wine_run 60 reg add "$server_key" /v "${value%%=*}" /t REG_DWORD /d "${value#*=}" /f /reg:32 || {
      note "could not write ${value%%=*}, see $ORBENTA_WINE_LOG"; return 1; }
  done
}

# Starts the admin-port stand-in with the given options; sets STANDIN_PID, STANDIN_PORT and
# STANDIN_OUT (its output). Its standard input is a FIFO that this shell holds open: lines
# written to STANDIN_FD reach it, and closing STANDIN_FD ends it.
standin_start() { # $1 folder for its FIFO and output, then admin_server options
  local dir=$1; shift
  STANDIN_OUT="$dir/admin-server.out"
  local fifo="$dir/admin-server.in"
  rm -f "$fifo" "$STANDIN_OUT" && mkfifo "$fifo"
  "$WINE_BIN/wine64" "$session_support/admin_server.exe" "$@" <"$fifo" >"$STANDIN_OUT" 2>>"$ORBENTA_WINE_LOG" &
  STANDIN_PID=$!
  exec {STANDIN_FD}>"$fifo"
  poll 600 grep -q '^port ' "$STANDIN_OUT" || { note "the admin-port stand-in did not start"; return 1; }
  STANDIN_PORT=$(sed -n 's/^port \([0-9]*\).*/\1/p' "$STANDIN_OUT" | head -n 1)
}

standin_stop() {
  [ -n "${STANDIN_FD:-}" ] && exec {STANDIN_FD}>&- || true
  STANDIN_FD=
  [ -n "${STANDIN_PID:-}" ] && end_process "$STANDIN_PID" 10
  STANDIN_PID=
}

# Starts the monitor; sets MONITOR_PID. $1 is the file for its output.
monitor_start() {
  "$WINE_BIN/wine64" "$ORBENTA_MONITOR" >"$1" 2>&1 </dev/null &
  MONITOR_PID=$!
}

monitor_remote() { # wait-ready|quit, milliseconds; prints what monitor_remote.exe prints
  timeout $(($2 / 1000 + 30)) "$WINE_BIN/wine64" "$session_support/monitor_remote.exe" "$1" "$2" \
    </dev/null 2>>"$ORBENTA_WINE_LOG" | tr -d '\r'
}

# Quits the monitor as its menu does and waits for its process; false when it did not
# end in order (it is ended then anyway).
monitor_quit() {
  [ -n "${MONITOR_PID:-}" ] || return 0
  local status=0
  alive "$MONITOR_PID" && { monitor_remote quit 20000 >/dev/null || status=1; }
  poll 200 eval "! alive $MONITOR_PID" || status=1
  end_process "$MONITOR_PID" 0
  MONITOR_PID=
  return $status
}

# Ends everything the session started, in order: the monitor, the stand-in, then Wine and
# the display of its own.
monitor_session_stop() {
  monitor_quit || true
  standin_stop
  wine_stop
}
