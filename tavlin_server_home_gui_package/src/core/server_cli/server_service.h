#pragma once

namespace tavlin {

// Placeholder for a command-line face of the server; it has no state or operations yet.
class ServerService {};

} // namespace tavlin
