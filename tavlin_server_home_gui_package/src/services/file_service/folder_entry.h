#pragma once

#include <QString>

namespace tavlin {

// One direct entry of a folder listing: its full path and its kind.
struct FolderEntry {
    enum class Kind { file, folder, link };
    QString path;
    Kind kind = Kind::file;
    bool operator==(const FolderEntry&) const = default;
};

} // namespace tavlin
