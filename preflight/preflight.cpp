#include "preflight/preflight.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <exception>

#include "preflight/modelsearch.h"
#include "platform/tena/endpoint.h"
#include "platform/tena/middleware.h"

namespace preflight {
namespace {

std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string describeParseFailure(const SceneConfigFileContents& file) {
  const std::string name = kSceneConfigFileName;
  if (file.parse.code == kXmlFileNotFound) return name + " not found";
  std::string text = name + ": " + xmlErrorText(file.parse.code) + " at line " + std::to_string(file.parse.line) +
                     ", column " + std::to_string(file.parse.column);
  if (file.parse.code == kXmlFirstTagNotFound) text += " (the root element must be VAVID)";
  return text;
}

void checkModel(const char* role, const std::string& fileName, const osgDB::FilePathList& searchPath,
                std::vector<std::string>& problems) {
  if (fileName.empty()) return;  // reported as a missing element
  const std::string found = findModelFile(fileName, searchPath);
  if (found.empty()) {
    problems.push_back(std::string(role) + " model '" + fileName + "' not found in " +
                       describeModelSearchPath(searchPath));
  } else if (!modelFormatReadable(fileName)) {
    problems.push_back(describeModelProblem(role, fileName, searchPath));
  }
}

// Letters, digits and hyphens in dot-separated labels of up to 63 characters, and a
// last label that is not all digits (which would be a mistyped address, such as
// 239.255.42.300).
bool plausibleHostName(const std::string& text) {
  if (text.empty() || text.size() > 253) return false;
  std::size_t labelStart = 0;
  bool lastLabelNumeric = true;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.') {
      const std::size_t length = i - labelStart;
      if (length == 0 && i != text.size()) return false;  // empty label (a trailing dot is allowed)
      if (length > 63) return false;
      if (length > 0) {
        lastLabelNumeric = text.find_first_not_of("0123456789", labelStart) >= i;
        if (text[labelStart] == '-' || text[i - 1] == '-') return false;
      }
      labelStart = i + 1;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '-') return false;
  }
  return !lastLabelNumeric;
}

// The middleware's start options, built as the middleware thread builds them.
struct StartOptions {
  explicit StartOptions(const MiddlewareConfig& config)
      : initRef(config.getORBdefaultInitRef()),
        execution(config.getExecutionName()),
        session(config.getSessionName()),
        argv{const_cast<char*>("-ORBdefaultInitRef"), initRef.data(), const_cast<char*>("-executionName"),
             execution.data(), const_cast<char*>("-sessionName"), session.data(), nullptr} {}
  std::string initRef, execution, session;
  int argc = 6;
  char* argv[7];
};

}  // namespace

std::string resolveDestination(const std::string& destination) {
  in_addr numeric{};
  if (inet_pton(AF_INET, destination.c_str(), &numeric) == 1) return destination;
  // A text that cannot be a host name is not sent to the name service at all.
  if (!plausibleHostName(destination)) return "";
  return TENA::Middleware::detail::resolveIPv4(destination);  // the frame stream is UDP over IPv4
}

SceneFileCheck checkSceneFile() {
  SceneFileCheck check;
  check.file = readSceneConfigFile();
  if (!check.file.parsed()) {
    check.problems.push_back(describeParseFailure(check.file));
    return check;
  }
  for (const std::string& element : check.file.missingElements) {
    check.problems.push_back(std::string(kSceneConfigFileName) + ": element '" + element +
                             "' is missing or has no text");
  }
  check.searchPath = modelSearchPath(check.file.modelPaths);
  checkModel("terrain", check.file.values.terrainFile, check.searchPath, check.problems);
  checkModel("vehicle", check.file.values.vehicleFile, check.searchPath, check.problems);
  const std::string& destination = check.file.values.multicastAddress;
  if (!destination.empty() && resolveDestination(destination).empty()) {
    check.problems.push_back("multicast_address '" + destination + "' does not resolve to an IPv4 address");
  }
  return check;
}

MiddlewareFileCheck checkMiddlewareFile(bool askManager, bool quiet) {
  MiddlewareFileCheck check;
  check.config.setFileName(kMiddlewareConfigFileName);
  if (quiet) check.config.setMessageStream(nullptr);
  check.config.readFile();
  check.problems = check.config.problems();
  // Without the file every value is empty; saying so again for each would only bury
  // the one problem there is.
  if (!check.config.fileFound()) return check;

  const std::string file = kMiddlewareConfigFileName;
  bool joinable = true;
  StartOptions options(check.config);
  try {
    // The middleware takes the endpoint from its options first: a missing or malformed
    // one, or one whose host does not resolve, fails there. The same check here names
    // the setting as this file has it.
    TENA::Middleware::detail::parseEndpoint(options.initRef, "TENA.ORBdefaultInitRef");
  } catch (const std::exception& e) {
    check.problems.push_back(file + ": " + oneLine(e.what()));
    joinable = false;
  }
  if (check.config.executionName.empty()) {
    check.problems.push_back(file + ": TENA.executionName is empty");
    joinable = false;
  }
  if (check.config.sessionName.empty()) {
    check.problems.push_back(file + ": TENA.sessionName is empty");
    joinable = false;
  }
  if (joinable) {
    try {
      TENA::Middleware::Configuration configuration(options.argc, options.argv, "", "");
    } catch (const std::exception& e) {
      check.problems.push_back(file + ": " + oneLine(e.what()));
      joinable = false;
    }
  }
  if (!askManager || !joinable) return check;

  try {
    StartOptions joinOptions(check.config);
    TENA::Middleware::Configuration configuration(joinOptions.argc, joinOptions.argv, "", "");
    auto runtime = TENA::Middleware::init(configuration);
    auto execution = runtime->joinExecution(joinOptions.execution);
    auto session = execution->createSession(joinOptions.session);
  } catch (const std::exception& e) {
    check.problems.push_back(oneLine(e.what()));
  }
  return check;
}

}  // namespace preflight
