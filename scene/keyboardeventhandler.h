#pragma once
// Binds keys of the render window to plain functions, run when a key goes down (once
// per press, however long the key is held) or when it comes up (on every release).
// The program installs none; it is there for views that want keys of their own.

#include <map>

#include <osgGA/GUIActionAdapter>
#include <osgGA/GUIEventAdapter>
#include <osgGA/GUIEventHandler>

class keyboardEventHandler : public osgGA::GUIEventHandler {
 public:
  using functionType = void (*)();

  struct functionStatusType {
    functionType callback = nullptr;
    int pressState = 0;  // 0 = key up, 1 = key down; used by pressFunctions only
  };

  // Runs the function when the key goes down. A key already registered keeps its
  // first function: the call prints "duplicate key '<key>' ignored." and returns false.
  bool registerKeyFunction(int key, functionType function);
  // trigger 1 registers for key-down, anything else for key-up.
  bool registerKeyFunction(int key, int trigger, functionType function);

  bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
  using osgGA::GUIEventHandler::handle;

  std::map<int, functionStatusType> pressFunctions;
  std::map<int, functionStatusType> releaseFunctions;
};
