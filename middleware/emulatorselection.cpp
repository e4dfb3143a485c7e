/*
 * Walks the discovered-object list once per poll cycle. It can write trace lines, then copies
 * publication states into EmulatorState through storeInEmulatorState, either for every entry in
 * list order or only for the last entry whose name matches exactly. lastNamed does the name scan
 * for both followedObject and pollDiscoveredObjects, so the two agree on which object is followed
 * and how many share its name.
 */
#include "middleware/emulatorselection.h"

#include <ostream>

#include "middleware/emulatorstatecopy.h"
#include "platform/trace/latencytrace.h"

namespace {

// The publication state is fetched only here, so objects that are not copied are never fetched; a
// StateStored trace moment is noted after each store.
void copyIntoEmulatorState(const DCT::Utils::ManagedPtr<Brevik::QuillEmulator::Proxy>& entry) {
  DCT::Utils::ManagedPtr<Brevik::QuillEmulator::Proxy> pQuillEmulatorProxy = entry;
  DCT::Utils::SmartPtr<Brevik::QuillEmulator::ImmutablePublicationState> pubState =
      pQuillEmulatorProxy->getPublicationState();
  storeInEmulatorState(*pubState);
  platform::trace::note(platform::trace::Moment::StateStored, 0);
}

// Scans the whole list and keeps the last exact match: for names A, B, A it returns the third
// entry with count 2; no match gives null and count 0.
const DCT::Utils::ManagedPtr<Brevik::QuillEmulator::Proxy>* lastNamed(
    const Brevik::QuillEmulator::BasicImpl::DiscoveredSDOlist& list, const std::string& name, std::size_t& count) {
  const DCT::Utils::ManagedPtr<Brevik::QuillEmulator::Proxy>* found = nullptr;
  count = 0;
  for (const auto& entry : list) {
    if (entry->getObjectName() != name) continue;
    found = &entry;
    ++count;
  }
  return found;
}

}  // namespace

const Brevik::QuillEmulator::Proxy* followedObject(const Brevik::QuillEmulator::BasicImpl::DiscoveredSDOlist& list,
                                                   const std::string& name, std::size_t* namesakes) {
  std::size_t count = 0;
  const auto* found = lastNamed(list, name, count);
  if (namesakes != nullptr) *namesakes = count;
  return found != nullptr ? found->get() : nullptr;
}

PollOutcome pollDiscoveredObjects(const Brevik::QuillEmulator::BasicImpl::DiscoveredSDOlist& list,
                                  const std::string& followName, std::ostream* trace) {
  PollOutcome outcome;
  // An empty list returns {0, 0} before any trace line is written.
  if (list.empty()) return outcome;
  outcome.objects = list.size();
  // One flush per cycle rather than per line: with many objects the flushes, not the
  // text, were what the trace cost.
  if (trace != nullptr) {
    *trace << "Number of Quill = " << list.size() << '\n';
    for (std::size_t k = 1; k <= list.size(); ++k) *trace << "Stuff for Quill # " << k << '\n';
    trace->flush();
  }
  if (followName.empty()) {
    for (const auto& entry : list) copyIntoEmulatorState(entry);
    return outcome;
  }
  if (const auto* followed = lastNamed(list, followName, outcome.namesakes)) copyIntoEmulatorState(*followed);
  return outcome;
}
