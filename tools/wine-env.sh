# Sourced by tools/test, tools/run and tools/screenshot: a throw-away Wine prefix on a
# private Xvfb display (or the user's display), one persistent wineserver, and a trap that
# ends them whatever the outcome. Callers set KVT_USE_XVFB=0 to use $DISPLAY.

export LC_ALL=zh_CN.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

kvt_wine_cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "${WINEPREFIX:-}" ]; then
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  if [ -n "${KVT_XVFB_PID:-}" ]; then kill "$KVT_XVFB_PID" 2>/dev/null || true; fi
}

kvt_wine_start() {
  local desktop_size=${1:-1024x768}
  if [ "${KVT_USE_XVFB:-1}" = 1 ]; then
    local n=90
    while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 "${desktop_size}x24" -nolisten tcp >/dev/null 2>&1 &
    KVT_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
    [ -e /tmp/.X11-unix/X$n ] || { echo "Xvfb did not start on :$n" >&2; return 1; }
  fi
  WINEPREFIX=$(mktemp -d /tmp/kvt-wine.XXXXXX)
  export WINEPREFIX
  trap kvt_wine_cleanup EXIT
  # The persistent server is started detached, so that Wine's helper processes do not hold
  # the pipes of whoever runs the first program.
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  wineboot -i </dev/null >/dev/null 2>&1 || { echo "wineboot failed" >&2; return 1; }
  # Wine's virtual desktop: windows get title bars and activation works without a window manager.
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f </dev/null >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d "$desktop_size" /f </dev/null >/dev/null 2>&1
  # A spare drive whose root the tests may use as a program folder.
  mkdir -p "$WINEPREFIX/drive_r"
  ln -sfn "$WINEPREFIX/drive_r" "$WINEPREFIX/dosdevices/r:"
  # The desktop of the first program was made before the keys existed: start afresh.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
