#pragma once

#include "proxy_arguments.h"

#include <string>

namespace video_proxy {

struct ServerLimits {
    unsigned connections = 512;         // open connections at once (a thread each)
    unsigned idleTimeoutSeconds = 20;    // a connection that sends nothing for this long is closed
    std::size_t requestMemoryBytes = 32 * 1024; // bounds the request head
};

// Serves the folder's files under the prefix until the process is ended. Returns an error text
// when it cannot start.
std::string runFileServer(const ProxyArguments& arguments, const ServerLimits& limits);

} // namespace video_proxy
