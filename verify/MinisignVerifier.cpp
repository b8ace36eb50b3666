/*
 * Checks a detached Ed25519 signature over a string or a file, against one public key or a
 * comma-separated list. ParseForKey settles what needs no data: library, key, text format and key
 * id. CheckSignatures then tests the signature over the data or its hash, and the second
 * signature, which binds the trusted comment. A verifier holds one key, so SetPublicKey must
 * succeed before Verify or VerifyFile can return Ok. The free functions build one verifier per
 * listed key and merge the results into one answer.
 */
#include "MinisignVerifier.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// These sizes fix the decoded layouts: 2 + 8 + 64 = 74 bytes for a signature line, 2 + 8 + 32 = 42
// for a key. The class's member arrays must stay as large, since SetPublicKey copies by these
// sizes.
constexpr size_t kKeyIdSize = 8;
constexpr size_t kPublicKeySize = crypto_sign_PUBLICKEYBYTES;
constexpr size_t kSignatureSize = crypto_sign_BYTES;
constexpr size_t kPrehashSize = crypto_generichash_BYTES_MAX;  // BLAKE2b-512
constexpr size_t kReadBlockSize = 1024 * 1024;

const char kUntrustedPrefix[] = "untrusted comment:";
const char kTrustedPrefix[] = "trusted comment: ";

struct ParsedSignature {
    bool prehashed = false;
    unsigned char keyId[kKeyIdSize] = {};
    unsigned char signature[kSignatureSize] = {};
    std::string trustedComment;
    unsigned char globalSignature[kSignatureSize] = {};
};

bool SodiumReady()
{
    // A function-local static runs sodium_init once, even with several threads; a failure is
    // remembered as long as the process lives.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string Trimmed(const std::string& text)
{
    const char* space = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Lines split at "\n", each without its trailing "\r"s.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= yields a last, empty line after a final newline: "a\n" gives "a" and "". Empty text
    // gives one empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Decodes standard base64 that must yield exactly `size` bytes.
bool DecodeExact(const std::string& base64, unsigned char* out, size_t size)
{
    const std::string text = Trimmed(base64);
    size_t length = 0;
    // With no ignore set and no end pointer, libsodium refuses foreign characters, inner spaces
    // and leftover text. Too much data fails here as well; too little passes and is caught by the
    // length test below.
    if (text.empty() || sodium_base642bin(out, size, text.data(), text.size(), nullptr, &length, nullptr,
                                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    return length == size;
}

bool ParseSignature(const std::string& text, ParsedSignature& parsed)
{
    // The size is checked before any splitting, so oversized text costs no work.
    if (text.empty() || text.size() > CMinisignVerifier::kMaxSignatureTextSize)
        return false;
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.size() < 4 || !StartsWith(lines[0], kUntrustedPrefix) || !StartsWith(lines[2], kTrustedPrefix))
        return false;
    // Past the fourth line only blank ones are accepted, such as the empty one SplitLines adds
    // after a final newline.
    for (size_t i = 4; i < lines.size(); ++i) {
        if (!Trimmed(lines[i]).empty())
            return false;
    }

    unsigned char blob[2 + kKeyIdSize + kSignatureSize];
    if (!DecodeExact(lines[1], blob, sizeof blob))
        return false;
    if (blob[0] != 'E' || (blob[1] != 'd' && blob[1] != 'D'))
        return false;
    // The second letter's case selects what was signed: 'd' the data itself, 'D' its hash.
    parsed.prehashed = blob[1] == 'D';
    std::memcpy(parsed.keyId, blob + 2, kKeyIdSize);
    std::memcpy(parsed.signature, blob + 2 + kKeyIdSize, kSignatureSize);

    // Kept byte for byte, trailing spaces included, because the global signature covers exactly
    // these bytes.
    parsed.trustedComment = lines[2].substr(std::strlen(kTrustedPrefix));
    return DecodeExact(lines[3], parsed.globalSignature, kSignatureSize);
}

// Feeds the file to `consume` block by block.
bool ReadFileBlocks(const std::string& path, const std::function<void(const unsigned char*, size_t)>& consume,
                    std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<unsigned char[]> block(new unsigned char[kReadBlockSize]);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, block.get(), kReadBlockSize);
        // A signal may interrupt the read before any data arrives; that is a retry, not a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "Cannot read " + path + ": " + std::strerror(errno);
            ok = false;
        }
        if (got <= 0)
            break;
        // The block is reused for the next read, so consume must hash or copy the bytes before it
        // returns.
        consume(block.get(), static_cast<size_t>(got));
    }
    ::close(fd);
    return ok;
}

// Everything that can be checked before the signed data is looked at.
SignatureCheck ParseForKey(const std::string& signatureText, bool hasKey, const unsigned char* keyId,
                           ParsedSignature& parsed)
{
    // Tested before the key, because SetPublicKey also fails without the library and the result
    // would otherwise blame the key.
    if (!SodiumReady())
        return SignatureCheck::CryptoUnavailable;
    if (!hasKey)
        return SignatureCheck::BadPublicKey;
    if (!ParseSignature(signatureText, parsed))
        return SignatureCheck::Malformed;
    // The id only tells which key was used and proves nothing; it separates a wrong key from a
    // failed signature.
    if (std::memcmp(parsed.keyId, keyId, kKeyIdSize) != 0)
        return SignatureCheck::KeyMismatch;
    return SignatureCheck::Ok;
}

// Checks the signature over `message` (the data or its hash) and the global
// signature over the trusted comment.
SignatureCheck CheckSignatures(const ParsedSignature& parsed, const unsigned char* publicKey,
                               const unsigned char* message, size_t messageSize, std::string* trustedComment)
{
    // The global signature covers the 64 raw signature bytes followed by the comment, so a
    // 10-character comment makes 74 bytes. This ties the comment to this one signature.
    std::vector<unsigned char> commentPart(parsed.signature, parsed.signature + kSignatureSize);
    commentPart.insert(commentPart.end(), parsed.trustedComment.begin(), parsed.trustedComment.end());
    if (crypto_sign_verify_detached(parsed.signature, message, messageSize, publicKey) != 0 ||
        crypto_sign_verify_detached(parsed.globalSignature, commentPart.data(), commentPart.size(),
                                    publicKey) != 0)
        return SignatureCheck::BadSignature;
    // Handed out only after both signatures have passed, so a caller never receives an unverified
    // comment.
    if (trustedComment)
        *trustedComment = parsed.trustedComment;
    return SignatureCheck::Ok;
}

}  // namespace

const char* SignatureCheckText(SignatureCheck check)
{
    switch (check) {
    case SignatureCheck::Ok:
        return "signature valid";
    case SignatureCheck::BadPublicKey:
        return "unusable public key";
    case SignatureCheck::Malformed:
        return "malformed signature file";
    case SignatureCheck::KeyMismatch:
        return "signed with another key";
    case SignatureCheck::BadSignature:
        return "signature does not match";
    case SignatureCheck::ReadError:
        return "signed file unreadable";
    case SignatureCheck::CryptoUnavailable:
        return "cryptography library unavailable";
    }
    // Reached only by a value outside the enumeration. With no default label, compilers can warn
    // when a new enumerator lacks its text.
    return "unknown signature result";
}

bool CMinisignVerifier::SetPublicKey(const std::string& publicKeyText)
{
    // Dropped first, so a failed call leaves no earlier key in force.
    m_bHasKey = false;
    if (!SodiumReady())
        return false;

    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(publicKeyText)) {
        if (!Trimmed(line).empty())
            lines.push_back(line);
    }
    // The comment line is optional, but exactly one line must remain after it: a comment alone
    // leaves none and is refused, as are two key lines.
    if (!lines.empty() && StartsWith(Trimmed(lines.front()), kUntrustedPrefix))
        lines.erase(lines.begin());
    if (lines.size() != 1)
        return false;

    // Public keys carry "Ed" whichever kind of signature they are used for; "ED" occurs only in
    // signatures.
    unsigned char blob[2 + kKeyIdSize + kPublicKeySize];
    if (!DecodeExact(lines.front(), blob, sizeof blob) || blob[0] != 'E' || blob[1] != 'd')
        return false;
    // Small-order or off-curve keys would make forgeries trivial.
    if (crypto_core_ed25519_is_valid_point(blob + 2 + kKeyIdSize) != 1)
        return false;

    std::memcpy(m_keyId, blob + 2, kKeyIdSize);
    std::memcpy(m_publicKey, blob + 2 + kKeyIdSize, kPublicKeySize);
    m_bHasKey = true;
    return true;
}

SignatureCheck CMinisignVerifier::Verify(const std::string& data, const std::string& signatureText,
                                         std::string* trustedComment) const
{
    // Cleared ahead of the early returns, so an old comment cannot outlive a failure.
    if (trustedComment)
        trustedComment->clear();
    ParsedSignature parsed;
    const SignatureCheck parse = ParseForKey(signatureText, m_bHasKey, m_keyId, parsed);
    if (parse != SignatureCheck::Ok)
        return parse;

    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // The unhashed kind is verified over the data directly; the other over its 64-byte unkeyed
    // hash.
    if (!parsed.prehashed)
        return CheckSignatures(parsed, m_publicKey, bytes, data.size(), trustedComment);
    unsigned char hash[kPrehashSize];
    crypto_generichash(hash, sizeof hash, bytes, data.size(), nullptr, 0);
    return CheckSignatures(parsed, m_publicKey, hash, sizeof hash, trustedComment);
}

SignatureCheck CMinisignVerifier::VerifyFile(const std::string& dataPath, const std::string& signatureText,
                                             std::string* trustedComment, std::string* error) const
{
    if (trustedComment)
        trustedComment->clear();
    if (error)
        error->clear();
    ParsedSignature parsed;
    const SignatureCheck parse = ParseForKey(signatureText, m_bHasKey, m_keyId, parsed);
    if (parse != SignatureCheck::Ok)
        return parse;

    std::string readError;
    std::string data;  // legacy signatures cover the data itself, so it is kept whole
    crypto_generichash_state state;
    // Set up for both kinds, though only prehashed signatures feed it. The length given here must
    // equal the one passed to crypto_generichash_final.
    crypto_generichash_init(&state, nullptr, 0, kPrehashSize);
    const bool read = ReadFileBlocks(
        dataPath,
        [&](const unsigned char* p, size_t n) {
            // Prehashed files need one block of memory whatever their size; for the other kind the
            // string grows to the size of the file.
            if (parsed.prehashed)
                crypto_generichash_update(&state, p, n);
            else
                data.append(reinterpret_cast<const char*>(p), n);
        },
        readError);
    // After a failed read the hash or string covers only part of the file, so it is not judged:
    // the result is ReadError, not BadSignature.
    if (!read) {
        if (error)
            *error = readError;
        return SignatureCheck::ReadError;
    }

    if (!parsed.prehashed)
        return CheckSignatures(parsed, m_publicKey, reinterpret_cast<const unsigned char*>(data.data()),
                               data.size(), trustedComment);
    unsigned char hash[kPrehashSize];
    crypto_generichash_final(&state, hash, sizeof hash);
    return CheckSignatures(parsed, m_publicKey, hash, sizeof hash, trustedComment);
}

namespace {

// A text that is one usable key is that key (so a .pub file whose comment holds a comma still
// works); otherwise every comma-separated entry must be one. False when any is unusable.
bool SetPublicKeys(const std::string& publicKeyText, std::vector<CMinisignVerifier>& verifiers)
{
    // On false the vector may hold unusable or only some of the keys, so the caller must not use
    // it.
    verifiers.assign(1, CMinisignVerifier());
    if (verifiers.front().SetPublicKey(publicKeyText))
        return true;
    if (publicKeyText.find(',') == std::string::npos)
        return false;
    verifiers.clear();
    // Empty entries count as unusable: "K1," gives "K1" and "", and the second makes the whole
    // list fail.
    for (size_t start = 0; start <= publicKeyText.size();) {
        size_t end = publicKeyText.find(',', start);
        if (end == std::string::npos)
            end = publicKeyText.size();
        verifiers.emplace_back();
        if (!verifiers.back().SetPublicKey(publicKeyText.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

// Ok when any listed key accepts the signature; KeyMismatch when none has its key id; else the
// result (and *error) of the first key that has it.
SignatureCheck
VerifyWithListedKeys(const std::string& publicKeyText,
                     const std::function<SignatureCheck(const CMinisignVerifier&, std::string* error)>& check,
                     std::string* error)
{
    std::vector<CMinisignVerifier> verifiers;
    // SetPublicKeys fails for a missing library too, so the two causes are told apart here.
    if (!SetPublicKeys(publicKeyText, verifiers))
        return SodiumReady() ? SignatureCheck::BadPublicKey : SignatureCheck::CryptoUnavailable;
    SignatureCheck result = SignatureCheck::KeyMismatch;
    for (const CMinisignVerifier& verifier : verifiers) {
        std::string keyError;
        const SignatureCheck keyResult = check(verifier, &keyError);
        // KeyMismatch gives way to whatever comes next, other failures only to Ok. Mismatch,
        // BadSignature, Ok ends as Ok; BadSignature, Mismatch stays BadSignature.
        if (keyResult == SignatureCheck::Ok || result == SignatureCheck::KeyMismatch) {
            result = keyResult;
            if (error)
                *error = keyError;
        }
        // Stopping here also keeps the trusted comment, which the next verifier's call would
        // clear.
        if (result == SignatureCheck::Ok)
            break;
    }
    return result;
}

}  // namespace

SignatureCheck VerifyDetachedSignature(const std::string& publicKeyText, const std::string& data,
                                       const std::string& signatureText, std::string* trustedComment)
{
    // Needed here as well, since an unusable key list returns before any verifier runs.
    if (trustedComment)
        trustedComment->clear();
    return VerifyWithListedKeys(
        publicKeyText,
        [&](const CMinisignVerifier& verifier, std::string*) {
            return verifier.Verify(data, signatureText, trustedComment);
        },
        nullptr);
}

SignatureCheck VerifyDetachedSignatureFile(const std::string& publicKeyText, const std::string& dataPath,
                                           const std::string& signatureText, std::string* trustedComment,
                                           std::string* error)
{
    if (trustedComment)
        trustedComment->clear();
    if (error)
        error->clear();
    // A key whose id differs returns before the file is opened; the file is read once for each key
    // tried that has the signature's id.
    return VerifyWithListedKeys(
        publicKeyText,
        [&](const CMinisignVerifier& verifier, std::string* keyError) {
            return verifier.VerifyFile(dataPath, signatureText, trustedComment, keyError);
        },
        error);
}
