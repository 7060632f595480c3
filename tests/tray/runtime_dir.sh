# Sourced by the tray tests after ../support/headless.sh: a private $XDG_RUNTIME_DIR, where a tray
# writes its icon folder.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The names of the icon folders there, one a line.
icon_folders() {
  (cd "$XDG_RUNTIME_DIR" && ls -d trovix-tray-* 2>/dev/null || true)
}
