#pragma once
// The one libcurl handle of a run. Every request goes through it, so requests
// to a host reuse the connection of the one before instead of opening a new one.
#include <cstdint>
#include <string>

#include <curl/curl.h>

// How a request ended, as far as retrying it is concerned.
struct HttpOutcome {
    CURLcode result = CURLE_OK;
    long nStatus = 0;
    std::int64_t llRetryAfter = -1;  // seconds the server asked to wait; -1: none
};
// The outcome of the request just performed on `handle`.
HttpOutcome ReadOutcome(CURL* handle, CURLcode result);

// Called by libcurl while a request runs; a non-zero return ends the request.
using ProgressFunction = int (*)(void* data, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t);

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

private:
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
