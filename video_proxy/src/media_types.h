#pragma once

#include <string>

namespace video_proxy {

// Content-Type by extension for the video types; application/octet-stream otherwise.
std::string contentTypeFor(const std::string& fileName);

} // namespace video_proxy
