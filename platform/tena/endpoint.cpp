#include "platform/tena/endpoint.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <memory>

#include "platform/tena/middleware.h"

namespace TENA::Middleware::detail {
namespace {

constexpr std::string_view kScheme = "iiop://";
// How many participants of one domain may run on one machine; unicast discovery probes
// each of their ports.
constexpr int kMaxParticipantIndex = 29;

[[noreturn]] void malformed(const std::string& initRef, const std::string& why) {
  throw Exception("malformed -ORBdefaultInitRef \"" + initRef + "\" (expected iiop://host:port): " + why);
}

std::string resolveIPv4(const std::string& host, const std::string& initRef) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    throw Exception("cannot resolve the host \"" + host + "\" of -ORBdefaultInitRef \"" + initRef + "\"");
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, &freeaddrinfo);
  char text[INET_ADDRSTRLEN] = {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  return text;
}

// Partition names are matched as patterns; keep only characters without meaning there.
std::string escapeForPartition(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

Endpoint parseEndpoint(const std::string& initRef) {
  if (initRef.empty()) throw Exception("empty -ORBdefaultInitRef: no execution manager endpoint given");
  if (initRef.size() <= kScheme.size() || initRef.compare(0, kScheme.size(), kScheme) != 0) {
    malformed(initRef, "it must start with iiop://");
  }
  std::string rest = initRef.substr(kScheme.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  const auto colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0) malformed(initRef, "host or port missing");
  const std::string host = rest.substr(0, colon);
  const std::string portText = rest.substr(colon + 1);
  if (portText.empty() || portText.size() > 5) malformed(initRef, "bad port");
  unsigned long port = 0;
  for (char c : portText) {
    if (!std::isdigit(static_cast<unsigned char>(c))) malformed(initRef, "bad port");
    port = port * 10 + static_cast<unsigned long>(c - '0');
  }
  if (port == 0 || port > 65535) malformed(initRef, "port out of range");
  for (char c : host) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == ':') malformed(initRef, "bad host");
  }

  Endpoint endpoint;
  endpoint.text = initRef;
  endpoint.port = static_cast<std::uint16_t>(port);
  endpoint.address = resolveIPv4(host, initRef);
  endpoint.loopback = endpoint.address.rfind("127.", 0) == 0;
  return endpoint;
}

std::uint32_t domainIdFor(const Endpoint& endpoint) {
  // Cyclone derives its UDP ports from the domain id; ids up to 229 keep them in range.
  return endpoint.port % 230u;
}

std::string endpointPartition(const Endpoint& endpoint) {
  return "lumorra." + escapeForPartition(endpoint.address) + "_" + std::to_string(endpoint.port);
}

std::string executionPartition(const Endpoint& endpoint, const std::string& executionName) {
  return endpointPartition(endpoint) + ".execution." + escapeForPartition(executionName);
}

std::string transportConfig(const Endpoint& endpoint) {
  // Discovery is unicast only, through the endpoint's host: nothing is ever sent to a
  // multicast group, and a loopback endpoint keeps everything on the loopback interface.
  const std::string interfaces =
      endpoint.loopback ? "<Interfaces><NetworkInterface name=\"lo\"/></Interfaces>" : "";
  return "<CycloneDDS><Domain id=\"any\">"
         "<General>" + interfaces + "<AllowMulticast>false</AllowMulticast></General>"
         "<Discovery>"
         "<ParticipantIndex>auto</ParticipantIndex>"
         "<MaxAutoParticipantIndex>" + std::to_string(kMaxParticipantIndex) + "</MaxAutoParticipantIndex>"
         "<Peers><Peer address=\"" + endpoint.address + "\"/></Peers>"
         "</Discovery>"
         "</Domain></CycloneDDS>";
}

}  // namespace TENA::Middleware::detail
