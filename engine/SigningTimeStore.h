#pragma once
// Per user, the newest signing time of a package description accepted from each base URL, so that
// an older description replayed later with its still valid signature can be refused. Kept in the
// XDG state folder, one line "<unix seconds>\t<base URL>" per URL; beside it "<name>.lock"
// serialises writers and "<name>.tmp" holds the next state until it replaces the file.
// A record that exists but cannot be read or understood is reported, never taken as empty: the
// check it serves would otherwise be switched off by damaging the file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CSigningTimeStore {
public:
    // $XDG_STATE_HOME/zq3-install-downloader/signing-times when XDG_STATE_HOME is set and absolute,
    // else <home>/.local/state/zq3-install-downloader/signing-times, the home folder being $HOME
    // when absolute, else the user database's; "" when none can be found.
    static std::string DefaultPath();

    explicit CSigningTimeStore(std::string path = DefaultPath());
    virtual ~CSigningTimeStore() = default;

    const std::string& Path() const { return m_strPath; }

    // The newest signing time recorded for any of baseUrls into `newest` (nullopt: none, or no
    // record yet). False with a one-line reason when a record exists but cannot be read or
    // understood: not a regular file (a link is not followed), unreadable, empty, or with a line
    // that is not "<decimal seconds>\t<URL>\n" (a file cut short ends without its line break).
    bool Newest(const std::vector<std::string>& baseUrls, std::optional<std::int64_t>& newest,
                std::string* error) const;
    // The newest time recorded for baseUrl; nullopt when none, and also when the record is
    // damaged (callers that must not go on then use the form above).
    std::optional<std::int64_t> Newest(const std::string& baseUrl) const;

    // Records `time` for every URL in baseUrls whose recorded time is older or missing (never
    // lowers one), keeping the other entries; a damaged record is not overwritten. Written atomically:
    // temporary file in the same folder, fsync, rename, fsync of the folder; the folders are created (0700)
    // when missing. False with a one-line reason.
    bool Record(const std::vector<std::string>& baseUrls, std::int64_t time, std::string* error);

    // How long Record waits for another program's lock before it gives up.
    static constexpr int kLockWaitMs = 3000;

protected:
    // Runs when the new state is on disk under its temporary name, just before it replaces the
    // old one; tests end the process here to act out a crash.
    virtual void BeforeRename() {}

private:
    std::string m_strPath;
};
