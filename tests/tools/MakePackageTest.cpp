#include "InstallDownloader.h"
#include "MinisignVerifier.h"
#include "PackageDescription.h"
#include "PeerDescription.h"
#include "Sha256.h"
#include "SigningTime.h"
#include "TempFolderTest.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <libtorrent/bdecode.hpp>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char kInstallerName[] = "ZQ3Setup_Test.exe";

// Relative path → bytes of every regular file below root.
std::map<std::string, std::string> FilesBelow(const std::string& root)
{
    // A sorted map makes two trees comparable whatever order the file system lists them in.
    // Folders are not recorded, so an empty one would go unnoticed.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path().string());
    }
    return files;
}

// Sections and keys of an INI text, names as written, values trimmed: read independently of
// the program's own reader, and in order, so every key can be listed.
using IniSections = std::map<std::string, std::map<std::string, std::string>>;
IniSections ParseIni(const std::string& text)
{
    auto trim = [](std::string s) {
        const char* space = " \t\r";
        // For a text of blanks only, the search gives npos and everything is erased. On the then
        // empty text the second search gives npos again, which plus 1 is 0, so the next erase is
        // harmless.
        s.erase(0, s.find_first_not_of(space));
        s.erase(s.find_last_not_of(space) + 1);
        return s;
    };
    IniSections sections;
    std::string section;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            // Indexing creates the section even if no key follows, so its presence can be tested
            // on its own.
            sections[section];
        } else if (const size_t eq = line.find('='); eq != std::string::npos) {
            // The line is split at its first "=", so a value may contain more of them but a name
            // may not. Keys before any header go under the empty section name, and a repeated key
            // keeps its last value.
            sections[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
        }
    }
    return sections;
}

std::set<std::string> NamesIn(const std::string& dir)
{
    // Folders are listed as well as files, but nothing below them, so the version folder counts as
    // one name.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// The keys and the inputs are made once for the suite; each test writes into its own folder.
class MakePackage : public TempFolderTest {
protected:
    static void SetUpTestSuite()
    {
        s_inputs = MakeTempFolder("make-package-inputs");
        // Random content does not compress, so 64 KiB volumes give several parts.
        s_ready = !s_inputs.empty() && MakeMinisignKeyPair(s_inputs, "publisher", s_key) &&
                  MakeMinisignKeyPair(s_inputs, "stranger", s_otherKey) &&
                  WriteFile(Input(kInstallerName), "MZ" + RandomBytes(3000, 1)) &&
                  WriteFile(Input("payload/a.bin"), RandomBytes(100000, 2)) &&
                  WriteFile(Input("payload/sub/b.bin"), RandomBytes(90000, 3)) &&
                  WriteFile(Input("payload/sub/deeper/c.txt"), "game data\n") &&
                  WriteFile(Input("payload/name with space.txt"), "");
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(s_inputs, ignored);
    }
    void SetUp() override
    {
        // The base class comes first because it prepares the folder that Path refers to.
        TempFolderTest::SetUp();
        ASSERT_TRUE(s_ready) << "the suite's keys and inputs could not be made in " << s_inputs;
    }

    static std::string Input(const std::string& name) { return s_inputs + "/" + name; }

    // Default arguments; cases edit the map before the run.
    std::map<std::string, std::string> BaseOptions() const
    {
        // A map lets a test replace or erase an option by its name without knowing its position.
        return {{"--version", "7"},
                {"--installer", Input(kInstallerName)},
                {"--data", Input("payload")},
                {"--secret-key", s_key.secretKeyPath},
                {"--out", Path("out")},
                {"--volume-size", "64k"},
                {"--level", "1"}};
    }

    int Run(const std::map<std::string, std::string>& options, const std::vector<std::string>& extra = {})
    {
        // The extra words go last and need not be pairs, so a row can pass a lone option without
        // its value. The script's output goes to the log that Log reads.
        std::vector<std::string> argv = {MAKE_PACKAGE_SCRIPT};
        for (const auto& [option, value] : options) {
            argv.push_back(option);
            argv.push_back(value);
        }
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunTool(argv, Path("make-package.log"));
    }

    std::string Log() const { return ReadFile(Path("make-package.log")); }

    static inline std::string s_inputs;
    static inline bool s_ready = false;
    static inline MinisignKeyPair s_key, s_otherKey;
};

// The signed description names the torrent beside it by its v2 info-hash (the SHA-256 of its
// bencoded info dictionary), and the client takes it as the package's peer description.
void ExpectPeerDescriptionOf(const std::string& ini, const std::string& torrent)
{
    const IniSections sections = ParseIni(ini);
    ASSERT_TRUE(sections.count("PEERS")) << ini;
    ASSERT_TRUE(sections.at("PEERS").count("BTV2")) << ini;
    const std::string infoHash = sections.at("PEERS").at("BTV2");
    EXPECT_TRUE(IsSha256Hex(infoHash)) << infoHash;

    libtorrent::error_code error;
    const libtorrent::bdecode_node root = libtorrent::bdecode(torrent, error);
    ASSERT_FALSE(error) << error.message();
    const libtorrent::bdecode_node info = root.dict_find_dict("info");
    ASSERT_TRUE(info);
    const auto section = info.data_section();
    CSha256 hash;
    hash.Update(section.data(), static_cast<std::size_t>(section.size()));
    EXPECT_EQ(hash.FinalHex(), infoHash);
    EXPECT_EQ(info.dict_find_int_value("meta version"), 2);
    EXPECT_FALSE(info.dict_find("pieces")) << "a v1 piece list";
    EXPECT_EQ(info.dict_find_int_value("private", 0), 0);
    EXPECT_EQ(info.dict_find_string_value("name"), "7");
    const std::int64_t pieceBytes = info.dict_find_int_value("piece length");
    EXPECT_GE(pieceBytes, 4 << 20);
    EXPECT_LE(pieceBytes, 16 << 20);

    PackageDescription description;
    std::string problem;
    ASSERT_EQ(ReadDescription(ini, true, description, problem), DescriptionCheck::Ok) << problem;
    std::shared_ptr<const libtorrent::torrent_info> checked;
    EXPECT_EQ(CheckPeerDescription(torrent, description, checked, problem), PeerDescriptionCheck::Ok)
        << problem;
}

// The script packs a folder itself but only splits an archive it is given; the joined parts are
// compared with the original to show that.
enum class DataForm { Folder, Archive };

// gtest finds this function by the parameter's type and uses it when it prints the value.
void PrintTo(DataForm form, std::ostream* os)
{
    *os << (form == DataForm::Folder ? "folder" : "7z archive");
}

class MakePackageFrom : public MakePackage, public ::testing::WithParamInterface<DataForm> {};

TEST_P(MakePackageFrom, WritesASignedDescriptionOfRestorableVolumes)
{
    auto options = BaseOptions();
    if (GetParam() == DataForm::Archive) {
        ASSERT_EQ(
            RunTool({"7z", "a", "-bd", "-mx=1", Path("whole.7z"), Input("payload") + "/."}, Path("7z.log")),
            0)
            << ReadFile(Path("7z.log"));
        options["--data"] = Path("whole.7z");
    }
    const std::int64_t startTime = std::time(nullptr);
    ASSERT_EQ(Run(options), 0) << Log();

    const std::string ini = ReadFile(Path("out/InstallDownInfo.ini"));
    const IniSections sections = ParseIni(ini);
    ASSERT_TRUE(sections.count("INFO")) << ini;
    const auto& info = sections.at("INFO");
    EXPECT_EQ(info.at("VERSION"), "7");
    EXPECT_EQ(info.at("INSTALL_FILE_NAME"), kInstallerName);
    const int parts = std::stoi(info.at("DATA_ZIP_NUM"));
    ASSERT_GE(parts, 3) << ini;

    // The version folder holds exactly what the description lists.
    std::set<std::string> expected = {kInstallerName};
    for (int i = 1; i <= parts; ++i)
        expected.insert(PartName(i));
    EXPECT_EQ(NamesIn(Path("out/7")), expected);
    EXPECT_EQ(NamesIn(Path("out")),
              (std::set<std::string>{"7", "InstallDownInfo.ini", "InstallDownInfo.ini.minisig",
                                     "InstallDownInfo.torrent"}));
    EXPECT_EQ(ReadFile(Path("out/7/") + kInstallerName), ReadFile(Input(kInstallerName)));

    ASSERT_TRUE(sections.count("SHA256")) << ini;
    std::set<std::string> hashed;
    for (const auto& [name, hex] : sections.at("SHA256")) {
        hashed.insert(name);
        std::string actual, error;
        ASSERT_TRUE(Sha256File(Path("out/7/") + name, actual, error)) << error;
        EXPECT_TRUE(IsSha256Hex(hex)) << name << "=" << hex;
        EXPECT_TRUE(Sha256Equal(hex, actual)) << name;
    }
    EXPECT_EQ(hashed, expected);

    ASSERT_TRUE(sections.count("SIZE")) << ini;
    std::set<std::string> sized;
    for (const auto& [name, size] : sections.at("SIZE")) {
        sized.insert(name);
        EXPECT_EQ(size, std::to_string(fs::file_size(Path("out/7/") + name))) << name;
    }
    EXPECT_EQ(sized, expected);

    const std::string signature = ReadFile(Path("out/InstallDownInfo.ini.minisig"));
    std::string comment;
    EXPECT_EQ(VerifyDetachedSignatureFile(ReadFile(s_key.publicKeyPath), Path("out/InstallDownInfo.ini"),
                                          signature, &comment),
              SignatureCheck::Ok);
    EXPECT_NE(comment.find("InstallDownInfo.ini"), std::string::npos) << comment;
    const std::optional<std::int64_t> signedAt = SigningTime(comment);
    ASSERT_TRUE(signedAt.has_value()) << comment;
    EXPECT_GE(*signedAt, startTime) << comment;
    EXPECT_LE(*signedAt, static_cast<std::int64_t>(std::time(nullptr))) << comment;
    EXPECT_EQ(VerifyDetachedSignature(s_otherKey.publicKeyLine, ini, signature), SignatureCheck::KeyMismatch);

    ExpectPeerDescriptionOf(ini, ReadFile(Path("out/InstallDownInfo.torrent")));

    if (GetParam() == DataForm::Archive) {
        std::string joined;
        for (int i = 1; i <= parts; ++i)
            joined += ReadFile(Path("out/7/") + PartName(i));
        EXPECT_EQ(joined, ReadFile(Path("whole.7z")));
    }

    const std::string firstPart = Path("out/7/Data.7z.001");
    EXPECT_EQ(RunTool({"7z", "t", "-bd", firstPart}, Path("7z.log")), 0) << ReadFile(Path("7z.log"));
    ASSERT_EQ(RunTool({"7z", "x", "-bd", "-o" + Path("restored"), firstPart}, Path("7z.log")), 0)
        << ReadFile(Path("7z.log"));
    EXPECT_EQ(FilesBelow(Path("restored")), FilesBelow(Input("payload")));
}

INSTANTIATE_TEST_SUITE_P(DataForms, MakePackageFrom, ::testing::Values(DataForm::Folder, DataForm::Archive),
                         [](const auto& param) {
                             return param.param == DataForm::Folder ? "Folder" : "Archive";
                         });

TEST_F(MakePackage, RefusesBadInputAndLeavesNoOutput)
{
    // These names are refused for what they would do to the package: "=" would split the name in
    // the INI text, and "data.7z.002" equals a volume's name except for case.
    ASSERT_TRUE(WriteFile(Path("bad=name.exe"), "MZ"));
    ASSERT_TRUE(WriteFile(Path("data.7z.002"), "MZ"));
    ASSERT_TRUE(WriteFile(Path("notes.txt"), "not an archive"));
    fs::create_directories(Path("empty"));
    using Options = std::map<std::string, std::string>;
    // Each refusal names its own reason, so a missing 7z or minisign fails the row.
    struct Case {
        const char* name;
        // Applied to a fresh copy of the defaults, so each row has exactly one fault. The version
        // 2147483648 is one above the largest signed 32-bit number.
        std::function<void(Options&)> change;
        std::vector<std::string> extra;
        const char* reason;
    } const cases[] = {
        {"version_zero", [](Options& o) { o["--version"] = "0"; }, {}, "--version must be a number"},
        {"version_leading_zero", [](Options& o) { o["--version"] = "07"; }, {}, "--version must be a number"},
        {"version_not_a_number", [](Options& o) { o["--version"] = "7a"; }, {}, "--version must be a number"},
        {"version_above_int32",
         [](Options& o) { o["--version"] = "2147483648"; },
         {},
         "--version must be a number"},
        {"installer_name_with_equals",
         [this](Options& o) { o["--installer"] = Path("bad=name.exe"); },
         {},
         "installer name must not contain"},
        {"installer_named_like_a_volume",
         [this](Options& o) { o["--installer"] = Path("data.7z.002"); },
         {},
         "installer name collides with the data volumes"},
        {"installer_missing",
         [this](Options& o) { o["--installer"] = Path("nothing.exe"); },
         {},
         "installer not found"},
        {"data_not_an_archive",
         [this](Options& o) { o["--data"] = Path("notes.txt"); },
         {},
         "--data is neither a folder nor a 7z archive"},
        {"data_folder_empty",
         [this](Options& o) { o["--data"] = Path("empty"); },
         {},
         "data folder is empty"},
        {"secret_key_missing",
         [this](Options& o) { o["--secret-key"] = Path("none.key"); },
         {},
         "secret key not found"},
        {"secret_key_unusable",
         [this](Options& o) { o["--secret-key"] = Path("notes.txt"); },
         {},
         "minisign could not sign"},
        {"public_key_of_other_pair",
         [this](Options& o) { o["--public-key"] = s_otherKey.publicKeyPath; },
         {},
         "the signature does not verify"},
        {"volume_size_zero",
         [](Options& o) { o["--volume-size"] = "0"; },
         {},
         "--volume-size must be above zero"},
        {"volume_size_unknown_unit", [](Options& o) { o["--volume-size"] = "64x"; }, {}, "bad --volume-size"},
        {"level_out_of_range", [](Options& o) { o["--level"] = "10"; }, {}, "--level must be 0..9"},
        {"out_missing", [](Options& o) { o.erase("--out"); }, {}, "--out is required"},
        {"unknown_option", [](Options&) {}, {"--sign-twice"}, "unknown argument: --sign-twice"},
        {"option_without_value", [](Options&) {}, {"--host"}, "--host needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log of the row before must not supply the reason looked for here.
        fs::remove(Path("make-package.log"));
        Options options = BaseOptions();
        c.change(options);
        EXPECT_NE(Run(options, c.extra), 0);
        EXPECT_NE(Log().find(c.reason), std::string::npos) << Log();
        EXPECT_FALSE(fs::exists(Path("out")));
        // If one row did leave output, the next would be refused for a non-empty folder and fail
        // for the wrong reason.
        fs::remove_all(Path("out"));
    }
}

TEST_F(MakePackage, RefusesANonEmptyOutputFolderAndKeepsItsContents)
{
    fs::create_directories(Path("out"));
    ASSERT_TRUE(WriteFile(Path("out/keep.txt"), "mine"));
    EXPECT_NE(Run(BaseOptions()), 0);
    EXPECT_NE(Log().find("--out is not empty"), std::string::npos) << Log();
    EXPECT_EQ(NamesIn(Path("out")), std::set<std::string>{"keep.txt"});
    EXPECT_EQ(ReadFile(Path("out/keep.txt")), "mine");
}

TEST_F(MakePackage, FailureAfterWritingLeavesAnExistingEmptyFolderEmpty)
{
    fs::create_directories(Path("out"));
    auto options = BaseOptions();
    // The mismatch shows only once the description has been signed, so the script has already
    // written files by then. It must remove them but keep the folder, which existed before the
    // run; in the refusal test above the folder did not exist and must not appear.
    options["--public-key"] = s_otherKey.publicKeyPath;
    EXPECT_NE(Run(options), 0);
    EXPECT_NE(Log().find("the signature does not verify"), std::string::npos) << Log();
    EXPECT_TRUE(fs::is_directory(Path("out")));
    EXPECT_TRUE(NamesIn(Path("out")).empty()) << Log();
}

TEST_F(MakePackage, HelpPrintsUsage)
{
    // No required option is given, so help has to be answered before their absence is reported.
    EXPECT_EQ(Run({}, {"-h"}), 0);
    EXPECT_NE(Log().find("Usage:"), std::string::npos);
    EXPECT_NE(Log().find("--volume-size"), std::string::npos);
}

}  // namespace
