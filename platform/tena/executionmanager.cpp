/*
 * Runs an execution manager and lets others find one. The constructor parses the endpoint, plans
 * the transport, derives the execution's partition and served addresses, joins the domain through
 * a participant and writes one announcement. findServingManager is the joiner's side: with a
 * participant and announcement reader of its own, it scans live announcements for one with the
 * execution's name from a manager the endpoint means, waiting for new ones until the given time
 * has passed. countPeerParticipants counts the other live participants the built-in participant
 * topic reports.
 */
#include "platform/tena/executionmanager.h"

#include <unistd.h>

#include <chrono>
#include <optional>

#include "platform/tena/announcements.h"
#include "platform/tena/ddscore.h"
#include "platform/tena/executionidentity.h"
#include "platform/tena/middleware.h"

namespace TENA::Middleware {
namespace detail {

// The announcement's string fields point into these strings when it is written.
struct ExecutionManagerCore {
  Endpoint endpoint;
  TransportPlan transport;
  std::string executionName;
  std::string executionPartition;
  std::string servedAddresses;
  std::unique_ptr<Participant> participant;
  dds_entity_t writer = 0;
  dds_entity_t participantReader = 0;
};

}  // namespace detail

using detail::checked;

ExecutionManager::ExecutionManager(const std::string& orbDefaultInitRef, const std::string& executionName)
    : core_(std::make_unique<detail::ExecutionManagerCore>()) {
  // Checked before any DDS entity exists, so an empty name creates nothing.
  if (executionName.empty()) throw Exception("empty execution name");
  core_->endpoint = detail::parseEndpoint(orbDefaultInitRef);
  core_->transport = detail::planTransport(core_->endpoint);
  core_->executionName = executionName;
  // The partition comes from the identity address rather than from how other hosts resolve the
  // endpoint; joiners take it from the announcement.
  core_->executionPartition = detail::executionPartition(detail::identityAddress(core_->endpoint, core_->transport),
                                                         core_->endpoint.port, executionName);
  core_->servedAddresses = detail::joinAddresses(
      detail::servedAddresses(core_->endpoint, core_->transport, detail::upIPv4Interfaces()));
  core_->participant = std::make_unique<detail::Participant>(core_->endpoint, core_->transport);
  const dds_entity_t participant = core_->participant->handle;

  const dds_entity_t topic = detail::createAnnouncementTopic(participant);
  dds_qos_t* qos = detail::createAnnouncementQos(core_->endpoint);
  const dds_entity_t writer = dds_create_writer(participant, topic, qos, nullptr);
  // Freed before the writer is checked, so it is released when creating the writer fails too.
  dds_delete_qos(qos);
  core_->writer = checked(writer, "announcing the execution");

  char host[256] = {};
  // Passing one byte less than the buffer leaves its zero-filled last byte as terminator, even
  // when the name is truncated.
  gethostname(host, sizeof host - 1);
  LumorraDds_ExecutionAnnouncement announcement{};
  // The casts only satisfy the generated type's char pointer fields; the strings stay owned by
  // core_.
  announcement.executionName = const_cast<char*>(core_->executionName.c_str());
  announcement.executionPartition = const_cast<char*>(core_->executionPartition.c_str());
  announcement.servedAddresses = const_cast<char*>(core_->servedAddresses.c_str());
  announcement.endpoint = const_cast<char*>(core_->endpoint.text.c_str());
  announcement.managerHost = host;
  announcement.managerProcessId = static_cast<int32_t>(getpid());
  checked(dds_write(core_->writer, &announcement), "announcing the execution");

  // countPeerParticipants reads from this reader.
  core_->participantReader =
      checked(dds_create_reader(participant, DDS_BUILTIN_TOPIC_DCPSPARTICIPANT, nullptr, nullptr),
              "watching participants");
}

ExecutionManager::~ExecutionManager() {
  // Deleting the writer disposes the announcement: joiners stop finding the execution.
  dds_delete(core_->writer);
}

const std::string& ExecutionManager::getEndpoint() const { return core_->endpoint.text; }
const std::string& ExecutionManager::getExecutionName() const { return core_->executionName; }

int ExecutionManager::countPeerParticipants() const {
  constexpr int kMax = 256;
  void* samples[kMax] = {};
  dds_sample_info_t infos[kMax];
  // dds_read rather than take leaves the samples for the next count; at most 256 participants are
  // seen.
  const int n = dds_read(core_->participantReader, samples, infos, kMax, kMax);
  // No samples or an error code give 0, with no loan to return.
  if (n <= 0) return 0;
  int alive = 0;
  for (int i = 0; i < n; ++i) {
    if (infos[i].valid_data && infos[i].instance_state == DDS_IST_ALIVE) ++alive;
  }
  dds_return_loan(core_->participantReader, samples, n);
  // Three alive participants, the manager's own among them, give 2 peers.
  return alive > 0 ? alive - 1 : 0;  // the manager's own participant is among them
}

std::optional<ServingManager> findServingManager(const std::string& orbDefaultInitRef,
                                                 const std::string& executionName, std::chrono::milliseconds wait) {
  const detail::Endpoint endpoint = detail::parseEndpoint(orbDefaultInitRef);
  const detail::TransportPlan transport = detail::planTransport(endpoint);
  // This participant and reader exist only for the search and are deleted when it returns.
  const detail::Participant participant(endpoint, transport);
  const detail::AnnouncementReader announcements(participant.handle, endpoint, "looking for execution managers");

  // This host's non-loopback addresses, needed for endpoints whose name resolves to a loopback
  // address here.
  const auto ownAddresses = detail::networkAddresses(detail::upIPv4Interfaces());
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // The do-while scans once even with a zero wait, then again after each wake-up until the
  // deadline.
  do {
    std::optional<ServingManager> found;
    announcements.forEachLive([&](const LumorraDds_ExecutionAnnouncement& a) {
      // Returning true keeps scanning; the match below returns false to stop.
      if (executionName != a.executionName) return true;
      if (!detail::managerIsAtEndpoint(endpoint, detail::splitAddresses(a.servedAddresses), ownAddresses)) return true;
      // The strings are copied out because the sample goes back on loan when forEachLive ends.
      found = ServingManager{a.executionName, a.endpoint, a.servedAddresses, a.managerHost, a.managerProcessId};
      return false;
    });
    if (found) return found;
  } while (announcements.waitUntil(deadline));
  return std::nullopt;
}

}  // namespace TENA::Middleware
