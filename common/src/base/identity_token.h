#pragma once

#include <cstdint>

namespace tavlin {

// A value that equals only itself (and its copies): a snapshot that carries a fresh token
// differs from every earlier one, which forces a republish.
class IdentityToken {
public:
    IdentityToken() : id_(next()) {}

    bool operator==(const IdentityToken&) const = default;
    std::uint64_t id() const { return id_; }

private:
    static std::uint64_t next();
    std::uint64_t id_;
};

} // namespace tavlin
