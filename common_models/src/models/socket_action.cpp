/*
 * Maps each of the two enums to and from its exact wire text through small fixed tables, one pair
 * per enum value. The four public functions each pass their table to one shared lookup template
 * per direction. A linear scan serves both directions, since the tables hold five and four
 * entries.
 */
#include "socket_action.h"

#include <array>
#include <utility>

namespace tavlin {

namespace {

constexpr std::array<std::pair<SocketAction, const char*>, 5> socketActions{{
    {SocketAction::createRoom, "createRoom"},
    {SocketAction::controlVideoFile, "controlVideoFile"},
    {SocketAction::iceCandidate, "iceCandidate"},
    {SocketAction::sessionDescription, "sessionDescription"},
    {SocketAction::updateServerState, "updateServerState"},
}};

constexpr std::array<std::pair<FileControlType, const char*>, 4> fileControlTypes{{
    {FileControlType::play, "play"},
    {FileControlType::pause, "pause"},
    {FileControlType::seek, "seek"},
    {FileControlType::stop, "stop"},
}};

// Returns the text paired with value, or an empty QString when the value has no entry, so an enum
// value left out of its table is written as empty text.
template <typename E, std::size_t N>
QString wireText(const std::array<std::pair<E, const char*>, N>& table, E value)
{
    for (const auto& [v, text] : table) {
        if (v == value)
            return QString::fromLatin1(text);
    }
    return QString();
}

template <typename E, std::size_t N>
std::optional<E> fromWire(const std::array<std::pair<E, const char*>, N>& table, const QString& text)
{
    // The comparison with QLatin1String is exact and case-sensitive, so "createroom" matches
    // nothing and the result is nullopt.
    for (const auto& [v, name] : table) {
        if (text == QLatin1String(name))
            return v;
    }
    return std::nullopt;
}

} // namespace

QString toWireText(SocketAction action) { return wireText(socketActions, action); }
std::optional<SocketAction> socketActionFromWire(const QString& text) { return fromWire(socketActions, text); }
QString toWireText(FileControlType type) { return wireText(fileControlTypes, type); }
std::optional<FileControlType> fileControlTypeFromWire(const QString& text) { return fromWire(fileControlTypes, text); }

} // namespace tavlin
