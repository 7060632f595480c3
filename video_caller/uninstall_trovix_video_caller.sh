#!/bin/sh
# Removes this user's registration of trovix_video_caller for trovixvideoplay:// links.
set -u

echo "正在卸载trovixvideoplay协议..."
data="${XDG_DATA_HOME:-$HOME/.local/share}"
apps="$data/applications"
entry="$apps/trovix-video-caller.desktop"
if rm -f "$entry" && rm -rf "$data/trovix-video-caller"; then
  echo "成功删除注册表项!"
else
  echo "警告: 删除 $entry 失败"
fi

# Drop the scheme's default from every mimeapps.list of this user that names our entry.
for list in "${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list" "$apps/mimeapps.list"; do
  [ -f "$list" ] || continue
  tmp=$(mktemp "$list.XXXXXX")
  grep -v '^x-scheme-handler/trovixvideoplay=trovix-video-caller.desktop' "$list" > "$tmp" || true
  mv "$tmp" "$list"
done
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$apps" >/dev/null 2>&1 || true
fi

echo
echo "协议卸载尝试完成！"
