#!/bin/sh
# Registers trovix_video_caller (in this script's folder) as this user's handler of
# trovixvideoplay:// links. Needs no root rights.
set -eu

dir=$(cd "$(dirname "$0")" && pwd)
echo "正在注册协议，当前目录: $dir"

data="${XDG_DATA_HOME:-$HOME/.local/share}"
apps="$data/applications"
mkdir -p "$apps"

# xdg-open, in the generic mode that browsers reach on many desktops, splits the Exec= line at
# blanks and honours no quotes: the entry names the program through a link whose path needs no
# quoting. Desktops that parse the line properly (gio open) read that form as well.
link_dir="$data/trovix-video-caller"
mkdir -p "$link_dir"
ln -sfn "$dir/trovix_video_caller" "$link_dir/trovix_video_caller"
case "$link_dir" in
  *[!A-Za-z0-9/._+,@=~-]*)
    # Exec= takes the program as a quoted argument: \, ", $ and ` are escaped, % is doubled.
    program=$(printf '%s' "$dir/trovix_video_caller" |
      sed -e 's/\\/\\\\\\\\/g' -e 's/"/\\\\"/g' -e 's/\$/\\\\$/g' -e 's/`/\\\\`/g' -e 's/%/%%/g')
    exec_line="\"$program\" %u"
    echo "警告: $link_dir 含有空格或特殊字符，xdg-open 的通用模式无法打开链接，gio open 可以"
    ;;
  *)
    exec_line="$link_dir/trovix_video_caller %u"
    ;;
esac

entry="$apps/trovix-video-caller.desktop"
tmp=$(mktemp "$apps/.trovix-video-caller.XXXXXX")
cat > "$tmp" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Trovix Video Caller
Exec=$exec_line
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
