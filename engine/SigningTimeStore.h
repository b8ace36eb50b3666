#pragma once
// Per user, the newest signing time of a package description accepted from each base URL, so that
// an older description replayed later with its still valid signature can be refused. Kept in the
// XDG state folder, one line "<unix seconds>\t<base URL>" per URL; beside it "<name>.lock"
// serialises writers and "<name>.tmp" holds the next state until it replaces the file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CSigningTimeStore {
public:
    // $XDG_STATE_HOME/zq3-install-downloader/signing-times when XDG_STATE_HOME is set and absolute,
    // else $HOME/.local/state/zq3-install-downloader/signing-times; "" when neither can be found.
    static std::string DefaultPath();

    explicit CSigningTimeStore(std::string path = DefaultPath());
    virtual ~CSigningTimeStore() = default;

    // The newest signing time recorded for baseUrl; nullopt when none (or the file is
    // missing/unreadable).
    std::optional<std::int64_t> Newest(const std::string& baseUrl) const;

    // Records `time` for every URL in baseUrls whose recorded time is older or missing (never
    // lowers one), keeping the other entries. Written atomically: temporary file in the same
    // folder, fsync, rename, fsync of the folder; the folders are created (0700) when missing.
    // False with a one-line reason.
    bool Record(const std::vector<std::string>& baseUrls, std::int64_t time, std::string* error);

protected:
    // Runs when the new state is on disk under its temporary name, just before it replaces the
    // old one; tests end the process here to act out a crash.
    virtual void BeforeRename() {}

private:
    std::string m_strPath;
};
