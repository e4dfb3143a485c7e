#pragma once
// Where an execution lives. The ORB default initial reference "iiop://host:port" names
// the execution manager's endpoint; the transport and the execution's identity follow
// from it (transport.h, executionidentity.h).

#include <cstdint>
#include <string>

namespace TENA::Middleware::detail {

struct Endpoint {
  std::string text;      // as given, for messages
  std::string host;      // as written
  std::string address;   // numeric IPv4 address this host resolves the host to
  std::uint16_t port = 0;
  // Written as a loopback address or as localhost: this machine alone, and every packet
  // stays on the loopback interface. A name that merely resolves to a loopback address
  // here is not: Debian resolves the machine's own name to 127.0.1.1, while the other
  // machines of the range reach the same host by that name over the network.
  bool loopback = false;
};

// Throws TENA::Middleware::Exception at once for an empty or malformed reference or an
// unknown host. The message names the reference as settingName, which is the
// middleware's option unless a program says what its user wrote instead.
Endpoint parseEndpoint(const std::string& initRef, const std::string& settingName = "-ORBdefaultInitRef");

bool isLoopbackAddress(const std::string& numericIPv4);

// Resolves a host name or a dotted address to a dotted IPv4 address; empty when it
// cannot be resolved.
std::string resolveIPv4(const std::string& host);

// Endpoints with different ports mostly land in different DDS domains, which keeps
// unrelated executions from even exchanging discovery traffic; partitions keep them
// apart where two ports share a domain (executionidentity.h).
std::uint32_t domainIdFor(const Endpoint& endpoint);

}  // namespace TENA::Middleware::detail
