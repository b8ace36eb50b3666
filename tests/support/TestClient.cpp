/*
 * Runs one blocking libcurl transfer per call on a handle of its own, so no option or connection
 * carries over between fetches. The body gathers in the result through Append.
 */
#include "TestClient.h"

namespace {

size_t Append(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    // Returning any other count would make curl abort the transfer with a write error.
    return size * count;
}

}  // namespace

FetchResult Fetch(const std::string& url, const FetchOptions& options)
{
    FetchResult result;
    CURL* curl = curl_easy_init();
    // The result still holds its default code, CURLE_FAILED_INIT.
    if (!curl)
        return result;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);  // a hung server fails the test, not the run
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, options.failOnError ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, options.head ? 1L : 0L);
    if (!options.range.empty())
        curl_easy_setopt(curl, CURLOPT_RANGE, options.range.c_str());
    if (options.lowSpeedSeconds > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
    }
    result.code = curl_easy_perform(curl);
    // Read after failures too, so a 404 turned into an error keeps its status; it must come before
    // the handle is freed.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_cleanup(curl);
    return result;
}
