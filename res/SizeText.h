#pragma once
// A size as the program shows it to a person: "12.4 GiB", "512.0 MiB".
#include <cstdint>
#include <string>

std::string FormatSize(std::int64_t bytes);
