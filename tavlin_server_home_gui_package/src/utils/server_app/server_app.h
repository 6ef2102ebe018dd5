#pragma once

#include "address_probes.h"
#include "server_address.h"

namespace tavlin {

// The address to serve on: the first private interface address, else the local address of an
// outbound probe, else a private address of the host name, else the source of a broadcast
// that comes back. Fails when listing interfaces fails or when the broadcast does not return.
QCoro::Task<ServerAddress> retrieveIPAddress(AddressProbes& probes);

QCoro::Task<ServerAddress> retrieveIPAddress();

} // namespace tavlin
