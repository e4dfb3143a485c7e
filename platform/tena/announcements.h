#pragma once
// The execution managers' announcements on the wire: one topic, in one partition per
// port, with the quality of service of keyed state. The manager writes them; joiners
// and a manager about to start read them. Not for the program's own code.

#include <dds/dds.h>

#include <chrono>

#include "platform/tena/endpoint.h"
#include "lumorradds.h"  // generated from lumorradds.idl

namespace TENA::Middleware::detail {

dds_entity_t createAnnouncementTopic(dds_entity_t participant);
// The keyed-state quality of service in the announcement partition of the endpoint's
// port; the caller deletes it.
dds_qos_t* createAnnouncementQos(const Endpoint& endpoint);

// A reader of the announcements at the endpoint's port, woken by new ones. Deletes what
// it made when it goes; its participant must outlive it. `waiting` names what the
// reader is for in failure messages.
class AnnouncementReader {
 public:
  AnnouncementReader(dds_entity_t participant, const Endpoint& endpoint, const char* waiting);
  ~AnnouncementReader();
  AnnouncementReader(const AnnouncementReader&) = delete;
  AnnouncementReader& operator=(const AnnouncementReader&) = delete;

  // Hands every live announcement the reader holds now (up to 16) to f, until f returns
  // false.
  template <typename F>
  void forEachLive(F&& f) const {
    constexpr int kMax = 16;
    void* samples[kMax] = {};
    dds_sample_info_t infos[kMax];
    const int n = dds_read(reader_, samples, infos, kMax, kMax);
    for (int i = 0; i < n; ++i) {
      if (!infos[i].valid_data || infos[i].instance_state != DDS_IST_ALIVE) continue;
      if (!f(*static_cast<const LumorraDds_ExecutionAnnouncement*>(samples[i]))) break;
    }
    if (n > 0) dds_return_loan(reader_, samples, n);
  }

  // False at once when the deadline has passed; otherwise waits until an announcement
  // arrives or the deadline passes, and returns true.
  bool waitUntil(std::chrono::steady_clock::time_point deadline) const;

 private:
  void release();
  dds_entity_t topic_ = 0;
  dds_entity_t reader_ = 0;
  dds_entity_t waitset_ = 0;
};

}  // namespace TENA::Middleware::detail
