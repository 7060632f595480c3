#pragma once
// The tray icon's private folder, "trovix-tray-XXXXXX" in $XDG_RUNTIME_DIR (else /tmp), mode
// 0700, holding the one PNG the indicator loads by name. The copy that made it holds a lock on
// the folder for as long as it runs, however it ends: a folder nobody holds belongs to a copy
// that no longer runs (one that was killed), and the next start removes it.
#include <string>
#include <string_view>

namespace tray {

// Makes the folder with `png` as "<iconName>.png" and gives its path; empty when it could not be
// made, or once RemoveIconFolder has run (the process is ending).
std::string MakeIconFolder(std::string_view png, std::string_view iconName);

// Removes this process's folder (at exit, however the process ends); no folder is made after this.
void RemoveIconFolder();

// Removes the folders of copies that no longer run; the folder of a copy still running goes as
// soon as that copy ends (a start that kills a hung copy so leaves no folder of it behind).
void RemoveStaleIconFolders();

}  // namespace tray
