#pragma once

#include <string>
#include <string_view>

// The parts of an HTTP request head the fault server acts on.
struct RequestHead {
    std::string method, target, range;
};

enum class RangeFit { Ignored, Satisfiable, Unsatisfiable };

// `head` is the request line and header lines, "\n"-separated, without the blank line.
bool ParseRequestHead(const std::string& head, RequestHead& request);

// A single "bytes=A-B", "bytes=A-" or "bytes=-N" range against a body of `size` bytes, giving
// the inclusive [from, to]; anything else is ignored like servers do.
RangeFit FitRange(std::string_view header, long long size, long long& from, long long& to);
