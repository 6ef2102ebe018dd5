/*
 * Turns a raw, percent-encoded name from a request into a checked single path component, then
 * locates it as a regular file whose fully resolved path stays under the folder. resolveInside
 * joins the name to the folder as given, so the names it gets come from decodeFileName, which
 * leaves no separators in them. Hex digits and UTF-8 are validated by local hand-written checks.
 */
#include "file_resolver.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace video_proxy {

namespace {

// -1 marks a non-hex character, which makes the caller reject the whole escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool validUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int more = 0;
        // low and high bound only the first continuation byte; they narrow it to exclude overlong
        // forms, UTF-16 surrogates (after 0xED) and values above U+10FFFF (after 0xF4).
        unsigned low = 0x80, high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c == 0xE0) {
            more = 2, low = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            more = 2;
        } else if (c == 0xED) {
            more = 2, high = 0x9F;
        } else if (c == 0xF0) {
            more = 3, low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            more = 3;
        } else if (c == 0xF4) {
            more = 3, high = 0x8F;
        } else {
            // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF never start a valid sequence.
            return false;
        }
        // A sequence cut off by the end of the string is invalid.
        if (i + more >= s.size())
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF))
                return false;
        }
        i += more + 1;
    }
    return true;
}

} // namespace

std::optional<std::string> decodeFileName(std::string_view raw)
{
    std::string name;
    name.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            // Both hex digits must exist, so "a%2" is rejected.
            if (i + 2 >= raw.size())
                return std::nullopt;
            const int high = hexValue(raw[i + 1]);
            const int low = hexValue(raw[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Checked after decoding, so %2F, %5C and %00 are refused just like the plain characters.
        if (c == '/' || c == '\\' || c == '\0')
            return std::nullopt;
        name.push_back(c);
    }
    // Checked on the decoded name, so "%2e%2e" is refused as "..".
    if (name.empty() || name == "." || name == ".." || !validUtf8(name))
        return std::nullopt;
    return name;
}

std::optional<std::string> resolveInside(const std::string& folder, const std::string& name)
{
    // "/" becomes "": every path below it starts with "/".
    const std::string realFolder = !folder.empty() && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    // realFolder is only the given folder without a trailing slash; the prefix comparison below
    // needs the folder in the same form that realpath returns.
    const std::string candidate = realFolder + "/" + name;
    char resolved[PATH_MAX];
    if (!realpath(candidate.c_str(), resolved))
        return std::nullopt;
    const std::string real(resolved);
    // The resolved path must go past the folder, and the next character must be a slash. So
    // /srv/films2/x does not pass for /srv/films, and the folder itself is refused.
    if (real.size() <= realFolder.size() + 1 || real.compare(0, realFolder.size(), realFolder) != 0
        || real[realFolder.size()] != '/')
        return std::nullopt;
    struct stat status {};
    // Directories and other non-regular files are refused.
    if (stat(real.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return real;
}

} // namespace video_proxy
