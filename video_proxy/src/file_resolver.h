#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace video_proxy {

// Turns the part of a request path after the prefix into a file name: percent-decoded as UTF-8
// and a single path component. None for encoded or plain slashes and backslashes, NUL, ".",
// "..", invalid escapes or invalid UTF-8.
std::optional<std::string> decodeFileName(std::string_view rawName);

// The real path of `name` in `folder` when it is a regular file whose real location (links
// followed) lies inside the folder's real location; none otherwise. Links placed in the folder
// are served only while they lead to a file inside it.
std::optional<std::string> resolveInside(const std::string& realFolder, const std::string& name);

} // namespace video_proxy
