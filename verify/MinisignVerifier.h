#pragma once
// Checks detached signatures in the format the minisign tool writes:
//   untrusted comment: <text>
//   base64("Ed" or "ED", 8-byte key id, 64-byte Ed25519 signature)
//   trusted comment: <text>
//   base64(64-byte Ed25519 signature over signature || trusted comment)
// "Ed" signs the data itself, "ED" its BLAKE2b-512 hash.
#include <cstddef>
#include <string>

enum class SignatureCheck {
    Ok,
    BadPublicKey,       // a configured key is not a usable Ed25519 minisign key
    Malformed,          // the signature text cannot be parsed (also empty or oversized)
    KeyMismatch,        // signed with another key
    BadSignature,       // data or trusted comment altered, or signature forged
    ReadError,          // the data file could not be read (file form only)
    CryptoUnavailable,  // libsodium failed to initialise
};

// Short English name of a result, for logs and messages.
const char* SignatureCheckText(SignatureCheck check);

class CMinisignVerifier {
public:
    // Signature files are four short lines; anything longer is refused
    // unread, so callers may bound their reads by this.
    static constexpr size_t kMaxSignatureTextSize = 8192;

    // Accepts the base64 key line (surrounding whitespace allowed) or the
    // whole text of a public key file with its "untrusted comment:" line.
    // False, and no key kept, when the text is not a usable key.
    bool SetPublicKey(const std::string& publicKeyText);
    bool HasPublicKey() const { return m_bHasKey; }

    // On Ok, *trustedComment receives the verified trusted comment; on any
    // other result it is cleared.
    SignatureCheck Verify(const std::string& data, const std::string& signatureText,
                          std::string* trustedComment = nullptr) const;

    // As Verify, over the contents of the file at dataPath (prehashed
    // signatures are checked while streaming). *error explains ReadError.
    SignatureCheck VerifyFile(const std::string& dataPath, const std::string& signatureText,
                              std::string* trustedComment = nullptr, std::string* error = nullptr) const;

private:
    unsigned char m_keyId[8] = {};
    unsigned char m_publicKey[32] = {};
    bool m_bHasKey = false;
};

// One-shot forms of the above. publicKeyText may also list several keys separated by commas
// (whitespace around each allowed), so a publisher can rotate keys: a signature by any of them
// is accepted. BadPublicKey when any listed key is unusable, KeyMismatch when none has the
// signature's key id, otherwise the result of the key that has it.
SignatureCheck VerifyDetachedSignature(const std::string& publicKeyText, const std::string& data,
                                       const std::string& signatureText,
                                       std::string* trustedComment = nullptr);
SignatureCheck VerifyDetachedSignatureFile(const std::string& publicKeyText, const std::string& dataPath,
                                           const std::string& signatureText,
                                           std::string* trustedComment = nullptr,
                                           std::string* error = nullptr);
