// fetch-one [--resume] URL OUTPUT_PATH
// Fetches one file with the engine's own transfer code, retries included;
// message boxes become lines on stderr. Exits 0 only when the file is
// complete on disk.
#include <cstdio>
#include <cstring>
#include <string>

#include "HttpSession.h"
#include "InstallDownloader.h"
#include "StatusText.h"

namespace {

// Lets the downloader run unattended: reports go to stderr and no call waits for a person.
class StderrSurface : public CStatusSurface {
public:
    bool IsStopRequested() const override { return false; }
    void ReportTransfers(const TransferSnapshot& snapshot) override
    {
        // Snapshots without a wait print nothing, so plain progress stays silent.
        if (snapshot.wait)
            std::fprintf(stderr, "%s\n",
                         FormatWaitLine(snapshot.wait->llSeconds, snapshot.wait->nRetry,
                                        snapshot.wait->nMaxRetries, snapshot.wait->strReason)
                             .c_str());
    }
    void SetStatusLine(StatusLine line, const std::string& text) override
    {
        if (line != StatusLine::Speed)
            std::fprintf(stderr, "%s\n", text.c_str());
    }
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageButtons,
                              bool) override
    {
        std::fprintf(stderr, "[%s]%s\n", caption.c_str(), text.c_str());
        // Whatever buttons a box offers, the answer is Cancel at once.
        return MessageAnswer::Cancel;
    }
};

// Returns 2, which keeps a bad command line apart from a failed transfer, which exits with 1.
int Usage()
{
    std::fprintf(stderr, "usage: fetch-one [--resume] URL OUTPUT_PATH\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    bool resume = false;
    if (arg < argc && std::strcmp(argv[arg], "--resume") == 0) {
        resume = true;
        ++arg;
    }
    // The option counts only in first place: "URL OUT --resume" leaves three arguments and ends
    // here.
    if (argc - arg != 2)
        return Usage();
    const std::string url = argv[arg];
    const std::string output = argv[arg + 1];
    // "out/a.zip" splits into "out" and "a.zip", and a bare "a.zip" gets the folder ".". "/a.zip"
    // gives an empty folder, which becomes "/" when the downloader is built. "out/" leaves no name
    // and is refused.
    const std::size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : output.substr(0, slash);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    if (name.empty())
        return Usage();

    // Declared before the downloader, so it is destroyed after it and outlasts the transfer.
    const CTransferLibrary library;
    if (!library.IsReady())
        return 1;
    StderrSurface surface;
    // One plain file: no package, so no signature or published hash applies.
    CInstallDownloader downloader(folder.empty() ? "/" : folder, InstallType::Full, PackageLanguage::English,
                                  surface, DefaultPackageHost(), "");
    downloader.SetResume(resume);
    return downloader.DownloadFile(url, name) ? 0 : 1;
}
