/*
 * Splits a comma-separated host list and builds one base URL from each entry: trim, take off the
 * scheme, check host and port, join again. One bad entry empties the whole result, so a caller
 * gets every host or none.
 */
#include "PackageHosts.h"

#include <cctype>

namespace {

std::string Trimmed(const std::string& text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

bool IsPort(const std::string& text)
{
    // Together with the digit test this keeps std::stol from throwing: it gets one to five digits,
    // at most 99999.
    if (text.empty() || text.size() > 5)
        return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    const long port = std::stol(text);
    return port >= 1 && port <= 65535;
}

// A host name, an IPv4 address or a bracketed IPv6 address, then an optional port:
// nothing that could add a path, a query, credentials or another request.
bool IsHostAndPort(const std::string& text)
{
    std::size_t hostEnd;
    if (text.starts_with('[')) {
        hostEnd = text.find(']');
        // Below 2 there is nothing between the brackets, as in "[]".
        if (hostEnd == std::string::npos || hostEnd < 2)
            return false;
        for (std::size_t i = 1; i < hostEnd; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(text[i])) && text[i] != ':' && text[i] != '.')
                return false;
        // Now past the bracket, so that in both branches hostEnd is where a port's colon would
        // stand: 3 for "a.b:8080", 5 for "[::1]:80".
        ++hostEnd;
    } else {
        hostEnd = text.find(':');
        if (hostEnd == std::string::npos)
            hostEnd = text.size();
        if (hostEnd == 0)
            return false;
        for (std::size_t i = 0; i < hostEnd; ++i)
            if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '-' && text[i] != '.')
                return false;
    }
    if (hostEnd == text.size())
        return true;
    return text[hostEnd] == ':' && IsPort(text.substr(hostEnd + 1));
}

}  // namespace

std::vector<std::string> PackageBaseUrls(const std::string& hosts, InstallType installType)
{
    std::vector<std::string> urls;
    std::size_t begin = 0;
    // With <= a trailing comma yields one more, empty entry: "a," has size 2 and begin reaches 2.
    // That entry is refused, and so is an empty list.
    while (begin <= hosts.size()) {
        std::size_t end = hosts.find(',', begin);
        if (end == std::string::npos)
            end = hosts.size();
        std::string entry = Trimmed(hosts.substr(begin, end - begin));
        begin = end + 1;
        std::string scheme = "http://";
        for (const char* known : {"http://", "https://"}) {
            if (entry.starts_with(known)) {
                scheme = known;
                entry.erase(0, scheme.size());
            }
        }
        // The scheme is gone by now, so any slash left in the entry is refused.
        if (!IsHostAndPort(entry))
            return {};
        urls.push_back(scheme + entry + (installType == InstallType::Lite ? "/ZQ3InstallDownload" : ""));
    }
    return urls;
}
