#include "config/middlewareconfig.h"

#include <cctype>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>

#include "platform/text/cnumber.h"

namespace {

// A line holds at most this many characters (the line break and a carriage return
// before it not counted).
constexpr std::size_t kMaxLineLength = 1999;

enum class LineStatus { Read, TooLong, EndOfFile };

// Reads one line without its line break. A longer line than kMaxLineLength is read to
// its end all the same and reported as TooLong, so that no line, however long, can
// stall the reader or be split into several.
LineStatus readLine(std::istream& in, std::string& line) {
  line.clear();
  std::size_t length = 0;
  bool sawAnything = false;
  std::streambuf* buffer = in.rdbuf();
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      break;
    }
    sawAnything = true;
    if (c == '\n') break;
    // Room for one character more than allowed, so that a carriage return before the
    // line feed can still be taken off a line of the full length.
    if (length <= kMaxLineLength) line.push_back(static_cast<char>(c));
    ++length;
  }
  if (!line.empty() && line.back() == '\r' && length <= kMaxLineLength + 1) {
    line.pop_back();
    --length;
  }
  if (!sawAnything) return LineStatus::EndOfFile;
  return length > kMaxLineLength ? LineStatus::TooLong : LineStatus::Read;
}

}  // namespace

MiddlewareConfig::MiddlewareConfig() : messages_(&std::cout) {}

void MiddlewareConfig::setFileName(std::string name) { fileName = std::move(name); }

void MiddlewareConfig::readFile() {
  problems_.clear();
  fileFound_ = false;
  std::ifstream file;
  try {
    // A directory opens like a file but cannot be read: it is as good as missing.
    std::error_code notAsked;
    if (!std::filesystem::is_directory(fileName, notAsked)) file.open(fileName);
    if (!file.is_open()) {
      if (messages_) *messages_ << "No Configuration file (" << fileName << ") found." << std::endl;
      problems_.push_back(fileName + " not found");
      return;
    }
    fileFound_ = true;
    std::string line;
    for (long lineNumber = 1; !file.eof(); ++lineNumber) {
      // A line too long for the reader's buffer is passed over whole: a cut-off value
      // would be used without anyone noticing.
      const LineStatus status = readLine(file, line);
      if (status == LineStatus::TooLong) {
        problems_.push_back(fileName + ": line " + std::to_string(lineNumber) + " is longer than " +
                            std::to_string(kMaxLineLength) + " characters and was passed over");
      }
      if (status != LineStatus::Read || line.empty()) continue;
      applyLine(line);
    }
    file.close();
  } catch (const std::exception& e) {
    if (messages_) *messages_ << "Exception processing Configuration file (" << fileName << "): " << e.what() << std::endl;
    problems_.push_back(fileName + " could not be read: " + e.what());
  } catch (...) {
    if (messages_) *messages_ << "Unknown exception processing Configuration file (" << fileName << ")." << std::endl;
    problems_.push_back(fileName + " could not be read");
  }
  if (file.is_open()) file.close();
}

void MiddlewareConfig::applyLine(const std::string& line) {
  const std::size_t equals = line.find('=');
  // A line without '=' is its own key and its own value.
  const std::string key = equals == std::string::npos ? line : line.substr(0, equals);
  const std::string value = equals == std::string::npos ? line : line.substr(equals + 1);

  if (key == "TENA.ORBdefaultInitRef") {
    orbDefaultInitRef = value;
  } else if (key == "TENA.executionName") {
    executionName = value;
  } else if (key == "TENA.ORBlistenEndpoints") {
    orbListenEndpoints = value;
  } else if (key == "TENA.sessionName") {
    sessionName = value;
  } else if (key == "TENA.LTP_latitude") {
    ltpLatitude = platform::text::atofC(value.c_str());
  } else if (key == "TENA.LTP_longitude") {
    ltpLongitude = platform::text::atofC(value.c_str());
  } else if (key == "TENA.LTP_azimuth") {
    ltpAzimuth = platform::text::atofC(value.c_str());
  } else if (key == "TENA.LTP_XFalseOrigin") {
    ltpXFalseOrigin = platform::text::atofC(value.c_str());
  } else if (key == "TENA.LTP_YFalseOrigin") {
    ltpYFalseOrigin = platform::text::atofC(value.c_str());
  } else if (key == "TENA.LTP_HeightOffset") {
    ltpHeightOffset = platform::text::atofC(value.c_str());
  } else if (key == "Lumorra.pollingTrace") {
    if (value == "on" || value == "off") {
      pollingTrace = value == "on";
    } else {
      problems_.push_back(fileName + ": Lumorra.pollingTrace must be on or off, not '" + value + "'");
    }
  } else if (key == "Lumorra.followObject") {
    // Kept as written, like every value; but a blank at either end is almost certainly
    // a slip that would leave the generator following nothing, so it is named.
    followObject = value;
    if (!value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) ||
                           std::isspace(static_cast<unsigned char>(value.back())))) {
      problems_.push_back(fileName + ": Lumorra.followObject '" + value +
                          "' begins or ends with a blank, which no object name does");
    }
  }
}
