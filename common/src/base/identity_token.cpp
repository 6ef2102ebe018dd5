#include "identity_token.h"

namespace tavlin {

// One counter for the whole process (all application code runs on one thread).
std::uint64_t IdentityToken::next()
{
    static std::uint64_t counter = 0;
    return ++counter;
}

} // namespace tavlin
