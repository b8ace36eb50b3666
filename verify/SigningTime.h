#pragma once
// The time a package description was signed, as the signing tool records it in the signature's
// trusted comment by default: "timestamp:<unix seconds>\tfile:<name>\thashed".
#include <cstdint>
#include <optional>
#include <string>

// The value of the comment's first "timestamp:" field (at the start or after a tab or space);
// nullopt when there is none or its value is empty, not all decimal digits or beyond int64.
std::optional<std::int64_t> SigningTime(const std::string& trustedComment);
