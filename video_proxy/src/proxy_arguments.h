#pragma once

#include <optional>
#include <string>
#include <vector>

namespace video_proxy {

// -port=N -videoPath=FOLDER\ -videoLocation=/ID/video/ (in this order).
struct ProxyArguments {
    int port = 0;
    std::string folder;   // without the one separator the launcher appends
    std::string location; // URL path prefix, starting and ending with "/"
};

// None for a missing, extra or malformed argument.
std::optional<ProxyArguments> parseArguments(const std::vector<std::string>& arguments);

extern const char* const usage;

} // namespace video_proxy
