/*
 * Checks how ReadDescription treats the optional peer info-hash: a value of 64 hex digits under
 * BTV2 in the PEERS section is taken in lower case, and other values leave the field empty without
 * failing the description. Each case puts its own section behind the same valid text and reads the
 * result as a signed and as an unsigned package.
 */
#include "PackageDescription.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

std::string DescriptionWithPeers(const std::string& peersSection)
{
    const std::string hash(64, '0');
    return "[INFO]\r\nVERSION=7\r\nDATA_ZIP_NUM=1\r\nINSTALL_FILE_NAME=Setup.exe\r\n"
           "[SHA256]\r\nSetup.exe=" +
           hash + "\r\nData.7z.001=" + hash + "\r\n[SIZE]\r\nSetup.exe=10\r\nData.7z.001=20\r\n" +
           peersSection;
}

TEST(PackageDescriptionTest, APeerInfoHashIsTakenOnlyWhenItIsOne)
{
    const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::string upper = hex;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An empty expected value means ignored, not refused. "One digit short" has 63 digits; "not
    // hex" adds a g to those, so its length is right and only the character is wrong.
    struct Case {
        const char* name;
        std::string section;
        std::string expected;
    } const cases[] = {
        {"none", "", ""},
        {"named", "[PEERS]\r\nBTV2=" + hex + "\r\n", hex},
        {"upper case", "[PEERS]\r\nBTV2=" + upper + "\r\n", hex},
        {"blanks around", "[peers]\r\n btv2 = " + hex + " \r\n", hex},
        {"one digit short", "[PEERS]\r\nBTV2=" + hex.substr(1) + "\r\n", ""},
        {"a v1 hash", "[PEERS]\r\nBTV2=" + hex.substr(0, 40) + "\r\n", ""},
        {"not hex", "[PEERS]\r\nBTV2=" + hex.substr(1) + "g\r\n", ""},
        {"empty", "[PEERS]\r\nBTV2=\r\n", ""},
        {"another key", "[PEERS]\r\nBTV1=" + hex + "\r\n", ""},
        {"another section", "[INFO2]\r\nBTV2=" + hex + "\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool signedPackage : {true, false}) {
            PackageDescription description;
            std::string problem;
            ASSERT_EQ(ReadDescription(DescriptionWithPeers(c.section), signedPackage, description, problem),
                      DescriptionCheck::Ok)
                << problem;
            EXPECT_EQ(description.strPeersInfoHash, c.expected);
            // The file list stays the same, installer first, whatever the peer section holds.
            EXPECT_EQ(description.FileNames(), (std::vector<std::string>{"Setup.exe", "Data.7z.001"}));
        }
    }
}

}  // namespace
