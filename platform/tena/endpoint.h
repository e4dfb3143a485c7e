#pragma once
// Where an execution lives. The ORB default initial reference "iiop://host:port" names
// the execution manager's endpoint; everything the transport needs follows from it.

#include <cstdint>
#include <string>

namespace TENA::Middleware::detail {

struct Endpoint {
  std::string text;      // as given, for messages
  std::string address;   // numeric IPv4 address of the host
  std::uint16_t port = 0;
  bool loopback = false;
};

// Throws TENA::Middleware::Exception at once for an empty or malformed reference or an
// unknown host.
Endpoint parseEndpoint(const std::string& initRef);

// Endpoints with different ports mostly land in different DDS domains, which keeps
// unrelated executions from even exchanging discovery traffic; the partitions below
// keep them apart where two ports share a domain.
std::uint32_t domainIdFor(const Endpoint& endpoint);

// The partition in which execution managers announce themselves at this endpoint.
std::string endpointPartition(const Endpoint& endpoint);

// The partition in which the objects of one execution at this endpoint live.
std::string executionPartition(const Endpoint& endpoint, const std::string& executionName);

// The Cyclone DDS configuration for a participant at this endpoint: multicast off and
// the endpoint's host as the one unicast discovery peer; loopback endpoints also keep
// every packet on the loopback interface. Across hosts, applications therefore find the
// processes on the endpoint's host (the manager's) and those that contact them.
std::string transportConfig(const Endpoint& endpoint);

}  // namespace TENA::Middleware::detail
