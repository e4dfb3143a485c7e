/*
 * Builds the partition names that identify executions and the address lists that managers
 * announce, and decides whether an announced manager is the one an endpoint means. Partition names
 * join escaped addresses and names with the port. Address lists travel as one space-separated
 * string, split again through splitHostList. servedAddresses and identityAddress follow the
 * transport plan: a loopback-only plan uses the endpoint's address, any other plan the interface
 * address and the network interfaces.
 */
#include "platform/tena/executionidentity.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace TENA::Middleware::detail {
namespace {

// Partition names are matched as patterns; keep only characters without meaning there.
std::string escapeForPartition(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    // Letters, digits, hyphen, underscore and dot pass through; every other byte becomes % and two
    // uppercase hex digits, so a space gives %20 and * gives %2A.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      // Four bytes hold the percent sign, two digits and the terminator.
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::string announcementPartition(const Endpoint& endpoint) {
  // Depends on the port alone, so every manager at one port announces in the same partition
  // whatever its address.
  return "lumorra.managers_" + std::to_string(endpoint.port);
}

std::string executionPartition(const std::string& servedAddress, std::uint16_t port, const std::string& executionName) {
  return "lumorra." + escapeForPartition(servedAddress) + "_" + std::to_string(port) + ".execution." +
         escapeForPartition(executionName);
}

std::vector<std::string> networkAddresses(const std::vector<NetworkInterface>& interfaces) {
  std::vector<std::string> out;
  for (const auto& i : interfaces) {
    // Drops interfaces flagged loopback and addresses starting with 127., and keeps only the first
    // of duplicate addresses, in interface order.
    if (!i.loopback && !isLoopbackAddress(i.address) && !contains(out, i.address)) out.push_back(i.address);
  }
  return out;
}

std::vector<std::string> servedAddresses(const Endpoint& endpoint, const TransportPlan& plan,
                                         const std::vector<NetworkInterface>& interfaces) {
  // A loopback-only manager announces just its endpoint's address, e.g. 127.0.0.1.
  if (plan.loopbackOnly) return {endpoint.address};
  auto addresses = networkAddresses(interfaces);
  // When the plan's interface address is not among them it is put first, so it is always
  // announced.
  if (!contains(addresses, plan.interfaceAddress)) addresses.insert(addresses.begin(), plan.interfaceAddress);
  return addresses;
}

std::string identityAddress(const Endpoint& endpoint, const TransportPlan& plan) {
  return plan.loopbackOnly ? endpoint.address : plan.interfaceAddress;
}

bool managerIsAtEndpoint(const Endpoint& endpoint, const std::vector<std::string>& managerAddresses,
                         const std::vector<std::string>& ownAddresses) {
  // Loopback endpoints and endpoints resolving to a non-loopback address match by that address;
  // only a name resolving to 127.x here without being written as loopback falls through to this
  // host's network addresses.
  if (endpoint.loopback || !isLoopbackAddress(endpoint.address)) return contains(managerAddresses, endpoint.address);
  return std::any_of(ownAddresses.begin(), ownAddresses.end(),
                     [&](const std::string& own) { return contains(managerAddresses, own); });
}

std::string joinAddresses(const std::vector<std::string>& addresses) {
  std::string out;
  // Single spaces between entries: {a, b} gives "a b", and an empty list gives the empty string.
  for (const auto& a : addresses) out += (out.empty() ? "" : " ") + a;
  return out;
}

std::vector<std::string> splitAddresses(const std::string& text) { return splitHostList(text); }

}  // namespace TENA::Middleware::detail
