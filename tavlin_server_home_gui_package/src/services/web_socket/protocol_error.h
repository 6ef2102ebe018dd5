#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace tavlin::ws {

// Close codes this layer sends or checks.
namespace CloseCode {
inline constexpr std::uint16_t normal = 1000;
inline constexpr std::uint16_t protocolError = 1002;
inline constexpr std::uint16_t noStatus = 1005;
inline constexpr std::uint16_t invalidPayload = 1007;
inline constexpr std::uint16_t policyViolation = 1008;
inline constexpr std::uint16_t messageTooBig = 1009;
} // namespace CloseCode

// A peer broke the protocol: the connection ends with this close code.
class ProtocolError : public std::runtime_error {
public:
    ProtocolError(std::uint16_t closeCode, const QString& reason)
        : std::runtime_error(reason.toStdString()), closeCode_(closeCode)
    {
    }
    std::uint16_t closeCode() const { return closeCode_; }

private:
    std::uint16_t closeCode_;
};

} // namespace tavlin::ws
