// Black-box tests of the installed suite: `cmake --install` into a temporary
// prefix puts exactly the programs, their manual pages, the bash completions
// and the documentation there, and every program runs from it with a PATH that holds only that
// prefix and the system's directories, the tools finding the solvers
// installed beside them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "process.hpp"
#include "solver_paths.hpp"

namespace {

namespace fs = std::filesystem;

// The four names serve as expected pages, as links to the problem's page and as programs fed one
// common input, so their order carries no meaning. The compare test counts on there being four:
// its row must hold 1 + 4 words.
const std::vector<std::string> bisplit_solvers{"bisplit_dsu", "bisplit_dsu_full", "bisplit_recheck",
                                               "bisplit_interval"};
const std::vector<std::string> sumchain_solvers{"sumchain_segtree", "sumchain_hashed", "sumchain_bounds",
                                                "sumchain_window"};

// The two commands' pages and one for each of their subcommands, as git has
// them: bisplit(1), bisplit-gen(1), ...
std::vector<std::string> pages() {
  std::vector<std::string> names;
  // The loop variable is a std::string because the list holds plain literals, and `command + "-"`
  // needs a string on its left. Names come out without the section or ".1.gz", which the callers
  // add.
  for (const std::string command : {"bisplit", "sumchain"}) {
    names.push_back(command);
    for (const auto& subcommand : suite_subcommands()) names.push_back(command + "-" + subcommand);
  }
  return names;
}

std::string describe(const tooling::Outcome& outcome) {
  return outcome.status_text() + ", stdout \"" + outcome.out + "\", stderr \"" + outcome.err + "\"";
}

// One installation for all tests of this file, removed at the end.
class Installed : public ::testing::Test {
 protected:
  // GoogleTest calls this once, before the first test of the class, so every test sees the same
  // installation. Tests may add files to scratch_ but must leave prefix_ alone, since one of them
  // compares its whole contents with a fixed list.
  static void SetUpTestSuite() {
    // The string must be writable: mkdtemp replaces the six X in place, and the finished name is
    // then read back from the same variable.
    std::string pattern = (fs::temp_directory_path() / "install-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    // The prefix is a subdirectory, so that the input files and helper directories the tests
    // create beside it do not count as installed files.
    prefix_ = scratch_ / "prefix";
    // Every install rule but the package's own belongs to this component.
    // Naming it makes CMake list the files in install_manifest_COMPONENT.txt,
    // so install_manifest.txt keeps the list of a user's own install, by
    // which it is uninstalled.
    const auto outcome = tooling::run(
        CMAKE_PROGRAM, {"--install", SUITE_BUILD_DIR, "--prefix", prefix_.string(), "--component", SUITE_COMPONENT}, "");
    ASSERT_TRUE(outcome.exited(0)) << describe(outcome);
  }
  static void TearDownTestSuite() { fs::remove_all(scratch_); }

  // Runs `command` (a name looked up on `path`, or a path) in the scratch
  // directory with an environment that holds PATH alone.
  static tooling::Outcome run_with_path(const std::string& path, const std::string& command,
                                        const std::vector<std::string>& arguments, const std::string& input = "") {
    // env takes its options first, then the assignment, then the command. -i empties the
    // environment, -C makes relative arguments such as "triangles.txt" resolve in scratch_, and a
    // bare command name is looked up on the PATH given here, not on the caller's.
    std::vector<std::string> words{"-i", "-C", scratch_.string(), "PATH=" + path, command};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return tooling::run("/usr/bin/env", words, input);
  }
  // The prefix comes first, so an installed program wins over one of the same name in the system's
  // directories.
  static std::string installed_path() { return (prefix_ / "bin").string() + ":/usr/bin:/bin"; }

  static std::string file(const std::string& name, const std::string& contents) {
    const fs::path path = scratch_ / name;
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the contents are written
    // out before a program is started on the file. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
  }

  static fs::path scratch_;
  static fs::path prefix_;
};

fs::path Installed::scratch_;
fs::path Installed::prefix_;

TEST_F(Installed, HoldsTheProgramsTheirPagesAndTheDocumentationAndNothingElse) {
  const std::string man = "share/man/man1/", doc = std::string("share/doc/") + SUITE_PACKAGE_NAME + "/";
  // Paths are relative to the prefix, in the form the directory walk below produces. Comparing
  // whole sets makes a missing file and a surplus one both fail.
  std::set<std::string> expected{doc + "README.md", doc + "LICENSE", doc + "CHANGELOG.md"};
  for (const auto& program : suite_programs()) expected.insert("bin/" + program);
  for (const auto& page : pages()) expected.insert(man + page + ".1.gz");
  for (const char* command : {"bisplit", "sumchain"})
    expected.insert(std::string("share/bash-completion/completions/") + command);
  for (const auto& solver : bisplit_solvers) expected.insert(man + solver + ".1.gz");
  for (const auto& solver : sumchain_solvers) expected.insert(man + solver + ".1.gz");

  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(prefix_))
    if (!entry.is_directory()) found.insert(entry.path().lexically_relative(prefix_).string());
  EXPECT_EQ(found, expected);

  for (const auto& program : suite_programs()) {
    const auto permissions = fs::status(prefix_ / "bin" / program).permissions();
    // Execute permission for others is what lets a user who is neither the owner nor in the file's
    // group run the program.
    EXPECT_NE(permissions & fs::perms::others_exec, fs::perms::none) << program;
  }
}

TEST_F(Installed, EachSolverNameIsALinkToItsProblemsPageWhichCarriesTheSuiteVersion) {
  const fs::path man = prefix_ / "share/man/man1";
  const std::vector<std::pair<std::string, std::vector<std::string>>> shared_pages{{"bisplit", bisplit_solvers},
                                                                                   {"sumchain", sumchain_solvers}};
  for (const auto& [page, solvers] : shared_pages) {
    for (const auto& solver : solvers) {
      SCOPED_TRACE(solver);
      // This has to be an ASSERT, because read_symlink throws on a path that is not a link.
      ASSERT_TRUE(fs::is_symlink(man / (solver + ".1.gz")));
      // The target is a bare file name, as in bisplit_dsu.1.gz -> bisplit.1.gz, so the link holds
      // wherever the prefix is placed.
      EXPECT_EQ(fs::read_symlink(man / (solver + ".1.gz")).string(), page + ".1.gz");
    }
  }
  for (const auto& page : pages()) {
    SCOPED_TRACE(page);
    const auto text = tooling::run("/bin/gzip", {"-dc", (man / (page + ".1.gz")).string()}, "");
    ASSERT_TRUE(text.exited(0)) << describe(text);
    std::string title(page);
    // The parameter is unsigned char because toupper is undefined for negative values. Hyphens
    // pass through unchanged: bisplit-gen becomes BISPLIT-GEN.
    std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_NE(text.out.find(".TH " + title + " 1 "), std::string::npos) << text.out.substr(0, 400);
    EXPECT_NE(text.out.find(std::string("\"") + SUITE_PACKAGE_NAME + " " SUITE_VERSION "\""), std::string::npos)
        << text.out.substr(0, 400);
    // The date the build gave it, the day of its last change: YYYY-MM-DD.
    const std::string heading = ".TH " + title + " 1 ";
    const std::size_t at = text.out.find(heading);
    // Eleven characters are the ten of the date and the blank after it. A missing heading gives an
    // empty string, which the size check below turns into a failure.
    const std::string date = at == std::string::npos ? "" : text.out.substr(at + heading.size(), 11);
    // The size is tested first, so the indexes and begin() + 10 stay within the string. In
    // "2000-01-31 " the hyphens are at 4 and 7 and the blank is at 10.
    EXPECT_TRUE(date.size() == 11 && date[4] == '-' && date[7] == '-' && date[10] == ' ' &&
                std::all_of(date.begin(), date.begin() + 10, [](char c) { return c == '-' || (c >= '0' && c <= '9'); }))
        << text.out.substr(0, 400);
  }
}

TEST_F(Installed, EveryProgramRunsFromThePrefixByName) {
  for (const auto& program : suite_programs()) {
    SCOPED_TRACE(program);
    const auto outcome = run_with_path(installed_path(), program, {"--version"});
    EXPECT_TRUE(outcome.exited(0)) << describe(outcome);
    EXPECT_EQ(outcome.out, version_line(program));
  }
  // A header of 3 and 6, then six pairs: the triangle 1-2, 2-3, 3-1 given twice. Every bisplit
  // solver must answer 3.
  const std::string triangles = "3 6\n1 2\n2 3\n3 1\n1 2\n2 3\n3 1\n";
  for (const auto& solver : bisplit_solvers) {
    const auto outcome = run_with_path(installed_path(), solver, {}, triangles);
    EXPECT_TRUE(outcome.exited(0) && outcome.err.empty()) << solver << ": " << describe(outcome);
    EXPECT_EQ(outcome.out, "3\n") << solver;
  }
  for (const auto& solver : sumchain_solvers) {
    const auto outcome = run_with_path(installed_path(), solver, {}, "5 3 4\n1 2 3 1 2\n");
    EXPECT_TRUE(outcome.exited(0) && outcome.err.empty()) << solver << ": " << describe(outcome);
    // The comparison is exact to the byte, and sumchain_hashed ends its answer without a newline
    // while the other three write one.
    EXPECT_EQ(outcome.out, solver == "sumchain_hashed" ? "4" : "4\n") << solver;
  }
}

TEST_F(Installed, CompareAndStressUseTheSolversInstalledBesideThem) {
  file("triangles.txt", "3 6\n1 2\n2 3\n3 1\n1 2\n2 3\n3 1\n");
  const auto compared = run_with_path(installed_path(), "bisplit", {"compare", "triangles.txt"});
  EXPECT_TRUE(compared.exited(0)) << describe(compared);
  EXPECT_EQ(compared.err, "");
  // The file on a line of its own, then a row of answers, one per solver.
  const auto row = compared.out.find("\ntriangles.txt\n  answer ");
  ASSERT_NE(row, std::string::npos) << compared.out;
  // Skips the newline before the file name, the name and the newline after it, 15 characters in
  // all, so `at` is the start of the answer row.
  const auto at = row + std::string("\ntriangles.txt\n").size();
  std::istringstream row_words(compared.out.substr(at, compared.out.find('\n', at) - at));
  std::vector<std::string> words;
  for (std::string word; row_words >> word;) words.push_back(word);
  // The word "answer" and four answers make five. It must be an ASSERT, since the loop below
  // indexes up to words[4].
  ASSERT_EQ(words.size(), 5U) << compared.out;
  for (std::size_t solver = 0; solver < 4; ++solver) EXPECT_EQ(words[1 + solver], "3") << compared.out;
  EXPECT_NE(compared.out.find("\n1 instance: 0 with a stated difference, 0 with an unstated one\n"), std::string::npos)
      << compared.out;

  const auto stressed = run_with_path(installed_path(), "sumchain", {"stress", "--cases", "30", "--seed", "4"});
  EXPECT_TRUE(stressed.exited(0)) << describe(stressed);
  EXPECT_EQ(stressed.out, "sumchain stress: 30 cases from seed 4, all 4 solvers match their models\n");
}

TEST_F(Installed, ACompareWithoutSolversBesideItFindsThemOnPathOrNamesWhereItLooked) {
  const fs::path alone = scratch_ / "alone";
  fs::create_directories(alone);
  // A copy in a directory of its own has no solvers beside it, which leaves PATH as the place to
  // find them. copy_file carries the permissions over, so the copy can be executed.
  fs::copy_file(prefix_ / "bin" / "sumchain", alone / "sumchain", fs::copy_options::overwrite_existing);
  file("values.txt", "5 3 4\n1 2 3 1 2\n");

  // The copy is started by its path: by name, the lookup would pick the installed sumchain, which
  // does have solvers beside it.
  const auto found = run_with_path(installed_path(), (alone / "sumchain").string(), {"compare", "values.txt"});
  EXPECT_TRUE(found.exited(0)) << describe(found);
  EXPECT_NE(found.out.find("\n1 instance: 0 with a stated difference, 0 with an unstated one\n"), std::string::npos)
      << found.out;

  const fs::path empty = scratch_ / "empty";
  fs::create_directories(empty);
  // With an empty directory as the whole PATH, both places lack the solvers. The command still
  // starts, because a name containing a slash is not looked up on PATH.
  const auto missing = run_with_path(empty.string(), (alone / "sumchain").string(), {"compare", "values.txt"});
  EXPECT_TRUE(missing.exited(2)) << describe(missing);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "sumchain compare: no executable sumchain_bounds in " + alone.string() +
                             " or on PATH (--solver NAME=PATH names one)\n");
}

// The library's component, installed into a prefix of its own, is found by
// CMake's find_package from there: the README's example program builds
// against it with the compiler of this build and gives its answer.
TEST(InstalledLibrary, AProgramBuildsAgainstItWithFindPackageAndRuns) {
  std::string pattern = (fs::temp_directory_path() / "install-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  // The declarators are initialised from left to right, so scratch must stay ahead of the two
  // paths built from it.
  const fs::path scratch = pattern, prefix = scratch / "prefix", build = scratch / "build";
  tooling::Limits limits;
  // Configuring and compiling get this longer limit; the install and the finished program run
  // under the default one.
  limits.timeout_seconds = 300;
  const auto installed =
      tooling::run(CMAKE_PROGRAM, {"--install", SUITE_BUILD_DIR, "--prefix", prefix.string(), "--component", "dev"}, "");
  ASSERT_TRUE(installed.exited(0)) << describe(installed);
  EXPECT_TRUE(fs::exists(prefix / "include" / SUITE_PACKAGE_NAME / "certified" / "bisplit" / "split.hpp"));
  EXPECT_FALSE(fs::exists(prefix / "bin")) << "the library's component installs no program";

  // The build tree lies in the scratch directory, apart from the example's sources.
  // CMAKE_PREFIX_PATH is what leads find_package to the fresh installation, and the compiler and
  // link flags are passed on so that the example matches the library it links.
  const auto configured = tooling::run(
      CMAKE_PROGRAM,
      {"-S", std::string(SOURCE_DIR) + "/examples/library", "-B", build.string(), "-G", "Ninja",
       "-DCMAKE_PREFIX_PATH=" + prefix.string(), "-DCMAKE_CXX_COMPILER=" + std::string(CXX_COMPILER),
       "-DCMAKE_EXE_LINKER_FLAGS=" + std::string(LIBRARY_USER_LINK_FLAGS)},
      "", limits);
  ASSERT_TRUE(configured.exited(0)) << describe(configured);
  const auto built = tooling::run(CMAKE_PROGRAM, {"--build", build.string()}, "", limits);
  ASSERT_TRUE(built.exited(0)) << describe(built);
  // Ninja is a single-configuration generator, so the program is directly in the build directory,
  // with no Debug or Release level between.
  const auto ran = tooling::run((build / "blocks").string(), {}, "");
  EXPECT_TRUE(ran.exited(0)) << describe(ran);
  EXPECT_EQ(ran.out, "3 blocks, the first cut at edge 3\n");
  fs::remove_all(scratch);
}

}  // namespace
