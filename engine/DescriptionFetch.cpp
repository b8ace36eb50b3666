// The description file: from the first host that serves one whose signature,
// signing time and size are in order. It is held in memory only.
#include <ctime>
#include <optional>

#include "HostRounds.h"
#include "HttpSession.h"
#include "InstallDownloader.h"
#include "MinisignVerifier.h"
#include "RequestClass.h"
#include "SigningTime.h"
#include "SigningTimeStore.h"
#include "StringTable.h"

namespace {
constexpr char kSignatureSuffix[] = ".minisig";
// The description names a few files; anything larger is not one.
constexpr std::size_t kMaxDescriptionSize = 1024 * 1024;
constexpr std::int64_t kSecondsPerDay = 86400;
// Clocks that are a little off, or in another time zone by mistake, still agree within a day.
constexpr std::int64_t kFutureToleranceSeconds = kSecondsPerDay;

std::string FormatTime(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[64];
    if (!gmtime_r(&time, &utc) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc) == 0)
        return std::to_string(seconds);
    return text;
}
}  // namespace

// Why one host's description was not taken, as the user is told once no host
// has a better one.
struct HostRefusal {
    std::string strDownloadError;  // first, in the "File Download Error" box; may be empty
    int nTextId = IDS_INSTALL_INFO_DOWNLOAD_FAILED;
    int nCaptionId = IDS_FILE_DOWNLOAD_ERROR;
    std::string strDetail;
    std::int64_t llRetryAfter = -1;
};

CInstallDownloader::HostAnswer
CInstallDownloader::TakeDescriptionFrom(const std::string& baseUrl,
                                        std::optional<std::int64_t> newestAccepted, HostRefusal& refusal,
                                        std::string& text, std::int64_t& signingTime)
{
    auto refuse = [&](int textId, std::string detail) {
        refusal = HostRefusal{};
        refusal.nTextId = textId;
        refusal.nCaptionId = IDS_VERIFICATION_ERROR;
        refusal.strDetail = std::move(detail);
        return HostAnswer::Refused;
    };
    // Network failures that may pass are retried; a host that answers with
    // an error has no description for us.
    HttpOutcome outcome;
    auto failed = [&] {
        if (m_surface.IsStopRequested())
            return HostAnswer::Stopped;
        refusal = HostRefusal{};
        refusal.strDownloadError = m_session.ErrorText(outcome.result);
        refusal.llRetryAfter = outcome.llRetryAfter;
        return IsTransientFailure(outcome.result, outcome.nStatus) ? HostAnswer::Transient
                                                                   : HostAnswer::Refused;
    };

    // A record of accepted signing times that exists but cannot be read would let an old
    // description through unnoticed: nothing is fetched until it is repaired or removed.
    if (m_bSigned) {
        std::optional<std::int64_t> recorded;
        std::string error;
        if (!CSigningTimeStore(m_strSigningTimeFile).Newest(m_baseUrls, recorded, &error))
            return refuse(IDS_SIGNING_TIMES_DAMAGED, error);  // the reason names the file
        if (recorded && (!newestAccepted || *recorded > *newestAccepted))
            newestAccepted = recorded;
    }

    switch (FetchText(baseUrl + "/" + kInstallInfoName, kMaxDescriptionSize, text, outcome)) {
    case TextFetch::Ok:
        break;
    case TextFetch::TooLarge:
        return refuse(IDS_INSTALL_INFO_TOO_LARGE, kInstallInfoName);
    case TextFetch::Failed:
        return failed();
    }
    if (m_bSigned) {
        std::string signature;
        const std::string signatureName = std::string(kInstallInfoName) + kSignatureSuffix;
        switch (FetchText(baseUrl + "/" + signatureName, CMinisignVerifier::kMaxSignatureTextSize, signature,
                          outcome)) {
        case TextFetch::Ok:
            break;
        case TextFetch::TooLarge:
            return refuse(IDS_INSTALL_INFO_TOO_LARGE, signatureName);
        case TextFetch::Failed:
            if (outcome.nStatus == 404 || outcome.nStatus == 410)
                return refuse(IDS_SIGNATURE_MISSING, "HTTP " + std::to_string(outcome.nStatus));
            return failed();
        }
        std::string trustedComment;
        const SignatureCheck check =
            VerifyDetachedSignature(m_strPublicKey, text, signature, &trustedComment);
        if (check != SignatureCheck::Ok)
            return refuse(check == SignatureCheck::Malformed ? IDS_SIGNATURE_MISSING : IDS_SIGNATURE_BAD,
                          SignatureCheckText(check));
        const std::optional<std::int64_t> signedAt = SigningTime(trustedComment);
        if (!signedAt)
            return refuse(IDS_SIGNATURE_NO_TIMESTAMP, trustedComment);
        // Recorded, a time from the future would refuse every correct description after it.
        const std::int64_t now = std::time(nullptr);
        if (*signedAt > now + kFutureToleranceSeconds)
            return refuse(IDS_SIGNATURE_FROM_FUTURE, FormatTime(*signedAt) + " > " + FormatTime(now));
        // An older description, even one signed by the publisher, may bring
        // back an installer with known holes.
        if (newestAccepted && *signedAt < *newestAccepted)
            return refuse(IDS_PACKAGE_ROLLBACK, FormatTime(*signedAt) + " < " + FormatTime(*newestAccepted));
        const std::int64_t maxAge = static_cast<std::int64_t>(m_nMaxAgeDays) * kSecondsPerDay;
        if (maxAge > 0 && now - *signedAt > maxAge)
            return refuse(IDS_PACKAGE_EXPIRED, FormatTime(*signedAt));
        signingTime = *signedAt;
    }
    return HostAnswer::Accepted;
}

bool CInstallDownloader::FetchDescription()
{
    if (m_baseUrls.empty()) {  // a build with a malformed host list
        m_surface.ShowMessage(LoadResString(IDS_INSTALL_INFO_DOWNLOAD_FAILED),
                              LoadResString(IDS_FILE_DOWNLOAD_ERROR), MessageButtons::Ok);
        return false;
    }
    CSigningTimeStore store(m_strSigningTimeFile);
    std::optional<std::int64_t> newestAccepted;
    for (const std::string& base : m_baseUrls) {
        const std::optional<std::int64_t> newest = store.Newest(base);
        if (newest && (!newestAccepted || *newest > *newestAccepted))
            newestAccepted = newest;
    }

    // One round asks every host once before any wait: dead hosts ahead of a
    // live one cost one attempt each, not the whole retry budget.
    const std::size_t hostCount = m_baseUrls.size();
    std::vector<bool> refused(hostCount, false);
    m_hostFailed.assign(hostCount, false);
    std::size_t refusedCount = 0;
    HostRefusal refusal, transient;
    CHostRounds rounds(hostCount);
    const auto usable = [&](std::size_t host) { return !refused[host]; };
    // The first host in the list not asked in this round.
    const auto nextHost = [&] {
        std::size_t host = 0;
        while (host < hostCount && (refused[host] || rounds.Tried(host)))
            ++host;
        return host;
    };
    for (std::size_t host = 0; host < hostCount;) {
        if (m_surface.IsStopRequested())
            return false;
        m_nHost = host;
        std::string text;
        std::int64_t signingTime = -1;
        switch (TakeDescriptionFrom(m_baseUrls[host], newestAccepted, refusal, text, signingTime)) {
        case HostAnswer::Accepted:
            if (!ReadAcceptedDescription(text))
                return false;
            if (m_bSigned) {
                // Unrecorded, the next run could be handed this package's predecessor.
                std::string error;
                if (!store.Record(m_baseUrls, signingTime, &error)) {
                    m_surface.ShowMessage(std::string(LoadResString(IDS_SIGNING_TIMES_DAMAGED)) + "\n" +
                                              m_strSigningTimeFile + "\n(" + error + ")",
                                          LoadResString(IDS_VERIFICATION_ERROR), MessageButtons::Ok);
                    return false;
                }
            }
            return true;
        case HostAnswer::Stopped:
            return false;
        case HostAnswer::Transient:
            m_hostFailed[host] = true;
            transient = refusal;
            break;
        case HostAnswer::Refused:
            refused[host] = true;
            if (++refusedCount == hostCount) {
                std::string message = LoadResString(refusal.nTextId);
                if (!refusal.strDetail.empty())
                    message += "\n(" + refusal.strDetail + ")";
                ShowDownloadError(message, refusal.nCaptionId, refusal.strDownloadError);
                return false;
            }
            break;
        }
        switch (rounds.Failed(host, usable, m_retry.nMaxRetries)) {
        case CHostRounds::Next::OtherHost:
            break;
        case CHostRounds::Next::Wait:
            if (!WaitBeforeRetry(rounds.Failures(), transient.llRetryAfter, transient.strDownloadError))
                return false;
            break;
        case CHostRounds::Next::GiveUp:
            m_surface.SetStatusLine(StatusLine::Speed, LoadResString(IDS_ST_FAILED));
            ShowDownloadError(LoadResString(IDS_INSTALL_INFO_DOWNLOAD_FAILED), IDS_FILE_DOWNLOAD_ERROR,
                              transient.strDownloadError);
            return false;
        }
        host = nextHost();
    }
    return false;
}

bool CInstallDownloader::ReadAcceptedDescription(const std::string& text)
{
    std::string problemFile;
    const DescriptionCheck check = ReadDescription(text, m_bSigned, m_description, problemFile);
    if (check == DescriptionCheck::Unreadable) {
        // The server's file is at fault, not the program: the box says what is wrong in it.
        m_surface.ShowMessage(std::string(LoadResString(IDS_DESCRIPTION_REFUSED)) + "\n" +
                                  m_baseUrls[m_nHost] + "/" + kInstallInfoName + "\n" + problemFile,
                              "INI file open Error", MessageButtons::Ok);
        return false;
    }
    if (check != DescriptionCheck::Ok) {
        const int textId =
            check == DescriptionCheck::HashMissing ? IDS_FILE_HASH_MISSING : IDS_FILE_SIZE_MISSING;
        m_surface.ShowMessage(std::string(LoadResString(textId)) + "\n" + problemFile,
                              LoadResString(IDS_VERIFICATION_ERROR), MessageButtons::Ok);
        return false;
    }
    m_nVersion = m_description.nVersion;
    m_nDataZipNum = m_description.nDataZipNum;
    m_strInstallFileName = m_description.strInstallFileName;
    return true;
}

bool CInstallDownloader::TakeDescription()
{
    if (!LockFolder() || !FetchDescription())
        return false;
    m_strVersion = std::to_string(m_nVersion);
    return true;
}

bool CInstallDownloader::FetchBesideDescription(const std::string& name, std::size_t maxSize,
                                                std::string& bytes)
{
    std::string reason;
    if (FetchBeside(name, maxSize, m_retry.nMaxRetries, bytes, reason))
        return true;
    if (!m_surface.IsStopRequested())
        ShowDownloadError(std::string(LoadResString(IDS_FILE_DOWNLOAD_ERROR)) + "\n" + name,
                          IDS_FILE_DOWNLOAD_ERROR, reason);
    return false;
}

bool CInstallDownloader::FetchBeside(const std::string& name, std::size_t maxSize, int rounds,
                                     std::string& bytes, std::string& reason)
{
    for (int round = 0; round <= rounds; ++round) {
        if (round > 0 && !WaitBeforeRetry(round, -1, reason))
            return false;
        bool transient = false;
        for (const std::string& base : m_baseUrls) {
            if (m_surface.IsStopRequested())
                return false;
            HttpOutcome outcome;
            const TextFetch fetch = FetchText(base + "/" + name, maxSize, bytes, outcome);
            if (fetch == TextFetch::Ok)
                return true;
            reason = fetch == TextFetch::TooLarge
                         ? name + ": larger than " + std::to_string(maxSize) + " bytes"
                         : m_session.ErrorText(outcome.result);
            transient = transient ||
                        (fetch == TextFetch::Failed && IsTransientFailure(outcome.result, outcome.nStatus));
        }
        if (!transient)
            break;
    }
    return false;
}
