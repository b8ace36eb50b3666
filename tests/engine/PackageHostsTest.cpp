// Packages served by several hosts, over HTTP and HTTPS, through one
// connection per host, to one copy of the program per folder.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <thread>

#include "ConnectionCounts.h"
#include "FaultServerJob.h"
#include "InstallDownloader.h"
#include "PackageHosts.h"
#include "PackageServer.h"
#include "PortProbe.h"
#include "RecordingSurface.h"
#include "StatusText.h"
#include "StringTable.h"

namespace fs = std::filesystem;

namespace {

TEST(PackageHostsTest, EveryEntryBecomesABaseUrlAndAnythingElseIsRefused)
{
    struct Case {
        const char* hosts;
        InstallType installType;
        std::vector<std::string> urls;
    };
    const Case cases[] = {
        {"127.0.0.1:18080", InstallType::Lite, {"http://127.0.0.1:18080/ZQ3InstallDownload"}},
        {"packages.example.com", InstallType::Full, {"http://packages.example.com"}},
        {"a.example:81, https://b.example ,http://[::1]:8443",
         InstallType::Full,
         {"http://a.example:81", "https://b.example", "http://[::1]:8443"}},
        {"https://cdn.example:443,mirror.example",
         InstallType::Lite,
         {"https://cdn.example:443/ZQ3InstallDownload", "http://mirror.example/ZQ3InstallDownload"}},
        {"", InstallType::Full, {}},
        {"a.example,", InstallType::Full, {}},
        {"ftp://a.example", InstallType::Full, {}},
        {"a.example/path", InstallType::Full, {}},
        {"user@a.example", InstallType::Full, {}},
        {"a.example:0", InstallType::Full, {}},
        {"a.example:99999", InstallType::Full, {}},
        {"a.example:80x", InstallType::Full, {}},
        {"a b.example", InstallType::Full, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hosts);
        EXPECT_EQ(PackageBaseUrls(c.hosts, c.installType), c.urls);
    }
}

// The jobs here are Lite, so packages are published under /ZQ3InstallDownload, the prefix those
// URLs carry. The test parameter sets the connection count, so expectations must hold both for one
// file at a time and for several at once.
class PackageHostsJobTest : public PackageFolderTest, public WithConnectionCount {
protected:
    void SetUp() override
    {
        PackageFolderTest::SetUp();
        // Three parts of 200000 bytes and an installer of 300000, four files in all. Tests that
        // count requests or connections rely on these numbers.
        m_package = MakePackage(3);
    }

    // 1234 is the version MakePackage puts in the description; the installer and the parts land in
    // the folder of that name.
    std::string Local(const std::string& name) const { return m_strTarget + "/1234/" + name; }

    void ExpectPackageOnDisk()
    {
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing hundreds of kilobytes; the
        // file's name is enough to find it.
        for (const auto& [name, bytes] : m_package.files)
            EXPECT_TRUE(ReadFile(Local(name)) == bytes) << name;
    }

    // Counts requests for exactly this path whatever their status or range, so a resumed transfer
    // counts again. Names of package files need their version folder, as in "1234/Data.7z.002".
    static int Gets(const NginxServer& server, const std::string& name)
    {
        int count = 0;
        for (const AccessLogEntry& entry : server.AccessLog())
            count += entry.uri == "/ZQ3InstallDownload/" + name;
        return count;
    }

    PackageFiles m_package;
    RecordingSurface m_surface;
};

TEST_P(PackageHostsJobTest, ADeadHostCostsOneAttemptAndAnAlteredCopyIsFetchedFromTheNextHost)
{
    const std::string alteredRoot = m_strFolder + "/altered";
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    PublishPackage(m_package, alteredRoot, "/ZQ3InstallDownload");
    std::string altered = m_package.files.at("Data.7z.002");
    // One flipped bit leaves the length at 200000, so the part still matches its [SIZE] entry and
    // only its SHA-256 gives it away. The description was published earlier and keeps the hash of
    // the true bytes.
    altered[777] ^= 0x40;
    WriteFile(alteredRoot + "/ZQ3InstallDownload/1234/Data.7z.002", altered);
    NginxServer alteredHost(alteredRoot), goodHost(m_strRoot);
    ASSERT_TRUE(alteredHost.Start());
    ASSERT_TRUE(goodHost.Start());
    // Nothing is started on this port, so connecting to it should fail at once.
    const int deadPort = PortProbe::FreePort();
    ASSERT_NE(deadPort, 0);
    // The order matters: the dead host comes first, so the run has to move past it, and the
    // altered host comes before the good one, so it is the one that supplies the description.
    const std::string hosts =
        "127.0.0.1:" + std::to_string(deadPort) + "," + alteredHost.HostPort() + "," + goodHost.HostPort();
    CInstallDownloader job(m_strTarget, InstallType::Lite, PackageLanguage::Korean, m_surface, hosts,
                           PublisherKeys().publicKeyLine);
    job.SetRetryPolicy(FastRetries());
    job.SetTransferLimits(ConnectionLimit(Connections()));

    ASSERT_TRUE(job.Run()) << (m_surface.m_messages.empty() ? "" : m_surface.m_messages[0].text);
    ExpectPackageOnDisk();
    EXPECT_TRUE(m_surface.m_messages.empty());
    // The round went on to the next host at once: no wait.
    for (const std::string& line : m_surface.Lines(StatusLine::Speed))
        EXPECT_FALSE(IsWaitLine(line)) << line;
    alteredHost.AccessLog(6);
    EXPECT_EQ(Gets(alteredHost, "InstallDownInfo.ini"), 1);
    EXPECT_EQ(Gets(goodHost, "InstallDownInfo.ini"), 0);
    // The files are spread over the hosts that answer; the altered copy, if
    // the altered host served it, was followed by a whole one from the other,
    // not by a continuation of the altered bytes.
    goodHost.AccessLog(1);
    // Which host gets this part first depends on timing. If it is the good one, the altered host
    // is not asked for it (0 and 1); if it is the altered one, its copy is thrown away and fetched
    // again (1 and 1). Either way the good host sees exactly one request.
    EXPECT_LE(Gets(alteredHost, "1234/Data.7z.002"), 1);
    EXPECT_EQ(Gets(goodHost, "1234/Data.7z.002"), 1);
    for (const AccessLogEntry& entry : goodHost.AccessLog())
        if (entry.uri.ends_with("1234/Data.7z.002")) {
            EXPECT_EQ(entry.range, "");
        }
}

TEST_P(PackageHostsJobTest, AFileAlteredOnEveryHostIsRefusedAfterOneCopyFromEach)
{
    std::string altered = m_package.files.at("Data.7z.001");
    altered[0] ^= 0x01;
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    // Written after publishing, so the signed description still lists the hash of the original
    // part. Both servers below share this root, which puts the same altered copy on both hosts.
    WriteFile(m_strRoot + "/ZQ3InstallDownload/1234/Data.7z.001", altered);
    NginxServer first(m_strRoot), second(m_strRoot);
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    CInstallDownloader job(m_strTarget, InstallType::Lite, PackageLanguage::Korean, m_surface,
                           first.HostPort() + "," + second.HostPort(), PublisherKeys().publicKeyLine);
    job.SetTransferLimits(ConnectionLimit(Connections()));

    EXPECT_FALSE(job.Run());
    // However many copies were tried, the user sees a single box, and it names the local file.
    ASSERT_EQ(m_surface.m_messages.size(), 1u);
    EXPECT_EQ(m_surface.m_messages[0].text,
              std::string(LoadResString(IDS_FILE_ALTERED)) + "\n" + Local("Data.7z.001"));
    first.AccessLog(5);
    // The first copy and a whole one from each host, each asked from the file's start. A copy that
    // went to the other host or back to the queue midway (as the rates on a busy machine may
    // decide) goes on from where it got, with a range.
    int fromStart = 0;
    for (const NginxServer* host : {&first, &second}) {
        int fromStartHere = 0;
        for (const AccessLogEntry& entry : host->AccessLog()) {
            if (entry.uri != "/ZQ3InstallDownload/1234/Data.7z.001")
                continue;
            // A request from the start carries no range, so a ranged one has to begin further in.
            // One starting with "bytes=0-" would be a fresh copy that this count misses.
            if (entry.range.empty())
                ++fromStartHere;
            else
                EXPECT_FALSE(entry.range.starts_with("bytes=0-")) << entry.range;
        }
        EXPECT_GE(fromStartHere, 1);
        fromStart += fromStartHere;
    }
    // The split may be 2 and 1 or 1 and 2, depending on which host sent the first copy. The sum
    // stays 3, and the check in the loop makes sure neither host was left out.
    EXPECT_EQ(fromStart, 3);
}

// A certificate authority of the test's own, and a server certificate for 127.0.0.1 signed by it.
struct TestCertificates {
    std::string folder, caFile, certFile, keyFile;
};

const TestCertificates& Certificates()
{
    // Built on the first call and shared by every later one, so the openssl commands run once per
    // process even though the test runs once per connection count.
    static const TestCertificates certificates = [] {
        TestCertificates made;
        made.folder = MakeTempFolder("test-ca");
        made.caFile = made.folder + "/ca.pem";
        made.certFile = made.folder + "/server.pem";
        made.keyFile = made.folder + "/server.key";
        const std::string& d = made.folder;
        // The steps are joined by && because each needs the files of the one before. The address
        // has to be in subjectAltName, since that is where a client looks when it connects to an
        // IP address. With -nodes the keys have no passphrase, so nginx can load them without
        // asking.
        const std::string script =
            "cd " + d +
            " && printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out "
            "ca.pem "
            "-days 2 -subj /CN=TestCA && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out "
            "server.csr "
            "-subj /CN=127.0.0.1 && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days "
            "2 "
            "-extfile ext.cnf";
        // An empty caFile is the sign of failure; callers must check it before using the other
        // paths.
        if (std::system((script + " >/dev/null 2>&1").c_str()) != 0)
            made.caFile.clear();
        return made;
    }();
    // Cleanup holds a reference to the folder string, so it must be declared after the
    // certificates: statics are destroyed in reverse order, and the string is still alive when the
    // folder is removed.
    static const RemovedAtExit cleanup{certificates.folder};
    return certificates;
}

// A variable set, or unset, until the end of the scope; what it was comes back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value)
        : m_name(name)
    {
        // The old value is copied before anything changes, because the pointer from getenv may no
        // longer be valid after setenv.
        if (const char* before = std::getenv(name))
            m_before = before;
        // No value removes the variable, which differs from setting it to an empty string.
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // A variable that did not exist before is removed again, not left behind empty.
        if (m_before)
            ::setenv(m_name, m_before->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // A copy would restore the old value a second time, possibly while the original scope still
    // needs the new one.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // The pointer is kept, not the text, so the name must outlive the object; string literals do.
    const char* m_name;
    std::optional<std::string> m_before;
};

TEST_P(PackageHostsJobTest, HttpsHostsAreVerifiedAgainstTheNamedCertificates)
{
    const TestCertificates& certificates = Certificates();
    ASSERT_FALSE(certificates.caFile.empty());
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    const int tlsPort = PortProbe::FreePort();
    // The extra directives open a TLS listener on a port of its own, and the https host entry
    // below points there.
    NginxServer server(m_strRoot, "listen 127.0.0.1:" + std::to_string(tlsPort) + " ssl;\nssl_certificate " +
                                      certificates.certFile + ";\nssl_certificate_key " +
                                      certificates.keyFile + ";\n");
    ASSERT_TRUE(server.Start());
    const std::string host = "https://127.0.0.1:" + std::to_string(tlsPort);

    struct Case {
        const char* name;
        std::optional<std::string> curlBundle, sslCertFile;
        bool trusted;
    };
    const std::string& ca = certificates.caFile;
    const std::string missing = certificates.folder + "/missing.pem";
    // In the last case SSL_CERT_FILE names a file that is not created, so the run can only succeed
    // if CURL_CA_BUNDLE takes precedence.
    const Case cases[] = {
        {"the system's certificates only", std::nullopt, std::nullopt, false},
        {"SSL_CERT_FILE", std::nullopt, ca, true},
        {"CURL_CA_BUNDLE", ca, std::nullopt, true},
        {"CURL_CA_BUNDLE before SSL_CERT_FILE", ca, missing, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_surface.m_messages.clear();
        // Each case gets its own folder, 1 to 4, so files left by a trusted run cannot make a
        // later case look finished.
        const std::string target = m_strTarget + "/" + std::to_string(++n);
        fs::create_directories(target);
        // Both variables are set before the job is built and, being declared earlier, are restored
        // only after it is destroyed.
        const ScopedEnvironment curlBundle("CURL_CA_BUNDLE", c.curlBundle);
        const ScopedEnvironment sslCertFile("SSL_CERT_FILE", c.sslCertFile);
        CInstallDownloader job(target, InstallType::Lite, PackageLanguage::Korean, m_surface, host,
                               PublisherKeys().publicKeyLine);
        job.SetTransferLimits(ConnectionLimit(Connections()));
        if (c.trusted) {
            ASSERT_TRUE(job.Run()) << (m_surface.m_messages.empty() ? "" : m_surface.m_messages[0].text);
            for (const auto& [name, bytes] : m_package.files)
                EXPECT_TRUE(ReadFile(target + "/1234/" + name) == bytes) << name;
            continue;
        }
        // Nothing is fetched, and the box says why and how to trust a host, not to check the line.
        EXPECT_FALSE(job.Run());
        // Not even the version folder may appear, since the refusal comes before the description
        // is read.
        EXPECT_TRUE(fs::is_empty(target));
        ASSERT_EQ(m_surface.m_messages.size(), 1u);
        EXPECT_TRUE(m_surface.m_messages[0].text.starts_with(LoadResString(IDS_HOST_NOT_TRUSTED)))
            << m_surface.m_messages[0].text;
    }
}

// The connections nginx accepted so far, from its status page.
long AcceptedConnections(const NginxServer& server)
{
    std::string page;
    // Each call uses a fresh handle and so a new connection, which the returned number includes.
    CURL* handle = curl_easy_init();
    const std::string url = server.Url("/status");
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // The plus turns the lambda into a plain function pointer, which the variadic curl_easy_setopt
    // needs. The callback has to return the full byte count, or curl ends the transfer with an
    // error.
    curl_easy_setopt(
        handle, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* text) {
            static_cast<std::string*>(text)->append(data, size * count);
            return size * count;
        });
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &page);
    curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    // If the page is empty or reads differently, accepts stays -1.
    long active = 0, accepts = -1;
    // Whitespace in the format also matches line breaks. The first number after "requests" is the
    // accepted count, so a last row of "5 5 7" gives 5.
    std::sscanf(page.c_str(), "Active connections: %ld server accepts handled requests %ld", &active,
                &accepts);
    return accepts;
}

TEST_P(PackageHostsJobTest, EveryFileAtOnceTakesOneConnectionAndTheDescriptionsIsReused)
{
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    NginxServer server(m_strRoot, "location = /status { stub_status; }");
    ASSERT_TRUE(server.Start());
    // This request's own connection is already in the number, so subtracting it leaves the run's
    // connections and the second status request's. With 5 before and one file at a time, the later
    // page says 7, and opened is 2.
    const long before = AcceptedConnections(server);
    CInstallDownloader job(m_strTarget, InstallType::Lite, PackageLanguage::Korean, m_surface,
                           server.HostPort(), PublisherKeys().publicKeyLine);
    job.SetTransferLimits(ConnectionLimit(Connections()));
    ASSERT_TRUE(job.Run());
    // The run's connections and this status request's: one for one file at a
    // time, at most one per file in flight (the first taken over from the description's).
    const long opened = AcceptedConnections(server) - before;
    EXPECT_EQ(server.AccessLog(8).size(),
              8u);  // two status pages, description, signature, installer, three parts
    if (OneAtATime()) {
        EXPECT_EQ(opened, 2);
    }
    EXPECT_LE(opened, 1 + 4);  // the status page's and one per file at most
}

// Names, lengths and times of everything below `folder`.
std::map<std::string, std::pair<std::uintmax_t, long long>> Snapshot(const std::string& folder)
{
    std::map<std::string, std::pair<std::uintmax_t, long long>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // lstat describes a link itself, not what it points to, so replacing a file with a link
        // shows up too.
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        // Seconds and nanoseconds are joined into one number: 2 s and 5 ns become 2000000005. A
        // rewrite of equal length within the same second still changes the entry.
        files[entry.path()] = {static_cast<std::uintmax_t>(status.st_size),
                               static_cast<long long>(status.st_mtim.tv_sec) * 1000000000 +
                                   status.st_mtim.tv_nsec};
    }
    return files;
}

TEST_P(PackageHostsJobTest, ASecondCopyOnTheSameFolderSaysSoAndTouchesNothing)
{
    // Two parts of 3000000 bytes at 2 MiB/s per response take about 1.4 seconds each, long enough
    // to catch the first run in the middle.
    m_package = MakePackage(2, 1000, 3000000);
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    NginxServer server(m_strRoot, "limit_rate 2m;");
    ASSERT_TRUE(server.Start());
    RecordingSurface firstSurface;
    std::promise<void> downloading;
    // The flag lives in the lambda, hence mutable. Progress is reported many times, but a second
    // set_value on the same promise would throw.
    firstSurface.m_onProgress = [&, told = false](RecordingSurface& surface) mutable {
        if (surface.m_nLastPos > 5 && !told) {
            told = true;
            downloading.set_value();
        }
    };
    CInstallDownloader first(m_strTarget, InstallType::Lite, PackageLanguage::Korean, firstSurface,
                             server.HostPort(), PublisherKeys().publicKeyLine);
    first.SetTransferLimits(ConnectionLimit(Connections()));
    std::thread running([&] { first.Run(); });
    const bool started =
        downloading.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The thread has to be joined before FAIL returns, because destroying a std::thread that is
    // still joinable ends the process.
    if (!started) {
        firstSurface.RequestStop();
        running.join();
        FAIL() << "the first copy never reported progress";
    }

    firstSurface.RequestStop();  // holds the lock until the first job is gone
    running.join();
    // Taken after the join, when the first run no longer writes, so any difference later comes
    // from the second job. The first job object is still in scope, and with it the lock.
    const auto before = Snapshot(m_strTarget);
    // This job reports to the fixture's surface while the first has its own, so the single message
    // expected below can only be the second job's.
    CInstallDownloader second(m_strTarget, InstallType::Lite, PackageLanguage::Korean, m_surface,
                              server.HostPort(), PublisherKeys().publicKeyLine);
    EXPECT_FALSE(second.Run());
    ASSERT_EQ(m_surface.m_messages.size(), 1u);
    EXPECT_EQ(m_surface.m_messages[0].text, std::string(LoadResString(IDS_FOLDER_BUSY)) + "\n" + m_strTarget);
    EXPECT_EQ(Snapshot(m_strTarget), before);
}

// Runs each TEST_P above once per connection count; the plain TEST on host entries runs once.
INSTANTIATE_TEST_SUITE_P(Connections, PackageHostsJobTest, ConnectionCounts(), ConnectionCountName);

}  // namespace
