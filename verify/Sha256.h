#pragma once
// SHA-256 over memory and files (OpenSSL EVP, which uses the CPU's SHA
// instructions where present).
#include <cstddef>
#include <string>

struct evp_md_ctx_st;

class CSha256 {
public:
    CSha256();
    ~CSha256();
    CSha256(const CSha256&) = delete;
    CSha256& operator=(const CSha256&) = delete;

    // False only when the digest context could not be set up; every later
    // call then does nothing and FinalHex returns "".
    bool IsValid() const { return m_pContext != nullptr && m_bReady; }

    void Update(const void* data, size_t size);
    // Lowercase hex digest of everything since construction or Reset();
    // starts a fresh computation afterwards. "" on failure.
    std::string FinalHex();
    void Reset();

private:
    evp_md_ctx_st* m_pContext = nullptr;
    bool m_bReady = false;
};

// Hashes a whole file, reading it in large blocks. On failure returns false
// and `error` names the file and the system's reason.
bool Sha256File(const std::string& path, std::string& hex, std::string& error);

// Exactly 64 hex digits, either case, nothing else.
bool IsSha256Hex(const std::string& text);

// Both are valid digests and equal regardless of case.
bool Sha256Equal(const std::string& a, const std::string& b);
