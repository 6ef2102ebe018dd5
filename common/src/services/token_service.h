#pragma once

namespace tavlin {

// Placeholder for the credentials service; it keeps nothing and offers nothing yet.
class TokenService {};

} // namespace tavlin
