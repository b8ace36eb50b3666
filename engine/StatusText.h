#pragma once
// The texts of the status lines the transfers write, in one place for the window and the
// command line, which tells a retry wait apart by it.
#include <string>

// "File download : 5 of 13 done, 4 downloading"; without files in flight the second part goes.
std::string FormatFileLine(int partsDone, int partCount, int downloading);
// "waiting 4 s before retry 3 of 6: <the first line of reason>".
std::string FormatWaitLine(long long seconds, int retry, int maxRetries, const std::string& reason);
bool IsWaitLine(const std::string& line);
