#pragma once
// The libcurl handle of a run's single requests. Its connections are shared
// with the file transfers, so requests to a host reuse the connection of the
// one before instead of opening a new one.
#include <cstdint>
#include <string>

#include <curl/curl.h>

// libcurl's transfer trace on stderr; off unless the user asks for it.
void SetTransferTrace(bool on);
bool IsTransferTraceOn();
// What every request names itself: the program and its version.
const char* UserAgent();

// How a request ended, as far as retrying it is concerned.
struct HttpOutcome {
    CURLcode result = CURLE_OK;
    long nStatus = 0;
    std::int64_t llRetryAfter = -1;  // seconds the server asked to wait; -1: none
    long nSystemError = 0;           // errno of the connection's last failure
};
// The outcome of the request just performed on `handle`.
HttpOutcome ReadOutcome(CURL* handle, CURLcode result);

// Called by libcurl while a request runs; a non-zero return ends the request.
using ProgressFunction = int (*)(void* data, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t);

// Sets up a fresh (or reset) handle for a GET of `url` the way every request
// of the engine is made; the error buffer must outlive the request.
void SetUpRequest(CURL* handle, const std::string& url, char* errorBuffer, ProgressFunction progress,
                  void* progressData);
// libcurl's words for a failure, with the detail of its error buffer.
std::string RequestErrorText(CURLcode result, const char* errorBuffer);

class CHttpSession {
public:
    CHttpSession() = default;
    ~CHttpSession();
    CHttpSession(const CHttpSession&) = delete;
    CHttpSession& operator=(const CHttpSession&) = delete;

    // The handle set up for a GET of `url`: the previous request's options are
    // cleared, its connections and name lookups kept. nullptr when libcurl
    // cannot make a handle.
    CURL* Begin(const std::string& url, ProgressFunction progress, void* progressData);

    // libcurl's words for the last failure, with the detail of its error buffer.
    std::string ErrorText(CURLcode result) const;
    // The connections and name lookups of the session, for the run's other
    // handles to use as well: a request goes over a connection an earlier one left open.
    CURLSH* Share();
    // Closes every connection the session keeps open; the other handles that used Share() must
    // have been cleaned up. The next request opens new ones.
    void CloseConnections();

private:
    CURLSH* m_share = nullptr;
    CURL* m_handle = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

// libcurl's global set-up, once for the whole program: made before any thread
// starts and undone after the last one has ended.
class CTransferLibrary {
public:
    CTransferLibrary();
    ~CTransferLibrary();
    CTransferLibrary(const CTransferLibrary&) = delete;
    CTransferLibrary& operator=(const CTransferLibrary&) = delete;
    bool IsReady() const { return m_bReady; }

private:
    bool m_bReady = false;
};
