/*
 * Runs a libmicrohttpd daemon that answers GET and HEAD for the files of one folder under a URL
 * prefix. runFileServer resolves the folder, fills a static Context shared with every request and
 * starts the daemon. handle then strips the prefix, decodes and resolves the name, opens the file
 * and answers with the whole file, a partial range or 416, as parseRange decides. Each answer
 * carries an ETag and a Last-Modified built from the same fstat, so If-Range can be matched
 * against either.
 */
#include "file_server.h"

#include "byte_range.h"
#include "file_resolver.h"
#include "media_types.h"

#include <microhttpd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace video_proxy {

namespace {

// Filled once before the daemon starts; after that, request threads only read it.
struct Context {
    std::string realFolder;
    std::string prefix;
};

// The request path is taken as sent; the proxy decodes the file name itself (see decodeFileName).
size_t keepEscapes(void*, struct MHD_Connection*, char* text) { return std::strlen(text); }

// The bodies passed here are string literals, so MHD_RESPMEM_PERSISTENT lets the library use them
// without copying. A 405 answer also lists the allowed methods.
MHD_Result answer(MHD_Connection* connection, unsigned status, const char* body)
{
    MHD_Response* response = MHD_create_response_from_buffer(std::strlen(body), const_cast<char*>(body),
                                                              MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    const MHD_Result result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return result;
}

// The text must match, byte for byte, what a client sends back in If-Range.
std::string httpDate(time_t when)
{
    char text[64];
    struct tm utc {};
    gmtime_r(&when, &utc);
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// Inode, size and modification time in nanoseconds, each in hex and quoted together; a change in
// any of them gives a new tag.
std::string entityTag(const struct stat& status)
{
    char tag[96];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx\"", static_cast<unsigned long long>(status.st_ino),
                  static_cast<unsigned long long>(status.st_size),
                  static_cast<unsigned long long>(status.st_mtim.tv_sec) * 1000000000ULL
                      + static_cast<unsigned long long>(status.st_mtim.tv_nsec));
    return tag;
}

MHD_Result handle(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                  const char*, size_t*, void** state)
{
    const auto* context = static_cast<const Context*>(cls);
    const bool head = std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
    if (!head && std::strcmp(method, MHD_HTTP_METHOD_GET) != 0)
        return answer(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Only GET and HEAD\n");
    // The handler is called first when the request head has arrived and again afterwards, and it
    // answers on the later call. The state pointer only has to be non-null, so one static int
    // serves every connection.
    if (*state == nullptr) { // first call: the head is in; a body is not expected
        static int seen;
        *state = &seen;
        return MHD_YES;
    }

    const std::string_view path(url);
    if (path.substr(0, context->prefix.size()) != context->prefix)
        return answer(connection, MHD_HTTP_NOT_FOUND, "Not found\n");
    std::string_view raw = path.substr(context->prefix.size());
    if (const auto query = raw.find('?'); query != std::string_view::npos)
        raw = raw.substr(0, query);
    const auto name = decodeFileName(raw);
    // A request for the prefix itself is treated as a missing file, not as a bad name.
    if (!name)
        return answer(connection, raw.empty() ? MHD_HTTP_NOT_FOUND : MHD_HTTP_BAD_REQUEST,
                      raw.empty() ? "Not found\n" : "Bad file name\n");
    const auto file = resolveInside(context->realFolder, *name);
    if (!file)
        return answer(connection, MHD_HTTP_NOT_FOUND, "Not found\n");

    const int fd = open(file->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    // Size and type are taken through the open descriptor, so they describe the file actually
    // sent.
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0)
            close(fd);
        return answer(connection, MHD_HTTP_NOT_FOUND, "Not found\n");
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::string tag = entityTag(status);
    const std::string modified = httpDate(status.st_mtim.tv_sec);

    RangeRequest range;
    // Without a Range header, range stays whole.
    if (const char* header = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_RANGE)) {
        range = parseRange(header, size);
        // If-Range: the range holds only for the same version of the file.
        if (const char* ifRange = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_RANGE)) {
            // Exact string match against either the entity tag or the date; anything else falls
            // back to the whole file, not to an error.
            if (tag != ifRange && modified != ifRange)
                range = RangeRequest{};
        }
    }

    MHD_Response* response = nullptr;
    unsigned statusCode = MHD_HTTP_OK;
    if (range.kind == RangeRequest::Kind::unsatisfiable) {
        // A 416 sends no file data, so the descriptor is closed here.
        close(fd);
        static const char body[] = "Range not satisfiable\n";
        response = MHD_create_response_from_buffer(sizeof body - 1, const_cast<char*>(body), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, ("bytes */" + std::to_string(size)).c_str());
        statusCode = MHD_HTTP_RANGE_NOT_SATISFIABLE;
    } else if (range.kind == RangeRequest::Kind::partial) {
        // Sent from the file descriptor without copying (sendfile).
        response = MHD_create_response_from_fd_at_offset64(range.range.length(), fd, range.range.first);
        // Content-Range bounds are inclusive: bytes 900-999 of 1000 give "bytes 900-999/1000" and
        // a length of 100.
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE,
                                ("bytes " + std::to_string(range.range.first) + "-" + std::to_string(range.range.last) + "/"
                                 + std::to_string(size)).c_str());
        statusCode = MHD_HTTP_PARTIAL_CONTENT;
    } else {
        // Also used for ranges that were ignored.
        response = MHD_create_response_from_fd64(size, fd);
    }
    // On failure the descriptor is closed here, and MHD_NO makes the library drop the connection.
    if (!response) {
        close(fd);
        return MHD_NO;
    }
    // A 416 body is plain text, not the media, so it keeps its text type.
    if (statusCode != MHD_HTTP_RANGE_NOT_SATISFIABLE)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentTypeFor(*name).c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
    MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, tag.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_LAST_MODIFIED, modified.c_str());
    const MHD_Result result = MHD_queue_response(connection, statusCode, response);
    // The queued response is held by the connection, so this handle can be released at once.
    MHD_destroy_response(response);
    return result;
}

// Library messages go straight to standard error.
void logError(void*, const char* format, va_list arguments)
{
    std::vfprintf(stderr, format, arguments);
}

} // namespace

// Returns only when it cannot start; after a successful start the loop at the end never exits, so
// the context and the daemon last as long as the process.
std::string runFileServer(const ProxyArguments& arguments, const ServerLimits& limits)
{
    char real[PATH_MAX];
    if (!realpath(arguments.folder.c_str(), real))
        return "Cannot open the folder " + arguments.folder + ": " + std::strerror(errno);
    struct stat status {};
    if (stat(real, &status) != 0 || !S_ISDIR(status.st_mode))
        return arguments.folder + " is not a folder";
    // Static because the daemon's threads reach it through the callback pointer.
    static Context context;
    context.realFolder = real;
    context.prefix = arguments.location;

    MHD_Daemon* daemon = MHD_start_daemon(
        // A thread per connection sends each file in larger sendfile steps than the event-loop
        // mode: a single stream keeps up with nginx. The connection cap bounds the threads.
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG,
        static_cast<uint16_t>(arguments.port), nullptr, nullptr, &handle, &context,
        MHD_OPTION_EXTERNAL_LOGGER, &logError, nullptr,
        MHD_OPTION_THREAD_STACK_SIZE, static_cast<size_t>(256 * 1024),
        MHD_OPTION_CONNECTION_LIMIT, limits.connections,
        MHD_OPTION_CONNECTION_TIMEOUT, limits.idleTimeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.requestMemoryBytes,
        MHD_OPTION_UNESCAPE_CALLBACK, &keepEscapes, nullptr,
        MHD_OPTION_END);
    // Fails, for example, when the port is already taken.
    if (!daemon)
        return "Cannot listen on port " + std::to_string(arguments.port);
    std::printf("Video proxy serving %s under %s on port %d\n", real, arguments.location.c_str(), arguments.port);
    std::fflush(stdout);
    for (;;)
        pause(); // until the process is ended from outside
}

} // namespace video_proxy
