# Wine set-up shared by the scripts and CTest's emulator; sourced, not run.
#   vt_wine_env      exports VT_WINE (the 64-bit loader), WINEPREFIX (made when missing),
#                    WINEDEBUG=-all, WINEARCH=win64 and DLL overrides (no mono, gecko or
#                    menu builder).
# Debian's `wine` wrapper prefers a 32-bit loader that can't run here, so the wine64
# loader is called directly.
vt_wine_env() {
  if [ -z "${VT_WINE:-}" ]; then
    VT_WINE=$(dpkg -L wine64 2>/dev/null | grep '/wine64$' | head -n 1)
    [ -n "$VT_WINE" ] || { echo "wine64 is not installed" >&2; return 1; }
    export VT_WINE
  fi
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEARCH=win64
  export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/vantoril/wineprefix}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
  # Wine's menu builder runs for seconds after a shell link is saved and holds the link's
  # target open meanwhile (a test then can't delete what it installed); it also writes menu
  # entries into the host's desktop. Runs here need neither.
  case "$WINEDLLOVERRIDES" in
    *winemenubuilder*) ;;
    *) WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d" ;;
  esac
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
      flock 9
      if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$VT_WINE" wineboot -i >/dev/null 2>&1 || true
        "$(dirname "$VT_WINE")/wineserver" -w 2>/dev/null || true
      fi
    ) 9>"$WINEPREFIX.lock"
  fi
}

# The wineserver that goes with the loader.
vt_wineserver() { "$(dirname "$VT_WINE")/wineserver" "$@"; }
