#pragma once
// The texts of the status lines, made of the transfers' figures, in one place for the window
// and the command line.
#include <cstdint>
#include <optional>
#include <string>

#include "ProgressReport.h"
#include "StatusSurface.h"

// "File download : 5 of 13 done, 4 downloading"; without files in flight the second part goes.
std::string FormatFileLine(int partsDone, int partCount, int downloading);
// The same without its label: "5 of 13 done, 4 downloading".
std::string FilesDone(int partsDone, int partCount, int downloading);
// "waiting 4 s before retry 3 of 6: <the first line of reason>".
std::string FormatWaitLine(long long seconds, int retry, int maxRetries, const std::string& reason);
// "waiting for http://host:port to answer": transfers run and nothing arrives.
std::string FormatAwaitLine(const std::string& host);
bool IsWaitLine(const std::string& line);
// "from this network: 1.1 GiB of 1.3 GiB": what came from the PCs nearby, of the package.
std::string FormatFromNetwork(std::int64_t fromNetwork, std::int64_t total);
// "sent 300.0 MiB to 3 PCs" ("to 1 PC").
std::string FormatSentToNetwork(std::int64_t sent, int pcs);

// The window's bar and lines for a snapshot; what is left empty keeps what it shows. `before`:
// the phase of the snapshot shown before it (a resumed run says so until its rate is known);
// `rateLimit`: the run's cap in bytes a second, shown beside the speed (0: none).
struct SnapshotTexts {
    std::optional<ProgressFigures> bar;
    std::optional<std::string> fileLine;
    std::optional<std::string> speedLine;
    // Once anything came from or went to the PCs of the network.
    std::optional<std::string> fromNetwork;
    std::optional<std::string> sentToNetwork;
};
SnapshotTexts WindowTexts(const TransferSnapshot& snapshot, RunPhase before, std::int64_t rateLimit = 0);
// "5 of 13 done, 4 downloading" or the installer's name; nothing is downloading unless it runs.
std::string FilesPart(const TransferSnapshot& snapshot);
