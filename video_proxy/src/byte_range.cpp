/*
 * Parses a single-range Range header against a resource size into whole, partial or unsatisfiable.
 * Two local helpers do the reading: one strips spaces and tabs from both ends, the other reads an
 * unsigned decimal that must fill its whole text. Anything unparsable falls back to the default
 * whole request, so a bad header never produces an error answer.
 */
#include "byte_range.h"

#include <charconv>

namespace video_proxy {

namespace {

// Empty text, any non-digit, a sign or a value past the 64-bit range gives none, which the caller
// turns into an ignored header.
std::optional<std::uint64_t> number(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

RangeRequest parseRange(std::string_view header, std::uint64_t size)
{
    header = trim(header);
    constexpr std::string_view unit = "bytes=";
    if (header.substr(0, unit.size()) != unit)
        return {};
    const std::string_view asked = trim(header.substr(unit.size()));
    if (asked.find(',') != std::string_view::npos)
        return {}; // several ranges: the whole file instead of a multipart answer
    const auto dash = asked.find('-');
    if (dash == std::string_view::npos)
        return {};
    const std::string_view from = trim(asked.substr(0, dash));
    const std::string_view to = trim(asked.substr(dash + 1));

    if (from.empty()) { // the last n bytes
        const auto suffix = number(to);
        if (!suffix)
            return {};
        // A suffix of zero bytes, or any suffix of an empty resource, has nothing to send.
        if (*suffix == 0 || size == 0)
            return {RangeRequest::Kind::unsatisfiable, {}};
        // A suffix longer than the file clamps to the whole file: on 1000 bytes, -5000 gives 0-999
        // while -100 gives 900-999.
        const std::uint64_t n = *suffix < size ? *suffix : size;
        return {RangeRequest::Kind::partial, {size - n, size - 1}};
    }
    const auto first = number(from);
    if (!first)
        return {};
    // For size zero, last is 0 rather than wrapping below zero; the first >= size check then marks
    // the request unsatisfiable.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!to.empty()) {
        const auto end = number(to);
        if (!end || *end < *first)
            return {};
        // An end past the file clamps to the last byte: 900-5000 on 1000 bytes gives 900-999.
        if (*end < last)
            last = *end;
    }
    if (*first >= size)
        return {RangeRequest::Kind::unsatisfiable, {}};
    return {RangeRequest::Kind::partial, {*first, last}};
}

} // namespace video_proxy
