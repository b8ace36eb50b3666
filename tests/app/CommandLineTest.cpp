// The command line: parsed as a table, and answered by the real program without a display.
#include <QProcess>
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "ExitCode.h"
#include "InstallDownloader.h"
#include "PackageHosts.h"

namespace {

// Checks three rules of precedence: the first action given stays (--version before --help gives
// Version), --verbose combines with any place in the line, and an unknown argument turns even a
// valid --help into Usage.
TEST(CommandLineTest, KnownArgumentsChooseTheActionAndAnUnknownOneWins)
{
    using Action = CommandLine::Action;
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        bool verbose;
        // Empty when nothing was unknown, but also when the unknown argument is itself the empty
        // string; the action tells the two apart.
        std::string unknown;
    };
    const Case cases[] = {
        {{}, Action::Run, false, ""},
        {{"--verbose"}, Action::Run, true, ""},
        {{"--help"}, Action::Help, false, ""},
        {{"-h", "--verbose"}, Action::Help, true, ""},
        {{"--version"}, Action::Version, false, ""},
        {{"--version", "--help"}, Action::Version, false, ""},
        {{"--help", "--bogus"}, Action::Usage, false, "--bogus"},
        {{"-platform", "offscreen"}, Action::Usage, false, "-platform"},  // Qt's own are not taken
        {{"--verbose=1"}, Action::Usage, false, "--verbose=1"},
        {{""}, Action::Usage, false, ""},
    };
    for (const Case& c : cases) {
        // Names the row's arguments in a failure, as all rows share the same checks.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine parsed = ParseCommandLine(c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.verbose, c.verbose);
        EXPECT_EQ(parsed.unknownArgument, c.unknown);
    }
}

// Covers both spellings, "--name value" and "--name=value", and the state left after an error: in
// these rows a refused value leaves both limits at their defaults.
TEST(CommandLineTest, TransferLimitsTakeTheirValueEitherWayAndRefuseABadOne)
{
    using Action = CommandLine::Action;
    // Asked of the program rather than written as a number, so the table follows a changed
    // default.
    const int defaultConnections = TransferLimits::DefaultMaxConnections();
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        int connections;
        std::int64_t rate;
        std::string badOption;  // empty: none
        std::string badValue;
        // Tells "--connections", which has no value, from "--connections=", which has an empty
        // one; badValue is empty in both.
        bool valueMissing;
    };
    // The connection rows sit on the edges: 1 and 32 pass, 0 and 33 are refused. Rates are in
    // bytes with binary units, so 2M is 2097152 and 500K is 512000. Options after --help are still
    // read, and a bad one after --version still gives Usage.
    const Case cases[] = {
        {{}, Action::Run, defaultConnections, 0, "", "", false},
        {{"--connections", "1"}, Action::Run, 1, 0, "", "", false},
        {{"--connections=32"}, Action::Run, 32, 0, "", "", false},
        {{"--limit-rate", "2M"}, Action::Run, defaultConnections, 2 * 1048576, "", "", false},
        {{"--limit-rate=500K", "--connections", "3", "--verbose"}, Action::Run, 3, 500 * 1024, "", "", false},
        {{"--connections", "2", "--connections=5"}, Action::Run, 5, 0, "", "", false},  // the last wins
        {{"--help", "--connections", "4"}, Action::Help, 4, 0, "", "", false},
        {{"--connections", "0"}, Action::Usage, defaultConnections, 0, "--connections", "0", false},
        {{"--connections", "33"}, Action::Usage, defaultConnections, 0, "--connections", "33", false},
        {{"--connections=-1"}, Action::Usage, defaultConnections, 0, "--connections", "-1", false},
        {{"--connections=4x"}, Action::Usage, defaultConnections, 0, "--connections", "4x", false},
        {{"--connections="}, Action::Usage, defaultConnections, 0, "--connections", "", false},
        {{"--connections"}, Action::Usage, defaultConnections, 0, "--connections", "", true},
        // The next argument is the value, even when it looks like an option.
        {{"--connections", "--help"}, Action::Usage, defaultConnections, 0, "--connections", "--help", false},
        {{"--limit-rate", "0"}, Action::Usage, defaultConnections, 0, "--limit-rate", "0", false},
        {{"--limit-rate=fast"}, Action::Usage, defaultConnections, 0, "--limit-rate", "fast", false},
        {{"--limit-rate", "-2M"}, Action::Usage, defaultConnections, 0, "--limit-rate", "-2M", false},
        {{"--version", "--limit-rate"}, Action::Usage, defaultConnections, 0, "--limit-rate", "", true},
        {{"--connections-max=3"}, Action::Usage, defaultConnections, 0, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const CommandLine parsed = ParseCommandLine(c.arguments);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.limits.nMaxConnectionsPerHost, c.connections);
        EXPECT_EQ(parsed.limits.llMaxBytesPerSecond, c.rate);
        EXPECT_EQ(parsed.badOption, c.badOption);
        EXPECT_EQ(parsed.badValue, c.badValue);
        EXPECT_EQ(parsed.valueMissing, c.valueMissing);
        // The error text is checked for the refused rows alone, as the others have nothing to
        // report.
        if (c.action == Action::Usage) {
            // The one line names the option and the value as given, or the unknown argument.
            const std::string line = UsageErrorText(parsed);
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
            // An empty badOption in a Usage row means an unknown argument. The last argument
            // stands for it, so such a row must put the unknown argument at its end.
            const std::string named = c.badOption.empty() ? c.arguments.back() : c.badOption;
            EXPECT_NE(line.find(named), std::string::npos) << line;
            // The value must appear in quotes even when empty: "--connections=" expects '' in the
            // line. A missing value has nothing to quote.
            if (!c.badOption.empty() && !c.valueMissing) {
                EXPECT_NE(line.find("'" + c.badValue + "'"), std::string::npos) << line;
            }
        }
    }
}

// Where the engine fetches from, asked of the engine itself.
std::string EngineAddress(InstallType installType)
{
    // Takes the first address listed for the type, so the list must not be empty. The slash is
    // added to match the form the help prints.
    return PackageBaseUrls(DefaultPackageHost(), installType).front() + "/";
}

// Starts the built program once per row and compares exit code, both output streams and line
// counts, which parsing alone cannot show.
TEST(CommandLineTest, ProgramAnswersWithoutADisplayAndNeverAborts)
{
    const std::string help = "Usage: ZQ3InstallDownloader [--verbose]";
    const std::string noDisplay = "ZQ3InstallDownloader: no display could be opened";
    struct Case {
        QStringList arguments;
        const char* display;  // null: not set
        int exitCode;
        // Both texts are compared as beginnings, so a row can give just the part that matters. An
        // empty stdoutStart is stricter: it demands no output at all.
        std::string stdoutStart;
        std::string stderrStart;
        int stderrLines;  // -1: any number
    };
    // Help, version and usage errors must be answered whether or not a display is set; the rows
    // without arguments get as far as opening one and fail. A usage error takes 3 lines: one for
    // the error and two of help.
    const Case cases[] = {
        {{"--version"}, nullptr, 0, "ZQ3InstallDownloader " PROGRAM_VERSION "\n", "", 0},
        {{"--help"}, nullptr, 0, help, "", 0},
        {{"--verbose", "--help"}, ":9999", 0, help, "", 0},
        {{"--bogus"},
         nullptr,
         kExitUsage,
         "",
         "ZQ3InstallDownloader: unknown argument '--bogus'\n" + help,
         3},
        {{"-display", ":0"}, nullptr, kExitUsage, "", "ZQ3InstallDownloader: unknown argument '-display'", 3},
        {{"--connections", "0", "--help"},
         nullptr,
         kExitUsage,
         "",
         "ZQ3InstallDownloader: invalid value '0' for --connections (a whole number from 1 to 32)\n" + help,
         3},
        {{"--limit-rate=lots"},
         nullptr,
         kExitUsage,
         "",
         "ZQ3InstallDownloader: invalid value 'lots' for --limit-rate",
         3},
        {{"--connections"},
         nullptr,
         kExitUsage,
         "",
         "ZQ3InstallDownloader: missing value for --connections",
         3},
        {{"--connections=2", "--limit-rate", "1M", "--help"}, nullptr, 0, help, "", 0},
        {{}, nullptr, kExitFailed, "", noDisplay + " (DISPLAY is not set)\n", 1},
        {{}, ":9999", kExitFailed, "", noDisplay + " (DISPLAY=:9999)\n", 1},
        {{"--verbose"}, nullptr, kExitFailed, "", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + (c.display ? " on " : " with no display"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child starts from the test's own environment, so these must go: an inherited display
        // or platform setting could let the program open a window where the row expects a failure.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        if (c.display)
            env.insert("DISPLAY", c.display);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(PROGRAM_PATH, c.arguments);
        // Also false when the program could not be started. The assertion leaves the whole test,
        // so the later rows are not run.
        ASSERT_TRUE(program.waitForFinished(30000));
        // A process ended by a signal, as abort() does, reports CrashExit; its exit code would
        // then mean nothing.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);  // no abort
        EXPECT_EQ(program.exitCode(), c.exitCode);
        const std::string out = program.readAllStandardOutput().toStdString();
        const std::string err = program.readAllStandardError().toStdString();
        EXPECT_EQ(out.substr(0, c.stdoutStart.size()), c.stdoutStart);
        // Comparing with an empty beginning succeeds for any output, so silence needs its own
        // check.
        if (c.stdoutStart.empty()) {
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(err.substr(0, c.stderrStart.size()), c.stderrStart) << err;
        // For rows with an empty stderrStart the count does the work: 0 lines means nothing
        // complete was printed there.
        if (c.stderrLines >= 0) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.stderrLines) << err;
        }
        // The exit code keeps out the row where --help follows a bad value, which prints the short
        // usage instead.
        if (c.exitCode == 0 && c.arguments.contains("--help")) {
            EXPECT_NE(out.find("Full Install  " + EngineAddress(InstallType::Full) + "\n"), std::string::npos)
                << out;
            EXPECT_NE(out.find("Lite Install  " + EngineAddress(InstallType::Lite) + "\n"), std::string::npos)
                << out;
            // The expected wording follows the key the program is built with, so the test holds
            // with or without one.
            const bool verified = *DefaultPackagePublicKey() != '\0';
            EXPECT_NE(out.find(verified ? "Packages are verified" : "Packages are NOT verified"),
                      std::string::npos)
                << out;
            // The closing bracket ends the number: "default 8)" is not found in "default 80)".
            const std::string defaultConnections =
                "default " + std::to_string(TransferLimits::DefaultMaxConnections()) + ")";
            EXPECT_NE(out.find(defaultConnections), std::string::npos) << out;
            EXPECT_NE(out.find("--limit-rate RATE"), std::string::npos) << out;
        }
        if (c.arguments == QStringList{"--verbose"}) {
            // Qt's own messages first, then the program's one line.
            EXPECT_GT(std::count(err.begin(), err.end(), '\n'), 1) << err;
            // The leading line break requires the program's message to start a line of its own,
            // after at least one earlier line.
            EXPECT_NE(err.find("\n" + noDisplay), std::string::npos) << err;
        }
    }
}

}  // namespace
