// Black-box tests of the Debian packages as CPack builds them from this
// build: bisplit-sumchain holds exactly the two commands, the eight solvers,
// their pages, the bash completions and the documentation, and declares its
// Depends; libbisplit-sumchain-dev holds the library; two builds give the
// same bytes; and without the programs that compute Depends no package is
// built at all.
//
// They need dpkg-deb, dpkg-shlibdeps (dpkg-dev) and file; without them the
// tests are skipped, unless SOLVERS_REQUIRE_PACKAGING is set (as in CI).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process.hpp"
#include "scratch_directory.hpp"
#include "solver_paths.hpp"

namespace {

namespace fs = std::filesystem;

std::string describe(const tooling::Outcome& outcome) {
  return outcome.status_text() + ", stdout \"" + outcome.out.substr(0, 2000) + "\", stderr \"" +
         outcome.err.substr(0, 2000) + "\"";
}

bool on_path(const std::string& name) {
  return tooling::run("/bin/sh", {"-c", "command -v " + name}, "").exited(0);
}

void require_packaging_tools() {
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "file"}) {
    if (on_path(tool)) continue;
    if (std::getenv("SOLVERS_REQUIRE_PACKAGING") != nullptr) FAIL() << tool << " is missing";
    GTEST_SKIP() << tool << " is missing (sudo apt-get install dpkg-dev file)";
  }
}

// Builds the package into `directory` with `path` as PATH; the .deb's path,
// or "" when none was made.
tooling::Outcome build_package(const std::string& directory, const std::string& path) {
  tooling::Limits limits;
  limits.timeout_seconds = 300;
  return tooling::run("/usr/bin/env", {"-i", "PATH=" + path, CPACK_PROGRAM, "-G", "DEB", "--config",
                                       std::string(SUITE_BUILD_DIR) + "/CPackConfig.cmake", "-B", directory},
                      "", limits);
}

// The package `name` among those built into `directory`, or "".
std::string deb_in(const std::string& directory, const std::string& name = "bisplit-sumchain") {
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.path().extension() == ".deb" && entry.path().filename().string().rfind(name + "_", 0) == 0)
      return entry.path().string();
  return "";
}

// The files (not the directories) that `deb` holds, links by their own name.
std::set<std::string> files_of(const std::string& deb) {
  const auto listed = tooling::run("/usr/bin/dpkg-deb", {"--contents", deb}, "");
  EXPECT_TRUE(listed.exited(0)) << describe(listed);
  std::set<std::string> found;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == 'd') continue;  // directories
    std::string name = line.substr(line.find("./") + 1);
    if (const auto arrow = name.find(" -> "); arrow != std::string::npos) name.erase(arrow);
    found.insert(name);
  }
  return found;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

const std::string system_path = "/usr/local/bin:/usr/bin:/bin";

// One package for the tests that only look at it.
class Package : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!on_path("dpkg-shlibdeps") || !on_path("file") || !on_path("dpkg-deb")) return;
    scratch_ = new ScratchDirectory("package-test");
    const auto built = build_package(scratch_->path(""), system_path);
    ASSERT_TRUE(built.exited(0)) << describe(built);
    deb_ = deb_in(scratch_->path(""));
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override {
    require_packaging_tools();
    if (!IsSkipped()) {
      ASSERT_FALSE(deb_.empty());
    }
  }

  static ScratchDirectory* scratch_;
  static std::string deb_;
};

ScratchDirectory* Package::scratch_ = nullptr;
std::string Package::deb_;

TEST_F(Package, HoldsTheCommandsTheSolversTheirPagesCompletionsAndDocumentationAndNothingElse) {
  const std::set<std::string> found = files_of(deb_);
  const std::string doc = "/usr/share/doc/bisplit-sumchain/", man = "/usr/share/man/man1/";
  std::set<std::string> expected{doc + "README.md", doc + "LICENSE", doc + "CHANGELOG.md", doc + "copyright",
                                 doc + "changelog.gz"};
  for (const auto& program : suite_programs()) expected.insert("/usr/bin/" + program);
  for (const std::string command : {"bisplit", "sumchain"}) {
    expected.insert("/usr/share/bash-completion/completions/" + command);
    expected.insert(man + command + ".1.gz");
    for (const auto& subcommand : suite_subcommands()) expected.insert(man + command + "-" + subcommand + ".1.gz");
  }
  for (std::size_t i = 0; i < 8; ++i) expected.insert(man + suite_programs()[i] + ".1.gz");
  EXPECT_EQ(found, expected);

  const auto depends = tooling::run("/usr/bin/dpkg-deb", {"--field", deb_, "Depends"}, "");
  ASSERT_TRUE(depends.exited(0)) << describe(depends);
  EXPECT_NE(depends.out.find("libc6"), std::string::npos) << depends.out;
  EXPECT_NE(depends.out.find("libstdc++6"), std::string::npos) << depends.out;
}

// The library's development files go into a package of their own, as Debian
// splits them from the programs: the archive, every header of the library,
// the CMake package, and the documentation Debian requires; no program.
TEST_F(Package, TheLibraryHasADevelopmentPackageOfItsOwn) {
  const std::string dev = deb_in(scratch_->path(""), "libbisplit-sumchain-dev");
  ASSERT_FALSE(dev.empty()) << "no libbisplit-sumchain-dev package was built";
  const std::set<std::string> found = files_of(dev);
  const std::string include = "/usr/include/bisplit-sumchain/certified/";
  const std::string cmake = "/usr/lib/cmake/BisplitSumchain/";
  const std::string doc = "/usr/share/doc/libbisplit-sumchain-dev/";
  for (const std::string& expected :
       {include + "bisplit/split.hpp", include + "bisplit/verify.hpp", include + "bisplit/families.hpp",
        include + "bisplit/model.hpp", include + "sumchain/chain.hpp", include + "sumchain/verify.hpp",
        include + "json/certificate_reader.hpp", include + "rng.hpp", std::string("/usr/lib/libbisplit-sumchain-certified.a"),
        cmake + "BisplitSumchainConfig.cmake", cmake + "BisplitSumchainConfigVersion.cmake",
        cmake + "BisplitSumchainTargets.cmake", doc + "copyright", doc + "changelog.gz"})
    EXPECT_EQ(found.count(expected), 1U) << expected << " is missing";
  for (const auto& name : found) EXPECT_NE(name.rfind("/usr/bin/", 0), 0U) << name;
  const auto section = tooling::run("/usr/bin/dpkg-deb", {"--field", dev, "Section"}, "");
  EXPECT_EQ(section.out, "libdevel\n");
}

TEST_F(Package, TwoBuildsGiveTheSameBytes) {
  ScratchDirectory again("package-test");
  const auto built = build_package(again.path(""), system_path);
  ASSERT_TRUE(built.exited(0)) << describe(built);
  const std::string second = deb_in(again.path(""));
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(fs::path(second).filename(), fs::path(deb_).filename());
  EXPECT_TRUE(read_file(second) == read_file(deb_)) << "the two packages differ";
  const std::string dev = deb_in(scratch_->path(""), "libbisplit-sumchain-dev");
  EXPECT_TRUE(read_file(deb_in(again.path(""), "libbisplit-sumchain-dev")) == read_file(dev))
      << "the two library packages differ";
}

TEST(PackageTools, WithoutWhatComputesDependsNoPackageIsBuilt) {
  require_packaging_tools();
  if (::testing::Test::IsSkipped()) return;
  // A PATH of links to all that CPack needs but the one left out.
  const auto link_all_but = [](const ScratchDirectory& bin, const std::string& left_out) {
    for (const char* tool : {"dpkg-shlibdeps", "file", "dpkg", "dpkg-deb", "objdump", "gzip", "tar", "sh"}) {
      if (tool == left_out) continue;
      const auto where = tooling::run("/bin/sh", {"-c", std::string("command -v ") + tool}, "");
      if (!where.exited(0)) continue;
      fs::create_symlink(where.out.substr(0, where.out.find('\n')), bin.path(tool));
    }
  };
  struct Case {
    std::string left_out, message;
  };
  const std::vector<Case> cases{
      {"dpkg-shlibdeps", "the Debian package needs dpkg-shlibdeps to compute its Depends; install the Debian package "
                         "dpkg-dev: sudo apt-get install dpkg-dev"},
      {"file", "the Debian package needs file to compute its Depends; install the Debian package file: sudo "
               "apt-get install file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left_out);
    ScratchDirectory bin("package-test"), out("package-test");
    link_all_but(bin, c.left_out);
    const auto built = build_package(out.path(""), bin.path(""));
    EXPECT_FALSE(built.exited(0)) << describe(built);
    std::string message = built.out + built.err;
    // CMake folds the message over lines.
    for (auto at = message.find("\n  "); at != std::string::npos; at = message.find("\n  ")) message.replace(at, 3, " ");
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(deb_in(out.path("")), "") << "a package was built without " << c.left_out;
    EXPECT_EQ(deb_in(out.path(""), "libbisplit-sumchain-dev"), "") << "a package was built without " << c.left_out;
  }
}

}  // namespace
