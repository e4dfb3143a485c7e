#pragma once
// One polling cycle's walk of the discovered emulator objects: the trace lines for every
// object, and the copy into EmulatorState of every object in list order (the last one
// wins) or, when the generator follows one object by name, of that one only.

#include <cstddef>
#include <iosfwd>
#include <string>

#include "platform/tena/quillemulatorbasic.h"

struct PollOutcome {
  std::size_t objects = 0;    // in the list this cycle
  std::size_t namesakes = 0;  // of them, named as the followed object; 0 while it is absent

  friend bool operator==(const PollOutcome&, const PollOutcome&) = default;
};

// The object followed under that name: the last one in the list that carries it exactly
// (the newest discovered, when a restarted publisher's object arrives before its old
// one has gone), or null. namesakes receives how many carry it.
const Brevik::QuillEmulator::Proxy* followedObject(const Brevik::QuillEmulator::BasicImpl::DiscoveredSDOlist& list,
                                                   const std::string& name, std::size_t* namesakes = nullptr);

// Writes "Number of Quill = n" and "Stuff for Quill # k" for each object to trace (when
// not null, flushed once at the end of the cycle) and stores publication states into
// EmulatorState: with followName empty, each object's in list order; otherwise only the
// followed object's, and nothing while it is absent, so the fields keep their values.
// Only the objects copied have their publication state fetched.
PollOutcome pollDiscoveredObjects(const Brevik::QuillEmulator::BasicImpl::DiscoveredSDOlist& list,
                                  const std::string& followName, std::ostream* trace);
