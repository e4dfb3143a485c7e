/*
 * Turns per-object option values into a fleet of objects. splitPerObject cuts a comma list into
 * entries. fleetSize settles the object count and checks every list length against it. objectNames
 * builds the names through forObject and checks them. Each check throws std::invalid_argument with
 * a message meant for the command-line user.
 */
#include "tools/quill-emulator/fleet.h"

#include <algorithm>
#include <cctype>
#include <set>

// Examples: "a,,c" gives "a", "", "c"; an empty string gives one empty entry; "a," gives "a" and
// an empty entry.
std::vector<std::string> splitPerObject(const std::string& value) {
  std::vector<std::string> values;
  std::string::size_type start = 0;
  for (;;) {
    const auto comma = value.find(',', start);
    values.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return values;
    start = comma + 1;
  }
}

int fleetSize(int objectsOption, const std::map<std::string, std::size_t>& listLengths) {
  std::size_t size = objectsOption > 0 ? static_cast<std::size_t>(objectsOption) : 1;
  if (objectsOption <= 0) {
    for (const auto& [option, length] : listLengths) size = std::max(size, length);
  }
  // Lists are checked only after the size is settled. With --objects 3, a list of 2 fails. Without
  // --objects, lists of lengths 1 and 4 give 4 objects.
  for (const auto& [option, length] : listLengths) {
    if (length != 1 && length != size) {
      throw std::invalid_argument(option + " has " + std::to_string(length) + " values for " + std::to_string(size) +
                                  " objects: give one value for all or one per object");
    }
  }
  return static_cast<int>(size);
}

std::vector<std::string> objectNames(const std::vector<std::string>& names, const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int k = 1; k <= count; ++k) {
    out.push_back(names.empty() ? prefix + std::to_string(k) : forObject(names, k));
  }
  // This is checked after the loop because forObject would repeat a single name for every object.
  // The message here is clearer than the duplicate-name error below would be.
  if (names.size() == 1 && count > 1) {
    throw std::invalid_argument("--name gives one name for " + std::to_string(count) +
                                " objects: give one per object, or --name-prefix");
  }
  std::set<std::string> seen;
  for (const std::string& name : out) {
    if (name.empty()) throw std::invalid_argument("an object name is empty");
    if (std::isspace(static_cast<unsigned char>(name.front())) || std::isspace(static_cast<unsigned char>(name.back()))) {
      throw std::invalid_argument("the object name '" + name + "' begins or ends with a blank");
    }
    // set::insert reports false for a name already seen.
    if (!seen.insert(name).second) throw std::invalid_argument("two objects are named '" + name + "'");
  }
  return out;
}
