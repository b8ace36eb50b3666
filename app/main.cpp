#include <cstdio>
#include <optional>

#include "CommandLine.h"
#include "DisplayOpenGuard.h"
#include "ExitCode.h"
#include "HttpSession.h"
#include "ZQ3InstallDownloaderApp.h"

int main(int argc, char** argv)
{
    PackageSource source;
    // The copy built for the end-to-end tests names its own server and key.
#ifdef APP_PACKAGE_HOST
    source.host = APP_PACKAGE_HOST;
#endif
#ifdef APP_PACKAGE_PUBLIC_KEY
    source.publicKey = APP_PACKAGE_PUBLIC_KEY;
#endif
    const CommandLine commandLine = ParseCommandLine({argv + 1, argv + argc});
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::fputs(HelpText(source.host, source.publicKey).c_str(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    case CommandLine::Action::Usage:
        std::fprintf(stderr, "%s%s", UsageErrorText(commandLine).c_str(), UsageText().c_str());
        return kExitUsage;
    case CommandLine::Action::Run:
        break;
    }
    SetTransferTrace(commandLine.verbose);
    source.limits = commandLine.limits;

    const CTransferLibrary transfers;  // before the worker thread exists, undone after it ended
    // Optional so that the app can be built inside the guard's block and outlive it: the guard is
    // gone before Run() starts.
    std::optional<CZQ3InstallDownloaderApp> app;
    {
        CDisplayOpenGuard guard(commandLine.verbose);
        app.emplace(argv[0], source);
    }
    return app->Run();
}
