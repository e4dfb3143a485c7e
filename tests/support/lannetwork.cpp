/*
 * Builds a small LAN out of Linux network namespaces by running ip and bridge through the shell. A
 * bridge namespace holds br0, and each host namespace is joined to it by a veth pair, with
 * 10.77.0.(k+1)/24 on its eth0. Names carry the pid and a per-process serial, so sweepLeftovers
 * can remove those of dead processes. A guardian shell, started before anything is made, removes
 * them if this process ends without its destructor. command and run execute inside a host
 * namespace, and setHostsFile writes the file that ip netns exec mounts over /etc/hosts.
 */
#include "tests/support/lannetwork.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {

// Names are "lumlan<pid>-<serial>-<role>", so that a sweep can tell whose they are.
constexpr std::string_view kPrefix = "lumlan";
const std::filesystem::path kNamespaceDir = "/run/netns";
const std::filesystem::path kHostsFilesDir = "/etc/netns";
// ip and bridge live in the system directories, which a test's PATH may lack.
const std::string kPath = "PATH=/usr/sbin:/sbin:/usr/bin:/bin:$PATH; ";

struct Outcome {
  int status;
  std::string output;
};

Outcome shell(const std::string& command) {
  Outcome outcome{-1, ""};
  // Standard error is merged into the captured output. The result keeps status -1 when popen fails
  // or the shell dies by a signal.
  FILE* pipe = popen((kPath + command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[512];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

void checked(const std::string& command) {
  const auto outcome = shell(command);
  if (outcome.status != 0) throw std::runtime_error("test network: `" + command + "` failed: " + outcome.output);
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  // Each single quote becomes '\'', so it's turns into 'it'\''s' and reaches sh -c as one
  // argument.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ipProgram() {
  // command returns an argv without the kPath prefix, so ip is looked for in the system
  // directories first; a bare "ip" is the fallback.
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "ip";
}

// Kills what still runs in the namespaces (only processes of this test run, by their
// ids) and removes them with their hosts files. Every step may find its object gone.
std::string removalScript(const std::vector<std::string>& namespaces) {
  std::string script;
  for (const auto& ns : namespaces) {
    // Every error is silenced, so a namespace already deleted or without processes does not stop
    // the rest.
    script += "for p in $(ip netns pids " + ns + " 2>/dev/null); do kill -9 $p 2>/dev/null; done; ip netns del " + ns +
              " 2>/dev/null; rm -rf " + (kHostsFilesDir / ns).string() + "; ";
  }
  // rmdir succeeds only when /etc/netns is empty, and the final true makes the script's status 0.
  return script + "rmdir " + kHostsFilesDir.string() + " 2>/dev/null; true";
}

// The pid in a name of ours, or 0 for names that are not ours.
pid_t ownerOf(const std::string& name) {
  // "lumlan1234-2-lan" gives 1234. "lumlan-2" gives 0, because the dash comes straight after the
  // prefix, and a part that does not start with digits makes stol throw, which also gives 0.
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
  const auto dash = name.find('-', kPrefix.size());
  if (dash == std::string::npos || dash == kPrefix.size()) return 0;
  try {
    return static_cast<pid_t>(std::stol(name.substr(kPrefix.size(), dash - kPrefix.size())));
  } catch (const std::exception&) {
    return 0;
  }
}

// Signal 0 only tests for existence; EPERM means the process exists but belongs to another user,
// so it counts as alive.
bool processAlive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// A process outside this one's process tree that waits for the write end of a pipe to
// close, which happens however this process ends, and then removes the namespaces.
int startGuardian(const std::vector<std::string>& namespaces) {
  int fds[2];
  // Both ends are close-on-exec, so no program this process starts later inherits the write end
  // and keeps the guardian waiting after this process is gone.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  // The read end is handed over as descriptor 3; keep it from being 3 already, where
  // dup2 would leave it closed on exec.
  const int readEnd = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
  close(fds[0]);
  // cat reaches end of file only when every write end is closed. The subshell runs in the
  // background, so the guardian outlives the short-lived sh that started it.
  const std::string script = kPath + "( cat <&3 >/dev/null; " + removalScript(namespaces) + " ) &";
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 onto 3 clears close-on-exec for that descriptor only, and the standard streams go to
  // /dev/null.
  posix_spawn_file_actions_adddup2(&actions, readEnd, 3);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent keeps only the write end; it is returned and stored in guardianPipe_.
  close(readEnd);
  if (rc != 0) {
    close(fds[1]);
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);  // the shell leaves at once; its background part stays
  return fds[1];
}

// The atomic serial gives each network in this process a distinct prefix, even when networks are
// built from different threads.
std::atomic<int> serial{0};

}  // namespace

std::optional<std::string> LanNetwork::unavailableReason() {
  // The local static runs the probes once per process and reuses the answer. A nullopt result
  // means the networks can be built.
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    if (geteuid() != 0) return "making network namespaces needs root";
    const std::string probe = std::string(kPrefix) + std::to_string(getpid()) + "-probe";
    const auto added = shell("ip netns add " + probe);
    // The probe namespace is deleted whether or not the add succeeded.
    shell("ip netns del " + probe);
    if (added.status != 0) return "cannot make a network namespace here: " + added.output;
    const auto bridge = shell("ip netns add " + probe + " && ip -n " + probe + " link add br0 type bridge");
    shell("ip netns del " + probe);
    if (bridge.status != 0) return "cannot make a bridge inside a network namespace here: " + bridge.output;
    return std::nullopt;
  }();
  return reason;
}

void LanNetwork::sweepLeftovers() {
  std::vector<std::string> stale;
  for (const auto& dir : {kNamespaceDir, kHostsFilesDir}) {
    std::error_code error;
    // With the error_code overload, a directory that does not exist yields no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      const std::string name = entry.path().filename().string();
      const pid_t owner = ownerOf(name);
      // Only names in this scheme are removed, and only when their pid is neither this process nor
      // still alive.
      if (owner != 0 && owner != getpid() && !processAlive(owner)) stale.push_back(name);
    }
  }
  if (!stale.empty()) shell(removalScript(stale));
}

LanNetwork::LanNetwork(int hostCount) {
  if (hostCount < 1 || hostCount > 200) throw std::runtime_error("test network: bad host count");
  sweepLeftovers();
  // For pid 4321 and its second network the prefix is "lumlan4321-2", the bridge
  // "lumlan4321-2-lan" and the hosts "lumlan4321-2-h0" and so on.
  prefix_ = std::string(kPrefix) + std::to_string(getpid()) + "-" + std::to_string(++serial);
  bridgeNamespace_ = prefix_ + "-lan";
  for (int k = 0; k < hostCount; ++k) hosts_.push_back(prefix_ + "-h" + std::to_string(k));
  std::vector<std::string> all = hosts_;
  all.push_back(bridgeNamespace_);
  // The guardian exists before the first namespace is made, so a crash partway through leaves
  // nothing behind. If it cannot start, the value is -1 and only removeAll cleans up.
  guardianPipe_ = startGuardian(all);

  try {
    checked("ip netns add " + bridgeNamespace_);
    checked("ip -n " + bridgeNamespace_ + " link add br0 type bridge");
    checked("ip -n " + bridgeNamespace_ + " link set br0 up");
    for (int k = 0; k < hostCount; ++k) {
      const std::string& ns = hosts_[k];
      const std::string port = "v" + std::to_string(k);
      checked("ip netns add " + ns);
      // The veth end vk stays in the bridge namespace as a bridge port; its peer moves into the
      // host namespace as eth0.
      checked("ip -n " + bridgeNamespace_ + " link add " + port + " type veth peer name eth0 netns " + ns);
      checked("ip -n " + bridgeNamespace_ + " link set " + port + " master br0 up");
      checked("ip -n " + ns + " link set lo up");
      checked("ip -n " + ns + " addr add " + address(k) + "/24 dev eth0");
      checked("ip -n " + ns + " link set eth0 up");
      // Programs that send to a group without naming an interface need a route for it.
      checked("ip -n " + ns + " route add 224.0.0.0/4 dev eth0");
    }
    for (int k = 0; k < hostCount; ++k) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // LOWER_UP means eth0 has a carrier, the bridge end is up, and frames can pass. Each host
      // gets its own 10 second deadline.
      while (shell("ip -n " + hosts_[k] + " link show eth0").output.find("LOWER_UP") == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("test network: eth0 never came up");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  } catch (...) {
    // A constructor that throws never reaches the destructor, so the partial network is removed
    // here.
    removeAll();
    throw;
  }
}

LanNetwork::~LanNetwork() { removeAll(); }

// Closing the write end afterwards lets the guardian's cat end; its removal script then finds
// everything already gone.
void LanNetwork::removeAll() noexcept {
  std::vector<std::string> all = hosts_;
  all.push_back(bridgeNamespace_);
  shell(removalScript(all));
  if (guardianPipe_ >= 0) close(guardianPipe_);
  guardianPipe_ = -1;
}

std::string LanNetwork::address(int host) const { return "10.77.0." + std::to_string(host + 1); }

std::vector<std::string> LanNetwork::command(int host, const std::vector<std::string>& argv,
                                             const std::vector<std::string>& environment) const {
  // The result is ip netns exec ns, then /usr/bin/env with the assignments when any are given,
  // then argv.
  std::vector<std::string> out = {ipProgram(), "netns", "exec", hostNamespace(host)};
  if (!environment.empty()) {
    out.push_back("/usr/bin/env");
    out.insert(out.end(), environment.begin(), environment.end());
  }
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

int LanNetwork::run(int host, const std::string& shellCommand, std::string* output) const {
  // The command runs under sh inside the namespace and returns the exit status, with standard
  // error merged into the output.
  const auto outcome = shell("ip netns exec " + hostNamespace(host) + " sh -c " + quoted(shellCommand));
  if (output != nullptr) *output = outcome.output;
  return outcome.status;
}

void LanNetwork::setHostsFile(int host, const std::string& content) {
  const auto dir = kHostsFilesDir / hostNamespace(host);
  // ip netns exec mounts the hosts file in /etc/netns/ns over /etc/hosts for programs run in that
  // namespace.
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "hosts") << content;
}

void LanNetwork::blockMulticast() {
  // Without snooping every multicast frame is flooded, and a port without mcast_flood
  // gets none of them.
  checked("ip -n " + bridgeNamespace_ + " link set br0 type bridge mcast_snooping 0");
  // v0 to v(n-1) are the bridge ports made for the hosts in the constructor.
  for (int k = 0; k < hostCount(); ++k) {
    checked("bridge -n " + bridgeNamespace_ + " link set dev v" + std::to_string(k) + " mcast_flood off");
  }
}

}  // namespace testing_support
