/*
 * Creates the announcement topic, its quality of service confined to the port's announcement
 * partition, and a reader that a waitset wakes on unread announcements. The reader's constructor
 * creates topic, reader, waitset and read condition in that order, and on any throw deletes what
 * exists before rethrowing. waitUntil blocks on that waitset for the time left before the
 * deadline.
 */
#include "platform/tena/announcements.h"

#include <string>

#include "platform/tena/ddscore.h"
#include "platform/tena/executionidentity.h"

namespace TENA::Middleware::detail {

dds_entity_t createAnnouncementTopic(dds_entity_t participant) {
  return checked(dds_create_topic(participant, &LumorraDds_ExecutionAnnouncement_desc, "LumorraExecutionAnnouncement",
                                  nullptr, nullptr),
                 "creating the execution announcement topic");
}

dds_qos_t* createAnnouncementQos(const Endpoint& endpoint) {
  dds_qos_t* qos = createStateQos();
  const std::string partitionName = announcementPartition(endpoint);
  const char* partition = partitionName.c_str();
  dds_qset_partition(qos, 1, &partition);
  return qos;
}

AnnouncementReader::AnnouncementReader(dds_entity_t participant, const Endpoint& endpoint, const char* waiting) {
  try {
    topic_ = createAnnouncementTopic(participant);
    dds_qos_t* qos = createAnnouncementQos(endpoint);
    reader_ = dds_create_reader(participant, topic_, qos, nullptr);
    // The quality of service is deleted before reader_ is checked, so it is freed when creating
    // the reader fails as well.
    dds_delete_qos(qos);
    checked(reader_, "reading execution announcements");
    waitset_ = checked(dds_create_waitset(participant), waiting);
    // The condition is the reader's child and goes with it.
    const dds_entity_t condition = checked(dds_create_readcondition(reader_, DDS_NOT_READ_SAMPLE_STATE), waiting);
    checked(dds_waitset_attach(waitset_, condition, 0), waiting);
  } catch (...) {
    release();
    throw;
  }
}

AnnouncementReader::~AnnouncementReader() { release(); }

void AnnouncementReader::release() {
  // Deletes in reverse order of creation; a handle still 0 was never created and is skipped, which
  // lets release run after a partial construction.
  for (const dds_entity_t entity : {waitset_, reader_, topic_}) {
    if (entity > 0) dds_delete(entity);
  }
}

bool AnnouncementReader::waitUntil(std::chrono::steady_clock::time_point deadline) const {
  const auto now = std::chrono::steady_clock::now();
  if (now >= deadline) return false;
  // The wait's result is ignored: whether an announcement came or the time ran out, the caller
  // reads again and the next call reports a passed deadline. With 1.5 s left, the wait lasts at
  // most 1,500,000,000 ns.
  dds_waitset_wait(waitset_, nullptr, 0, std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count());
  return true;
}

}  // namespace TENA::Middleware::detail
