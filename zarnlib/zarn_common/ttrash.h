#pragma once
// The freedesktop.org trash, written by our own code: the file moves into
// files/ of the trash of its file system and info/NAME.trashinfo records its
// original path and the deletion time. The home trash ($XDG_DATA_HOME/Trash)
// takes files on the home file system, $topdir/.Trash-$uid those on other
// mounts. A file is only ever renamed into the trash: a file that cannot be
// renamed (another file system, no rights, no trash) stays where it is.

#include <string>

class ttrash {
public:
    // Moves the file, link or folder (file-name bytes) into the trash. False,
    // with the reason in `error` when given, leaves it in place.
    static bool trashFile(const std::string& path, std::string* error = nullptr);
    // $XDG_DATA_HOME/Trash (default ~/.local/share/Trash), without final '/'.
    static std::string homeTrashFolder();
};
