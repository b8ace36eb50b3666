#include "HttpSession.h"
#include "ZQ3InstallDownloaderApp.h"

int main(int, char** argv)
{
    PackageSource source;
    // The copy built for the end-to-end tests names its own server and key.
#ifdef APP_PACKAGE_HOST
    source.host = APP_PACKAGE_HOST;
#endif
#ifdef APP_PACKAGE_PUBLIC_KEY
    source.publicKey = APP_PACKAGE_PUBLIC_KEY;
#endif
    const CTransferLibrary transfers;  // before the worker thread exists, undone after it ended
    CZQ3InstallDownloaderApp app(argv[0], source);
    app.Run();
    return 0; // every way out of the program ends with 0
}
