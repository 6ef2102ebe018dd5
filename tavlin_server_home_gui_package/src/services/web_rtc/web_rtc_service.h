#pragma once

namespace tavlin {

// Peer-to-peer signalling between clients; nothing is relayed yet, the signalling messages
// only reach the log.
class WebRtcService {};

} // namespace tavlin
