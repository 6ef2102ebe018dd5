/*
 * Parses exactly three launcher arguments in a fixed order, each a name prefix followed by its
 * value, into a port, a folder and a URL prefix. Any deviation gives none.
 */
#include "proxy_arguments.h"

#include <charconv>

namespace video_proxy {

const char* const usage = "usage: proxy_qorm_win.exe -port=PORT -videoPath=FOLDER\\ -videoLocation=/PATH/";

namespace {

// Prefix match only: returns the text after the name, which may be empty.
std::optional<std::string> valueOf(const std::string& argument, const std::string& name)
{
    if (argument.rfind(name, 0) != 0)
        return std::nullopt;
    return argument.substr(name.size());
}

} // namespace

std::optional<ProxyArguments> parseArguments(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 3)
        return std::nullopt;
    const auto port = valueOf(arguments[0], "-port=");
    auto folder = valueOf(arguments[1], "-videoPath=");
    const auto location = valueOf(arguments[2], "-videoLocation=");
    if (!port || !folder || !location)
        return std::nullopt;

    ProxyArguments parsed;
    // The whole value must be digits, so "80x" fails on the leftover; the port must also lie
    // between 1 and 65535.
    const auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), parsed.port);
    if (error != std::errc() || end != port->data() + port->size() || parsed.port < 1 || parsed.port > 65535)
        return std::nullopt;

    // The launcher always appends one backslash as the separator; it is not part of the folder.
    if (folder->empty() || folder->back() != '\\')
        return std::nullopt;
    // Only one backslash is removed, so "D:\\" becomes "D:\". A value of a single backslash leaves
    // nothing and fails.
    folder->pop_back();
    if (folder->empty())
        return std::nullopt;
    parsed.folder = *folder;

    // A lone "/" is rejected, because the prefix needs at least two characters.
    if (location->size() < 2 || location->front() != '/' || location->back() != '/')
        return std::nullopt;
    parsed.location = *location;
    return parsed;
}

} // namespace video_proxy
