#pragma once
// What the options dialog learns of an install type's package before OK: its signed size and the
// room it still needs in a folder. The program fills it from the engine's description fetch; the
// dialog itself knows nothing of the engine.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct KnownPackage {
    std::int64_t llSize = 0;  // every file of the package, as signed
    // The free bytes the package needs on the drive of `folder` (which may not exist yet): what an
    // earlier run holds there counts as had, all of it twice where the launch copies instead of
    // linking, plus the margin the run keeps.
    std::function<std::int64_t(const std::string& folder)> neededIn;
};

// Fetches and checks the signed description of the Full (lite false) or Lite package; nullopt when
// it cannot be had. Runs on a thread of the dialog's own and returns soon after `stop` is set.
using PackageProbe = std::function<std::optional<KnownPackage>(bool lite, const std::atomic<bool>& stop)>;
