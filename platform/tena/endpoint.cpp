#include "platform/tena/endpoint.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <strings.h>

#include <cctype>
#include <memory>

#include "platform/tena/middleware.h"

namespace TENA::Middleware::detail {
namespace {

constexpr std::string_view kScheme = "iiop://";

// Always throws; the message repeats the reference exactly as it was written.
[[noreturn]] void malformed(const std::string& settingName, const std::string& initRef, const std::string& why) {
  throw Exception("malformed " + settingName + " \"" + initRef + "\" (expected iiop://host:port): " + why);
}

bool isNumericIPv4(const std::string& host) {
  in_addr unused{};
  // inet_pton returns 1 only for dotted-quad text, so names and IPv6 text give false.
  return inet_pton(AF_INET, host.c_str(), &unused) == 1;
}

// The names that stand for this machine alone wherever they are used.
bool isLocalhostName(const std::string& host) {
  constexpr std::string_view kSuffix = ".localhost";
  // Case-insensitive: localhost, localhost.localdomain, or a name ending in .localhost with at
  // least one character before the suffix; .localhost alone does not count.
  return strcasecmp(host.c_str(), "localhost") == 0 || strcasecmp(host.c_str(), "localhost.localdomain") == 0 ||
         (host.size() > kSuffix.size() &&
          strcasecmp(host.c_str() + host.size() - kSuffix.size(), kSuffix.data()) == 0);
}

}  // namespace

std::string resolveIPv4(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;  // the transport is IPv4; without this a name may come back as IPv6
  // A datagram socket type keeps getaddrinfo from listing the same address once per socket type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // An empty host, a failed lookup or no result all give the empty string, which parseEndpoint
  // reports as an unresolvable host.
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return "";
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, &freeaddrinfo);
  char text[INET_ADDRSTRLEN] = {};
  // Only the first result is used; with AF_INET requested, every result is a sockaddr_in.
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  return text;
}

bool isLoopbackAddress(const std::string& numericIPv4) { return numericIPv4.rfind("127.", 0) == 0; }

Endpoint parseEndpoint(const std::string& initRef, const std::string& settingName) {
  if (initRef.empty()) throw Exception("empty " + settingName + ": no execution manager endpoint given");
  if (initRef.size() <= kScheme.size() || initRef.compare(0, kScheme.size(), kScheme) != 0) {
    malformed(settingName, initRef, "it must start with iiop://");
  }
  std::string rest = initRef.substr(kScheme.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  const auto colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0) malformed(settingName, initRef, "host or port missing");
  const std::string host = rest.substr(0, colon);
  const std::string portText = rest.substr(colon + 1);
  // At most five digits are accumulated, so the unsigned long cannot overflow; 65536 to 99999 fail
  // the range test below.
  if (portText.empty() || portText.size() > 5) malformed(settingName, initRef, "bad port");
  unsigned long port = 0;
  for (char c : portText) {
    if (!std::isdigit(static_cast<unsigned char>(c))) malformed(settingName, initRef, "bad port");
    port = port * 10 + static_cast<unsigned long>(c - '0');
  }
  if (port == 0 || port > 65535) malformed(settingName, initRef, "port out of range");
  for (char c : host) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == ':') malformed(settingName, initRef, "bad host");
  }

  Endpoint endpoint;
  endpoint.text = initRef;
  endpoint.host = host;
  endpoint.port = static_cast<std::uint16_t>(port);
  endpoint.address = resolveIPv4(host);
  if (endpoint.address.empty()) {
    throw Exception("cannot resolve the host \"" + host + "\" of " + settingName + " \"" + initRef + "\"");
  }
  endpoint.loopback = isLoopbackAddress(endpoint.address) && (isNumericIPv4(host) || isLocalhostName(host));
  return endpoint;
}

// Port 7000 gives 7000 % 230 = 100, and port 7230 gives the same id.
std::uint32_t domainIdFor(const Endpoint& endpoint) {
  // Cyclone derives its UDP ports from the domain id; ids up to 229 keep them in range.
  return endpoint.port % 230u;
}

}  // namespace TENA::Middleware::detail
