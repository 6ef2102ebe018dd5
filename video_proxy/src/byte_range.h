#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace video_proxy {

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0; // inclusive
    std::uint64_t length() const { return last - first + 1; }
};

// What a Range header asks of a resource of `size` bytes.
struct RangeRequest {
    enum class Kind { whole, partial, unsatisfiable } kind = Kind::whole;
    ByteRange range;
};

// One byte range ("bytes=a-b", "bytes=a-", "bytes=-n") gives a partial answer; an unsatisfiable
// one gives 416. A header that is malformed, in another unit or asks for several ranges is
// ignored (the whole resource), as RFC 9110 allows.
RangeRequest parseRange(std::string_view header, std::uint64_t size);

} // namespace video_proxy
