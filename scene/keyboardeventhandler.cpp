/*
 * Dispatches render-window key events to functions kept in two tables keyed by key code, one for
 * presses and one for releases. Both registration overloads go through registerIn, which refuses a
 * key already in the chosen table. handle runs a press function only while its entry's pressState
 * is 0, and a key-up resets that state before any release function runs.
 */
#include "scene/keyboardeventhandler.h"

#include <iostream>

namespace {

bool registerIn(std::map<int, keyboardEventHandler::functionStatusType>& table, int key,
                keyboardEventHandler::functionType function) {
  // Checked first because table[key] would create or overwrite the entry, replacing the first
  // function.
  if (table.count(key) != 0) {
    std::cout << "duplicate key '" << key << "' ignored." << std::endl;
    return false;
  }
  table[key].callback = function;
  return true;
}

}  // namespace

bool keyboardEventHandler::registerKeyFunction(int key, functionType function) {
  return registerIn(pressFunctions, key, function);
}

bool keyboardEventHandler::registerKeyFunction(int key, int trigger, functionType function) {
  // Any trigger other than 1, for example 0 or 2, selects releaseFunctions.
  return registerIn(trigger == 1 ? pressFunctions : releaseFunctions, key, function);
}

bool keyboardEventHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter&) {
  switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::KEYDOWN: {
      auto entry = pressFunctions.find(ea.getKey());
      if (entry == pressFunctions.end()) return false;
      // The window system repeats key-down while a key is held; only the first counts.
      if (entry->second.pressState == 0) {
        entry->second.pressState = 1;
        entry->second.callback();
      }
      return true;
    }
    case osgGA::GUIEventAdapter::KEYUP: {
      auto pressed = pressFunctions.find(ea.getKey());
      // Reset even when the key has no release function, so the next press runs its function
      // again.
      if (pressed != pressFunctions.end()) pressed->second.pressState = 0;
      auto released = releaseFunctions.find(ea.getKey());
      if (released == releaseFunctions.end()) return false;
      released->second.callback();
      return true;
    }
    default:
      return false;
  }
}
