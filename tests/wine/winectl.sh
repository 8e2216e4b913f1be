#!/usr/bin/env bash
# Controls the Wine environment of one Windows build tree.
#
#   winectl.sh WINEDIR ensure-prefix   create the private prefix once (safe in parallel)
#   winectl.sh WINEDIR setup           prefix, Xvfb display and persistent wineserver
#   winectl.sh WINEDIR cleanup         stop the wineserver and the display
#   winectl.sh WINEDIR run PROGRAM...  run a Windows program in that environment
#   winectl.sh WINEDIR env             print the environment as shell assignments
#
# WINEDIR holds everything: prefix/, the display number, logs and hook scripts.
set -u

dir=$(realpath -m "${1:?wine folder}")
cmd=${2:?command}
shift 2

export WINEPREFIX="$dir/prefix"
# PORTICO_WINEDEBUG lets a developer see Wine's own messages (e.g. err+all) while debugging.
export WINEDEBUG=${PORTICO_WINEDEBUG:--all}
# A test never wants the Mono or Gecko installers to be offered, nor Wine's menu builder,
# which Wine starts when a program announces changed file associations (Emboss does): it
# outlives the run, shares the run's output files and writes menu entries and file types
# into the user's home, outside the prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}mscoree,mshtml=;winemenubuilder.exe=d"

ready="$WINEPREFIX/.portico-ready"

# The prefix is made again whenever the hook scripts change, so that a build tree never
# runs its tests in a prefix that lacks what a newer hook registers.
hooks_digest() {
  cat "$dir"/hooks/*.sh 2>/dev/null | md5sum | cut -d' ' -f1
}

prefix_ready() {
  [ -f "$ready" ] && [ "$(cat "$ready")" = "$(hooks_digest)" ]
}

ensure_prefix() {
  prefix_ready && return 0
  mkdir -p "$dir"
  exec 9>"$dir/prefix.lock"
  flock 9
  if ! prefix_ready; then
    env -u DISPLAY wineserver -k >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
    # Created without a display: nothing of wineboot's needs one.
    if ! env -u DISPLAY wineboot -i >"$dir/wineboot.log" 2>&1; then
      echo "winectl: wineboot failed, see $dir/wineboot.log" >&2
      exit 1
    fi
    env -u DISPLAY wineserver -w
    local hook
    for hook in "$dir"/hooks/*.sh; do
      [ -f "$hook" ] || continue
      if ! env -u DISPLAY bash "$hook" >>"$dir/hooks.log" 2>&1; then
        echo "winectl: prefix hook $hook failed, see $dir/hooks.log" >&2
        exit 1
      fi
    done
    env -u DISPLAY wineserver -w
    hooks_digest >"$ready"
  fi
  flock -u 9
  exec 9>&-
}

xvfb_alive() {
  [ -f "$dir/xvfb.pid" ] && kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null && [ -s "$dir/display" ]
}

start_xvfb() {
  xvfb_alive && return 0
  rm -f "$dir/display" "$dir/display.fd"
  # -displayfd picks a free display number, so parallel build trees never collide.
  setsid Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp \
    </dev/null >"$dir/xvfb.log" 2>&1 8>"$dir/display.fd" &
  echo $! >"$dir/xvfb.pid"
  local i
  for i in $(seq 100); do
    if [ -s "$dir/display.fd" ]; then
      echo ":$(head -n1 "$dir/display.fd" | tr -d '[:space:]')" >"$dir/display"
      return 0
    fi
    sleep 0.1
  done
  echo "winectl: Xvfb did not start, see $dir/xvfb.log" >&2
  exit 1
}

use_display() {
  if xvfb_alive; then
    DISPLAY=$(cat "$dir/display")
    export DISPLAY
  else
    unset DISPLAY
  fi
}

case "$cmd" in
  ensure-prefix)
    ensure_prefix
    ;;
  setup)
    ensure_prefix
    start_xvfb
    use_display
    # A persistent server keeps every later Wine start fast. Its output, and that of the
    # helper processes Wine starts with it, must not hold the test runner's pipes open.
    wineserver -p </dev/null >/dev/null 2>&1
    setarch "$(uname -m)" -R wine cmd /c exit </dev/null >/dev/null 2>&1
    echo "Wine prefix $WINEPREFIX on display $DISPLAY"
    ;;
  cleanup)
    wineserver -k >/dev/null 2>&1
    if [ -f "$dir/xvfb.pid" ]; then
      kill "$(cat "$dir/xvfb.pid")" 2>/dev/null
      rm -f "$dir/xvfb.pid"
    fi
    rm -f "$dir/display" "$dir/display.fd"
    ;;
  run)
    ensure_prefix
    use_display
    # Without address-space randomisation: now and then Wine cannot map a Windows
    # process's fixed shared page because the kernel placed something there, and the
    # program fails to start ("failed to map the shared user data"). The setting is
    # inherited by every process the program starts.
    exec setarch "$(uname -m)" -R wine "$@"
    ;;
  env)
    ensure_prefix
    use_display
    printf 'export WINEPREFIX=%q WINEDEBUG=%q WINEDLLOVERRIDES=%q\n' "$WINEPREFIX" "$WINEDEBUG" "$WINEDLLOVERRIDES"
    if [ -n "${DISPLAY:-}" ]; then printf 'export DISPLAY=%q\n' "$DISPLAY"; fi
    ;;
  *)
    echo "winectl: unknown command $cmd" >&2
    exit 2
    ;;
esac
