#pragma once
// A fleet of emulated objects from one command line: options that describe each object
// take one value for every object, or one value per object separated by commas
// (--name Quill1,Quill2,Quill3 --centre-x 0,300,-300).

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// The values of a per-object option: "a,b,c" gives three, "a" one. Empty entries stay,
// so that a list with a slip in it ("a,,c") is refused rather than shortened.
std::vector<std::string> splitPerObject(const std::string& value);

// How many objects there are: objectsOption when given (above 0), else the length of the
// longest list, else 1. Throws std::invalid_argument, naming the option, when a list has
// neither one value nor one per object.
int fleetSize(int objectsOption, const std::map<std::string, std::size_t>& listLengths);

// Value k (1 to the fleet's size) of a list that has one value for all or one per object.
template <typename T>
const T& forObject(const std::vector<T>& values, int k) {
  return values.size() == 1 ? values.front() : values.at(static_cast<std::size_t>(k - 1));
}

// The objects' names: the names given, one per object, or else prefix1, prefix2, ...
// Throws std::invalid_argument for an empty name, a name that begins or ends with a
// blank, or two objects of the same name (a follower could not tell them apart).
std::vector<std::string> objectNames(const std::vector<std::string>& names, const std::string& prefix, int count);
