// What --limit-rate takes: bytes per second with K, M or G (powers of 1024) and an optional "B";
// anything a reader could take for another unit, or another notation, is refused.
#include <gtest/gtest.h>

#include "TransferLimits.h"

namespace {

TEST(TransferLimits, ARateIsReadOnlyInItsOwnUnits)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> bytes;
    };
    const Case cases[] = {
        {"123456", 123456},       {"500K", 500 * 1024},        {"500k", 500 * 1024},   {"200KB", 200 * 1024},
        {"2M", 2 * 1048576},      {"2MB/s", 2 * 1048576},      {"1.5M", 1572864},      {"1G", 1073741824},
        {"10Mb", std::nullopt},  // bits, not bytes
        {"10Kbit", std::nullopt}, {"10MiB", std::nullopt},     {"10 M", std::nullopt}, {"10T", std::nullopt},
        {"1e3", std::nullopt},    {"1E3K", std::nullopt},      {"0x10", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt},    {".5M", std::nullopt},       {"5.M", std::nullopt},  {"+5K", std::nullopt},
        {"-5K", std::nullopt},    {"0", std::nullopt},         {"0.1", std::nullopt},  // less than a byte
        {"", std::nullopt},       {"K", std::nullopt},         {"B", std::nullopt},    {"5KBB", std::nullopt},
        {"5/s/s", std::nullopt},  {"99999999G", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseRate(c.text), c.bytes);
    }
}

}  // namespace
