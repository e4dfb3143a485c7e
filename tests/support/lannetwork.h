#pragma once
// Test hosts on a private LAN: each host is a network namespace with one interface, eth0,
// at 10.77.0.<k+1>/24, cabled by a veth pair to one bridge that lives in a namespace of
// its own. Nothing is made in the machine's own namespace, and nothing sent inside
// leaves the namespaces. Programs run on a host through `ip netns exec`, which also puts
// the host's own /etc/hosts (setHostsFile) in place for them.
//
// Everything is removed on every path: by the destructor; by a guardian process that
// does the same when the test process dies without it (a crash, a kill on time-out); and
// by a sweep, at the next construction, of what a run whose process is gone left behind.
// Needs root; unavailableReason() says why not where namespaces cannot be made.

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class LanNetwork {
 public:
  // Why this machine cannot make test hosts here, or nothing when it can.
  static std::optional<std::string> unavailableReason();

  // Throws std::runtime_error, after removing whatever was made, when a step fails.
  explicit LanNetwork(int hostCount);
  // Kills every process still running on the hosts and removes the namespaces and the
  // hosts files.
  ~LanNetwork();
  LanNetwork(const LanNetwork&) = delete;
  LanNetwork& operator=(const LanNetwork&) = delete;

  int hostCount() const { return static_cast<int>(hosts_.size()); }
  const std::string& hostNamespace(int host) const { return hosts_.at(host); }
  std::string address(int host) const;  // 10.77.0.<host+1>
  static constexpr const char* kNetmask = "255.255.255.0";

  // argv to start the program on the host, with the environment variables given as
  // NAME=value added.
  std::vector<std::string> command(int host, const std::vector<std::string>& argv,
                                   const std::vector<std::string>& environment = {}) const;
  // Runs a shell command line on the host and returns its exit status; its output goes
  // to *output when given.
  int run(int host, const std::string& shellCommand, std::string* output = nullptr) const;

  // The host's /etc/hosts for programs started from now on.
  void setHostsFile(int host, const std::string& content);

  // The bridge passes no multicast from now on (unicast, ARP and broadcast still pass).
  void blockMulticast();

  // Removes what runs whose process is gone left behind.
  static void sweepLeftovers();

 private:
  void removeAll() noexcept;
  std::string prefix_;
  std::string bridgeNamespace_;
  std::vector<std::string> hosts_;
  int guardianPipe_ = -1;
};

}  // namespace testing_support
