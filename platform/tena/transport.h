#pragma once
// How the participants of one process reach the others: which interface, whether
// participant discovery goes by multicast, and which hosts are asked directly. Follows
// from the endpoint and from the middleware layer's own two settings:
//   LUMORRA_DDS_INTERFACE  the interface to use on a host with several (name or address)
//   LUMORRA_DDS_PEERS      hosts to ask directly, for networks that drop multicast
//                          (names or addresses, separated by commas or spaces)
// Neither applies to a loopback endpoint, which keeps every packet on this machine.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tena/endpoint.h"

namespace TENA::Middleware::detail {

inline constexpr const char* kInterfaceVariable = "LUMORRA_DDS_INTERFACE";
inline constexpr const char* kPeersVariable = "LUMORRA_DDS_PEERS";

// An IPv4 interface of this host that is up.
struct NetworkInterface {
  std::string name;
  std::string address;
  bool loopback = false;
  bool multicast = false;
};
std::vector<NetworkInterface> upIPv4Interfaces();

struct TransportSettings {
  std::string interface;
  std::vector<std::string> peers;
};
TransportSettings transportSettingsFromEnvironment();
std::vector<std::string> splitHostList(const std::string& text);

// What the routing table says about reaching the endpoint's host from here.
struct RouteFacts {
  std::string sourceAddress;          // the local address of the route to the endpoint's host
  std::string defaultRouteInterface;  // empty without a default route
};
RouteFacts routeFactsFor(const Endpoint& endpoint);

struct TransportPlan {
  bool loopbackOnly = false;
  std::string interfaceName;     // the interface everything goes through; "lo" for loopback
  std::string interfaceAddress;  // its address, which the other hosts reach this one by
  std::string interfaceChosenBy;
  std::vector<std::string> peers;  // dotted addresses asked directly, the endpoint's host first
};

// Throws TENA::Middleware::Exception when a setting names no interface of this host or
// a peer that cannot be resolved, or when no interface can reach the endpoint's host.
TransportPlan planTransport(const Endpoint& endpoint, const TransportSettings& settings,
                            const std::vector<NetworkInterface>& interfaces, const RouteFacts& route);
// With this host's settings, interfaces and routes.
TransportPlan planTransport(const Endpoint& endpoint);

// The Cyclone DDS configuration. A loopback plan: every packet on lo, multicast off, the
// endpoint's address as the one unicast discovery peer. Otherwise: the chosen interface
// only, participant discovery by multicast (data always unicast) and the peers asked
// directly as well; announcements repeat every second, so a participant whose first
// announcement got lost is still found within about a second.
std::string transportConfig(const TransportPlan& plan);

// One line naming what a participant at this endpoint tries, for failure messages.
std::string describeTransport(const Endpoint& endpoint, const TransportPlan& plan);

// Cyclone's discovery ports for a domain (its defaults: base 7400, domain gain 250,
// participant gain 2) and the group it announces participants on.
inline constexpr const char* kDiscoveryGroup = "239.255.0.1";
inline constexpr int kMaxParticipantIndex = 29;  // participants of one domain per host
std::uint32_t discoveryMulticastPort(std::uint32_t domainId);
std::uint32_t firstUnicastPort(std::uint32_t domainId);  // participant index 0
std::uint32_t lastUnicastPort(std::uint32_t domainId);   // the highest participant index

}  // namespace TENA::Middleware::detail
