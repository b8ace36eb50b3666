// fetch-one [--resume] URL OUTPUT_PATH
// Fetches one file with the engine's own transfer code; message boxes become
// lines on stderr. Exits 0 only when the file is complete on disk.
#include <cstdio>
#include <cstring>
#include <string>

#include "InstallDownloader.h"

namespace {

class StderrSurface : public CStatusSurface {
public:
    bool IsStopRequested() const override { return false; }
    void UpdateProgress(int, const std::string&) override {}
    void SetStatusLine(StatusLine, const std::string&) override {}
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageButtons,
                              bool) override
    {
        std::fprintf(stderr, "[%s]%s\n", caption.c_str(), text.c_str());
        return MessageAnswer::Cancel;
    }
};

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
    if (argc - arg != 2)
        return Usage();
    const std::string url = argv[arg];
    const std::string output = argv[arg + 1];
    const std::size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : output.substr(0, slash);
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    if (name.empty())
        return Usage();

    StderrSurface surface;
    // One plain file: no package, so no signature or published hash applies.
    CInstallDownloader downloader(folder.empty() ? "/" : folder, 0, 0, surface, DefaultPackageHost(), "");
    if (!downloader.InitCurl())
        return 1;
    downloader.SetResume(resume);
    const bool complete = downloader.DownloadFile(url, name);
    downloader.CleanupCurl();
    return complete ? 0 : 1;
}
