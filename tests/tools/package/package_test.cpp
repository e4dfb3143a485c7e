// Makes the Debian package from this build and checks what an operator's machine would
// get: the programs and the demo scene, dependencies that are Debian packages, and
// programs that run from the unpacked files on the unpacked demo scene.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Result of one shell command: status is the exit code, or -1 when the pipe could not be opened or
// the command did not end by exiting.
struct CommandRun {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Runs the command through the shell with standard error joined to standard output. It reads
// 4096-byte chunks until end of file and only then calls pclose, so the whole output is kept and
// the exit status is read after the command has ended.
CommandRun run(const std::string& command) {
  CommandRun result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    result.output.append(buffer.data(), got);
  }
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Wraps a path in single quotes so the shell takes a path with blanks as one word.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The package names of a Depends field: "a (>= 1), b | c" gives a, b and c.
std::vector<std::string> dependencyNames(const std::string& depends) {
  std::vector<std::string> names;
  std::string item;
  std::istringstream in(depends);
  while (std::getline(in, item, ',')) {
    std::istringstream alternatives(item);
    std::string alternative;
    while (std::getline(alternatives, alternative, '|')) {
      std::istringstream words(alternative);
      std::string name;
      // The first word of each alternative is its name: a version constraint after it is dropped,
      // and anything from a colon on, such as an architecture qualifier, is cut off. The stream
      // skips surrounding blanks and the trailing newline of dpkg-deb's output.
      if (words >> name) names.push_back(name.substr(0, name.find(':')));
    }
  }
  return names;
}

class Package : public ::testing::Test {
 protected:
  // Builds the package once for the whole suite in a folder named by process id. The folder is
  // cleared first so a package from an earlier run cannot be picked up; if several .deb files are
  // found, the last one seen is tested.
  static void SetUpTestSuite() {
    dir_ = fs::current_path() / ("package-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const CommandRun made = run(std::string("'") + CPACK_COMMAND + "' --config '" + CPACK_CONFIG + "' -B " + quoted(dir_));
    makeOutput_ = made.output;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().extension() == ".deb") deb_ = entry.path();
    }
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // When CPack made no .deb, every test stops here and shows CPack's output instead of failing
  // later on an empty path.
  void SetUp() override { ASSERT_FALSE(deb_.empty()) << "CPack made no package:\n" << makeOutput_; }

  static inline fs::path dir_;
  static inline fs::path deb_;
  static inline std::string makeOutput_;
};

TEST_F(Package, HoldsEveryProgramTheDemoSceneAndTheReadme) {
  const CommandRun contents = run("dpkg-deb -c " + quoted(deb_));
  ASSERT_EQ(contents.status, 0) << contents.output;
  for (const char* file :
       {"./usr/bin/lumorra", "./usr/bin/lumorra-config", "./usr/bin/lumorra-receive", "./usr/bin/lumorra-scene",
        "./usr/bin/execution-manager", "./usr/bin/quill-emulator", "./usr/bin/make-demo-models",
        "./usr/share/lumorra/demo/Lumorraconfig.xml", "./usr/share/lumorra/demo/config.txt",
        "./usr/share/lumorra/demo/models/generated/terrain.osgb",
        "./usr/share/lumorra/demo/models/generated/vehicle.osgb", "./usr/share/doc/lumorra/README.md"}) {
    // Each listed path must end a line, so the line for './usr/bin/lumorra-config' does not count
    // as './usr/bin/lumorra'.
    EXPECT_NE(contents.output.find(std::string(file) + "\n"), std::string::npos) << file << "\n" << contents.output;
  }
  // Nothing of the tests, the benchmarks or the build's own folders.
  EXPECT_EQ(contents.output.find("_tests"), std::string::npos) << contents.output;
  EXPECT_EQ(contents.output.find("_bench"), std::string::npos) << contents.output;
  EXPECT_EQ(contents.output.find(".tmp"), std::string::npos) << contents.output;
}

TEST_F(Package, DependsOnDebianPackagesThatExist) {
  // Reads only the Depends field of the package's control data.
  const CommandRun depends = run("dpkg-deb -f " + quoted(deb_) + " Depends");
  ASSERT_EQ(depends.status, 0) << depends.output;
  const auto names = dependencyNames(depends.output);
  // The libraries the programs cannot start without.
  for (const char* needed : {"libopenscenegraph161", "libqt6widgets6", "libddsc0debian", "libjpeg62-turbo"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed << " in " << depends.output;
  }
  // Every dependency must be a package apt knows, because apt-cache show exits with a nonzero
  // status for an unknown name.
  for (const std::string& name : names) {
    const CommandRun known = run("apt-cache show --no-all-versions " + name);
    EXPECT_EQ(known.status, 0) << name << " is not a package apt knows:\n" << known.output;
  }
  const CommandRun info = run("dpkg-deb -I " + quoted(deb_));
  // The control data must name the package lumorra and carry an Architecture field.
  EXPECT_NE(info.output.find("Package: lumorra\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Architecture: "), std::string::npos) << info.output;
}

TEST_F(Package, UnpackedProgramsRunOnTheUnpackedDemoScene) {
  const fs::path root = dir_ / "root";
  const CommandRun unpacked = run("dpkg-deb -x " + quoted(deb_) + " " + quoted(root));
  ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  const fs::path demo = root / "usr/share/lumorra/demo";
  // lumorra-config runs from inside the unpacked demo folder, so it checks the demo's own files
  // through paths relative to that folder.
  const CommandRun check = run("cd " + quoted(demo) + " && " + quoted(root / "usr/bin/lumorra-config"));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("modelpath=models/generated\n"), std::string::npos) << check.output;
  // The last line must be 'ready'. Searching back from the character before the final newline
  // finds the newline that comes before the last line: in 'a\nready\n' it is at index 1, leaving
  // 'ready\n'. With a single line, rfind gives npos, npos + 1 wraps to 0, and the whole output is
  // compared.
  EXPECT_EQ(check.output.substr(check.output.rfind('\n', check.output.size() - 2) + 1), "ready\n") << check.output;
  for (const char* program : {"lumorra", "lumorra-receive", "lumorra-scene", "execution-manager", "quill-emulator",
                              "make-demo-models"}) {
    // Each program runs without DISPLAY, so --help must succeed without a graphical session.
    const CommandRun help = run("env -u DISPLAY " + quoted(root / "usr/bin" / program) + " --help");
    EXPECT_EQ(help.status, 0) << program << ": " << help.output;
  }
}

}  // namespace
