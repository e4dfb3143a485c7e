#pragma once
// Which execution manager an endpoint means, and where the objects of its execution
// live. Hosts may resolve the endpoint's host differently (the manager's own host may
// see 127.0.1.1 where the others see its network address, one host may be given a name
// and another the address), so no host derives the identity from its own resolution:
// the manager announces the addresses it is served at and the partition of its
// execution, and every joiner takes the partition from the announcement of the manager
// that its endpoint means. All parties of one execution thus agree, and two managers
// never share a partition unless they serve the same name at the same port from the
// same address, which makes them one execution (a manager restarted in place serves the
// same one, so parties that stayed meet those that join afterwards).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tena/endpoint.h"
#include "platform/tena/transport.h"

namespace TENA::Middleware::detail {

// Where the managers of all executions at this port announce themselves.
std::string announcementPartition(const Endpoint& endpoint);

// The partition of an execution served by a manager at servedAddress and the port.
std::string executionPartition(const std::string& servedAddress, std::uint16_t port, const std::string& executionName);

// The addresses a manager announces: those of its network interfaces, or only the
// loopback address of its endpoint when it serves this machine alone.
std::vector<std::string> servedAddresses(const Endpoint& endpoint, const TransportPlan& plan,
                                         const std::vector<NetworkInterface>& interfaces);
// The address that names the manager in its execution's partition.
std::string identityAddress(const Endpoint& endpoint, const TransportPlan& plan);

// Whether a manager that announced these addresses is the one this host's endpoint
// means: the address the endpoint resolves to is among them; or, where the endpoint's
// name resolves to a loopback address without being a loopback endpoint, the manager
// runs on this host (it shares an address with ownAddresses, this host's network
// addresses).
bool managerIsAtEndpoint(const Endpoint& endpoint, const std::vector<std::string>& managerAddresses,
                         const std::vector<std::string>& ownAddresses);

std::vector<std::string> networkAddresses(const std::vector<NetworkInterface>& interfaces);
std::string joinAddresses(const std::vector<std::string>& addresses);
std::vector<std::string> splitAddresses(const std::string& text);

}  // namespace TENA::Middleware::detail
