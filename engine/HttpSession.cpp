#include "HttpSession.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "RetryPolicy.h"

namespace {
constexpr long kConnectTimeoutSeconds = 30;
// Slower than this over the stall time counts as stalled: a trickle that
// would never end is treated like a dead link.
constexpr long kStallBytesPerSecond = 1024;
constexpr long kStallSeconds = RetryPolicy{}.stallTime.count();
constexpr long kMaxRedirects = 10;
constexpr long kReceiveBufferSize = 512 * 1024;
}  // namespace

namespace {
std::atomic<bool> s_bTransferTrace{false};
}  // namespace

void SetTransferTrace(bool on)
{
    s_bTransferTrace = on;
}

bool IsTransferTraceOn()
{
    return s_bTransferTrace;
}

const char* UserAgent()
{
    return "ZQ3InstallDownloader/" PROGRAM_VERSION;
}

CHttpSession::~CHttpSession()
{
    CloseConnections();
}

void CHttpSession::CloseConnections()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
    if (m_share)
        curl_share_cleanup(m_share);
    m_handle = nullptr;
    m_share = nullptr;
}

CURLSH* CHttpSession::Share()
{
    // Every handle that uses it runs on the worker thread: no locks are needed.
    if (!m_share && (m_share = curl_share_init()) != nullptr) {
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    return m_share;
}

CURL* CHttpSession::Begin(const std::string& url, ProgressFunction progress, void* progressData)
{
    if (m_handle)
        curl_easy_reset(m_handle);
    else
        m_handle = curl_easy_init();
    if (!m_handle)
        return nullptr;
    SetUpRequest(m_handle, url, m_errorBuffer, progress, progressData);
    if (CURLSH* share = Share())
        curl_easy_setopt(m_handle, CURLOPT_SHARE, share);
    return m_handle;
}

void SetUpRequest(CURL* handle, const std::string& url, char* errorBuffer, ProgressFunction progress,
                  void* progressData)
{
    errorBuffer[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // a worker thread
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, UserAgent());
    curl_easy_setopt(handle, CURLOPT_VERBOSE, IsTransferTraceOn() ? 1L : 0L);
    // The servers are verified against the system's certificates, or against the bundle a user
    // names in one of the conventional variables (curl's own first, as curl takes it).
    for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"})
        if (const char* bundle = std::getenv(variable); bundle && *bundle) {
            curl_easy_setopt(handle, CURLOPT_CAINFO, bundle);
            break;
        }
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, progressData);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

std::string RequestErrorText(CURLcode result, const char* errorBuffer)
{
    // libcurl's detail often ends with its general text again ("...: Couldn't connect to server"):
    // the reason is given once.
    const std::string reason = curl_easy_strerror(result);
    std::string detail = errorBuffer;
    if (detail.ends_with(reason))
        detail.erase(detail.size() - reason.size());
    while (!detail.empty() && (detail.back() == ' ' || detail.back() == ':'))
        detail.pop_back();
    return detail.empty() ? reason : reason + "\n " + detail;
}

std::string CHttpSession::ErrorText(CURLcode result) const
{
    return RequestErrorText(result, m_errorBuffer);
}

HttpOutcome ReadOutcome(CURL* handle, CURLcode result)
{
    HttpOutcome outcome;
    outcome.result = result;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &outcome.nStatus);
    curl_off_t retryAfter = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter > 0)
        outcome.llRetryAfter = retryAfter;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &outcome.nSystemError);
    return outcome;
}

CTransferLibrary::CTransferLibrary()
{
    // A file-size limit must fail the write with EFBIG, not kill the process.
    std::signal(SIGXFSZ, SIG_IGN);
    m_bReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}

CTransferLibrary::~CTransferLibrary()
{
    if (m_bReady)
        curl_global_cleanup();
}
