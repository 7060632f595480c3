#!/bin/sh
# Registers trovix_video_caller (in this script's folder) as this user's handler of
# trovixvideoplay:// links. Needs no root rights.
set -eu

dir=$(cd "$(dirname "$0")" && pwd)
echo "正在注册协议，当前目录: $dir"

apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"

# Exec= takes the program as a quoted argument: \, ", $ and ` are escaped, % is doubled.
program=$(printf '%s' "$dir/trovix_video_caller" |
  sed -e 's/\\/\\\\\\\\/g' -e 's/"/\\\\"/g' -e 's/\$/\\\\$/g' -e 's/`/\\\\`/g' -e 's/%/%%/g')

entry="$apps/trovix-video-caller.desktop"
tmp=$(mktemp "$apps/.trovix-video-caller.XXXXXX")
cat > "$tmp" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Trovix Video Caller
Exec="$program" %u
NoDisplay=true
Terminal=false
MimeType=x-scheme-handler/trovixvideoplay;
DESKTOP
chmod 644 "$tmp"
mv "$tmp" "$entry"

echo "导入注册表项..."
xdg-mime default trovix-video-caller.desktop x-scheme-handler/trovixvideoplay
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$apps" >/dev/null 2>&1 || true
fi
echo "协议注册完成！"
