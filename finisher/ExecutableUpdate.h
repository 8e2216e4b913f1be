#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The update of one export folder: its settings, its icons, the one executable to stamp,
// and the resource-update transaction that writes the icons, the version block and, for
// single-file exports, the embedded settings, bundle and extensions.

// One icon to write.
struct AppIcon {
    std::string src;  // "src" as written: a bundle entry name or a path under the folder
    int32_t size = 0; // the accepted width, equal to the height
    int32_t id = 0;   // its RT_ICON id, from 1 in acceptance order
};

// The square icon sizes that are accepted.
extern const std::vector<int32_t> kIconSizes;

// Lower-case file names of helper and tool executables that are never updated.
extern const std::vector<std::string> kSkippedExecutables;

// Updates the first acceptable executable of appFolder + subfolder. Returns subfolder
// followed by its file name, or the empty text when the folder was not updated (for any
// reason; nothing is thrown). After a committed single-file update, the embedded files
// that lie inside that folder are deleted, the updated executable excepted.
std::string UpdateExecutableInFolder(const std::string& appFolder, const std::string& subfolder);

// The file name, as listed, of the first "*.exe" entry of the folder whose lower-cased
// name is not in `skipped`; empty when there is none.
std::string FindExecutableInFolder(const std::string& folder, const std::vector<std::string>& skipped);
