/*
 * Plans how one process's DDS participants reach the others, then writes that plan as Cyclone DDS
 * configuration. planTransport(endpoint) gathers this host's facts: the environment settings, the
 * up IPv4 interfaces from getifaddrs, and the route from /proc/net/route and a connected UDP
 * socket. It passes them to the other planTransport, which picks an interface and a peer list.
 * transportConfig turns the plan into XML, and describeTransport turns it into one line for
 * failure messages.
 */
#include "platform/tena/transport.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/tena/middleware.h"

namespace TENA::Middleware::detail {
namespace {

// An unset variable and an empty one both give an empty string, which callers treat as no setting.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string listOf(const std::vector<NetworkInterface>& interfaces) {
  std::string out;
  for (const auto& i : interfaces) out += (out.empty() ? "" : ", ") + i.name + " " + i.address;
  return out.empty() ? "none" : out;
}

const NetworkInterface* findInterface(const std::vector<NetworkInterface>& interfaces, const std::string& nameOrAddress) {
  for (const auto& i : interfaces) {
    // A setting may give either the interface's name or its address; the first match in list order
    // wins.
    if (i.name == nameOrAddress || i.address == nameOrAddress) return &i;
  }
  return nullptr;
}

// Where the endpoint's host names this very host (Debian's 127.0.1.1 for the machine's
// own name) the route says nothing about the network: take the interface of the default
// route, else the first network interface, preferring one that can multicast.
const NetworkInterface* likelyNetworkInterface(const std::vector<NetworkInterface>& interfaces,
                                               const std::string& defaultRouteInterface) {
  // An empty default-route name, meaning there is no default route, matches no named interface, so
  // the search moves on to the multicast rule.
  for (const auto& i : interfaces) {
    if (!i.loopback && i.name == defaultRouteInterface) return &i;
  }
  for (const auto& i : interfaces) {
    if (!i.loopback && i.multicast) return &i;
  }
  for (const auto& i : interfaces) {
    if (!i.loopback) return &i;
  }
  return nullptr;
}

void addPeer(std::vector<std::string>& peers, const std::string& address) {
  // Only the first occurrence is kept. The endpoint's host, added first, stays first, and a peer
  // listed twice or resolving to an address already present is asked once.
  if (std::find(peers.begin(), peers.end(), address) == peers.end()) peers.push_back(address);
}

std::string defaultRouteInterface() {
  // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // header
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags, refCount, use, metric, mask;
    if (fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask &&
        destination == "00000000" && mask == "00000000") {
      return iface;
    }
  }
  return "";
}

}  // namespace

std::vector<NetworkInterface> upIPv4Interfaces() {
  std::vector<NetworkInterface> out;
  ifaddrs* list = nullptr;
  // On failure the host seems to have no interfaces, and planning for a non-loopback endpoint then
  // ends in an Exception.
  if (getifaddrs(&list) != 0) return out;
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> guard(list, &freeifaddrs);
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    // Entries without an address, non-IPv4 entries and interfaces that are down are left out. An
    // interface with several IPv4 addresses gives one entry per address.
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_UP) == 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    out.push_back({a->ifa_name, text, (a->ifa_flags & IFF_LOOPBACK) != 0, (a->ifa_flags & IFF_MULTICAST) != 0});
  }
  return out;
}

std::vector<std::string> splitHostList(const std::string& text) {
  std::vector<std::string> hosts;
  std::string current;
  // The appended comma flushes the last name. Runs of separators give no empty entries, so "a,
  // b;;c" gives a, b and c.
  for (char c : text + ",") {
    if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == ';') {
      if (!current.empty()) hosts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return hosts;
}

TransportSettings transportSettingsFromEnvironment() {
  TransportSettings settings;
  const auto interfaces = splitHostList(environment(kInterfaceVariable));
  if (!interfaces.empty()) settings.interface = interfaces.front();
  settings.peers = splitHostList(environment(kPeersVariable));
  return settings;
}

RouteFacts routeFactsFor(const Endpoint& endpoint) {
  RouteFacts facts;
  facts.defaultRouteInterface = defaultRouteInterface();
  // Connecting a UDP socket only looks the route up; nothing is sent.
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return facts;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(endpoint.port);
  sockaddr_in from{};
  socklen_t length = sizeof from;
  // A non-IPv4 endpoint address or a failed connect leaves sourceAddress empty. getsockname
  // reports the local address the kernel picked for the route.
  if (inet_pton(AF_INET, endpoint.address.c_str(), &to.sin_addr) == 1 &&
      connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&from), &length) == 0) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    facts.sourceAddress = text;
  }
  close(s);
  return facts;
}

TransportPlan planTransport(const Endpoint& endpoint, const TransportSettings& settings,
                            const std::vector<NetworkInterface>& interfaces, const RouteFacts& route) {
  TransportPlan plan;
  // A loopback endpoint ignores settings, interfaces and routes: it uses lo only, with the
  // endpoint itself as the one peer.
  if (endpoint.loopback) {
    plan.loopbackOnly = true;
    plan.interfaceName = "lo";
    plan.interfaceAddress = endpoint.address;
    plan.interfaceChosenBy = "a loopback endpoint";
    plan.peers = {endpoint.address};
    return plan;
  }

  const NetworkInterface* chosen = nullptr;
  // The choice goes in this order. First comes the interface setting, which must match or planning
  // fails. Next comes the local address of the route to the endpoint, unless that address is
  // loopback. Last comes likelyNetworkInterface.
  if (!settings.interface.empty()) {
    chosen = findInterface(interfaces, settings.interface);
    if (chosen == nullptr) {
      throw Exception(std::string(kInterfaceVariable) + "=" + settings.interface +
                      " names no IPv4 interface of this host that is up (there are: " + listOf(interfaces) + ")");
    }
    plan.interfaceChosenBy = kInterfaceVariable;
  } else if (!route.sourceAddress.empty() && !isLoopbackAddress(route.sourceAddress)) {
    for (const auto& i : interfaces) {
      // The last interface with the route's address wins. When none has it, chosen stays null and
      // the fallback below picks one.
      if (i.address == route.sourceAddress) chosen = &i;
    }
    plan.interfaceChosenBy = "the route to " + endpoint.address;
  }
  if (chosen == nullptr) {
    chosen = likelyNetworkInterface(interfaces, route.defaultRouteInterface);
    // This names the rule that decided, for describeTransport's message, and replaces the route
    // rule's text when that rule found nothing.
    plan.interfaceChosenBy = chosen != nullptr && chosen->name == route.defaultRouteInterface
                                 ? "the default route"
                                 : "the first network interface";
  }
  if (chosen == nullptr) {
    throw Exception("no network interface of this host can reach " + endpoint.host + " (interfaces: " +
                    listOf(interfaces) + ")");
  }
  plan.interfaceName = chosen->name;
  plan.interfaceAddress = chosen->address;

  // The endpoint's host is asked directly whatever happens to multicast; where its name
  // resolves to a loopback address it is this host, known to the others by the
  // interface's address.
  addPeer(plan.peers, isLoopbackAddress(endpoint.address) ? plan.interfaceAddress : endpoint.address);
  for (const auto& peer : settings.peers) {
    // An empty result means the name could not be resolved. Planning then stops with an Exception
    // instead of dropping the peer.
    const std::string address = resolveIPv4(peer);
    if (address.empty()) {
      throw Exception(std::string(kPeersVariable) + ": cannot resolve the peer host \"" + peer + "\"");
    }
    addPeer(plan.peers, isLoopbackAddress(address) ? plan.interfaceAddress : address);
  }
  return plan;
}

TransportPlan planTransport(const Endpoint& endpoint) {
  if (endpoint.loopback) return planTransport(endpoint, {}, {}, {});
  return planTransport(endpoint, transportSettingsFromEnvironment(), upIPv4Interfaces(), routeFactsFor(endpoint));
}

std::string transportConfig(const TransportPlan& plan) {
  std::string peers;
  for (const auto& peer : plan.peers) peers += "<Peer address=\"" + peer + "\"/>";
  // Both configurations let Cyclone assign participant indices automatically, up to
  // kMaxParticipantIndex. That limit is also where lastUnicastPort ends the unicast range.
  const std::string discovery = "<ParticipantIndex>auto</ParticipantIndex>"
                                "<MaxAutoParticipantIndex>" + std::to_string(kMaxParticipantIndex) +
                                "</MaxAutoParticipantIndex>"
                                "<Peers>" + peers + "</Peers>";
  if (plan.loopbackOnly) {
    return "<CycloneDDS><Domain id=\"any\">"
           "<General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
           "<AllowMulticast>false</AllowMulticast></General>"
           "<Discovery>" + discovery + "</Discovery>"
           "</Domain></CycloneDDS>";
  }
  return "<CycloneDDS><Domain id=\"any\">"
         "<General><Interfaces><NetworkInterface address=\"" + plan.interfaceAddress + "\"/></Interfaces>"
         "<AllowMulticast>spdp</AllowMulticast></General>"
         "<Discovery>" + discovery + "<SPDPInterval>1s</SPDPInterval></Discovery>"
         "</Domain></CycloneDDS>";
}

std::string describeTransport(const Endpoint& endpoint, const TransportPlan& plan) {
  std::string peers;
  for (const auto& peer : plan.peers) peers += (peers.empty() ? "" : ", ") + peer;
  // The ports depend on the endpoint's domain; for domain 0 the unicast range is 7410-7469.
  const std::uint32_t domain = domainIdFor(endpoint);
  const std::string unicast = "UDP " + std::to_string(firstUnicastPort(domain)) + "-" +
                              std::to_string(lastUnicastPort(domain));
  if (plan.loopbackOnly) return "unicast discovery on lo to " + peers + " (" + unicast + ")";
  return "multicast discovery on " + plan.interfaceName + " (" + plan.interfaceAddress + ", chosen by " +
         plan.interfaceChosenBy + ") to " + kDiscoveryGroup + ":" + std::to_string(discoveryMulticastPort(domain)) +
         " and unicast discovery to " + peers + " (" + unicast + ")";
}

// With participant gain 2, index i uses base+10+2i and base+11+2i, so index 29 ends at base+69.
// Domain 1 has multicast 7650 and unicast 7660-7719.
std::uint32_t discoveryMulticastPort(std::uint32_t domainId) { return 7400 + 250 * domainId; }
std::uint32_t firstUnicastPort(std::uint32_t domainId) { return discoveryMulticastPort(domainId) + 10; }
std::uint32_t lastUnicastPort(std::uint32_t domainId) {
  return discoveryMulticastPort(domainId) + 11 + 2 * kMaxParticipantIndex;
}

}  // namespace TENA::Middleware::detail
