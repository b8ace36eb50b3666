/*
 * Computes SHA-256 digests as hex text and compares such texts. CSha256 owns one OpenSSL context;
 * a failed step clears its ready flag, later updates are skipped, and FinalHex reports the failure
 * as "". Sha256File relies on that and checks for errors once, at the end.
 */
#include "Sha256.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr size_t kFileBlockSize = 4 * 1024 * 1024;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string SystemError(const char* what, const std::string& path, int err)
{
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

}  // namespace

CSha256::CSha256()
    : m_pContext(EVP_MD_CTX_new())
{
    Reset();
}

CSha256::~CSha256()
{
    EVP_MD_CTX_free(m_pContext);
}

void CSha256::Reset()
{
    // Initialising again discards any data hashed so far and also clears an earlier failure,
    // provided the context was allocated.
    m_bReady = m_pContext != nullptr && EVP_DigestInit_ex(m_pContext, EVP_sha256(), nullptr) == 1;
}

void CSha256::Update(const void* data, size_t size)
{
    if (!m_bReady || size == 0)
        return;
    if (EVP_DigestUpdate(m_pContext, data, size) != 1)
        m_bReady = false;
}

std::string CSha256::FinalHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = m_bReady && EVP_DigestFinal_ex(m_pContext, digest, &length) == 1;
    // Done before the result is examined, because a finalised context takes no more data until it
    // is initialised again.
    Reset();
    if (!ok)
        return std::string();

    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xa3 becomes "a3".
        hex.push_back(kDigits[digest[i] >> 4]);
        hex.push_back(kDigits[digest[i] & 0x0f]);
    }
    return hex;
}

bool Sha256File(const std::string& path, std::string& hex, std::string& error)
{
    hex.clear();
    error.clear();

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = SystemError("Cannot open", path, errno);
        return false;
    }

    CSha256 sha;
    // The non-throwing form returns null, so lack of memory takes the error path and the
    // descriptor is still closed.
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kFileBlockSize]);
    bool ok = sha.IsValid() && block != nullptr;
    if (!ok)
        error = "Cannot hash " + path + ": out of memory";

    while (ok) {
        const ssize_t got = ::read(fd, block.get(), kFileBlockSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = SystemError("Cannot read", path, errno);
            ok = false;
        } else if (got == 0) {
            break;
        } else {
            sha.Update(block.get(), static_cast<size_t>(got));
        }
    }
    ::close(fd);

    if (!ok)
        return false;
    hex = sha.FinalHex();
    // Also catches an Update that failed inside the loop, which reports nothing itself.
    if (hex.empty()) {
        error = "Cannot hash " + path + ": digest failed";
        return false;
    }
    return true;
}

bool IsSha256Hex(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (char c : text) {
        if (HexValue(c) < 0)
            return false;
    }
    return true;
}

bool Sha256Equal(const std::string& a, const std::string& b)
{
    // Invalid texts equal nothing, so two empty strings do not match.
    if (!IsSha256Hex(a) || !IsSha256Hex(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (HexValue(a[i]) != HexValue(b[i]))
            return false;
    }
    return true;
}
