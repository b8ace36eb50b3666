/*
 * Checks the verdict on whether a chosen folder can take a download, given its drive type, its
 * free space and the requested kind of download. Table rows feed fake probes to
 * EvaluateDownloadFolder and record each query, which fixes both the verdict and when free space
 * is asked for at all. Separate tests cover the text belonging to each verdict and the use of the
 * machine's real queries when the probes are empty.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DownloadFolderCheck.h"
#include "DriveInfo.h"
#include "GiB.h"
#include "StringTable.h"

namespace {

// More than either limit in the table, 13 GiB for full and 3 GiB for lite, so a refusal with this
// much free comes from another rule.
constexpr std::uint64_t kPlenty = 100 * GiB;

struct CheckCase {
    const char* name;
    unsigned driveType;
    bool freeQueryWorks;
    std::uint64_t freeBytes;
    // Both or neither may be set. With both, full's limit counts: 5 GiB would do for lite but is
    // refused. With neither, even 100 GiB gives NotEnoughSpace.
    bool full, lite;
    FolderVerdict expected;
};

const CheckCase kCases[] = {
    {"unknown drive", 0, true, kPlenty, false, true, FolderVerdict::NotDownloadableDrive},
    {"no root", 1, true, kPlenty, false, true, FolderVerdict::NotDownloadableDrive},
    {"removable", 2, true, kPlenty, false, true, FolderVerdict::Accepted},
    {"fixed", 3, true, kPlenty, false, true, FolderVerdict::Accepted},
    {"remote", 4, true, kPlenty, false, true, FolderVerdict::NotDownloadableDrive},
    {"cd-rom", 5, true, kPlenty, false, true, FolderVerdict::NotDownloadableDrive},
    {"ram disk", 6, true, kPlenty, false, true, FolderVerdict::NotDownloadableDrive},
    {"type 7", 7, true, kPlenty, false, true, FolderVerdict::Unknown},
    {"type 1000", 1000, true, kPlenty, true, false, FolderVerdict::Unknown},
    {"full exactly 13 GiB", 3, true, 13 * GiB, true, false, FolderVerdict::Accepted},
    {"full one byte short", 3, true, 13 * GiB - 1, true, false, FolderVerdict::NotEnoughSpace},
    {"full 12.9 GiB", 3, true, 12 * GiB + 9 * GiB / 10, true, false, FolderVerdict::NotEnoughSpace},
    {"lite exactly 3 GiB", 2, true, 3 * GiB, false, true, FolderVerdict::Accepted},
    {"lite one byte short", 2, true, 3 * GiB - 1, false, true, FolderVerdict::NotEnoughSpace},
    {"lite with full's space", 3, true, 13 * GiB, false, true, FolderVerdict::Accepted},
    {"full wins over lite", 3, true, 5 * GiB, true, true, FolderVerdict::NotEnoughSpace},
    {"neither type", 3, true, kPlenty, false, false, FolderVerdict::NotEnoughSpace},
    {"free space unknown", 3, false, 0, false, true, FolderVerdict::Unknown},
    {"free space unknown, removable", 2, false, 0, true, false, FolderVerdict::Unknown},
    // 2^62 bytes is 2^32 GiB: a 32-bit count would wrap to zero.
    {"huge disk", 3, true, std::uint64_t(1) << 62, true, false, FolderVerdict::Accepted},
    {"empty disk", 3, true, 0, false, true, FolderVerdict::NotEnoughSpace},
};

TEST(DownloadFolderCheckTest, DecidesByDriveTypeAndFreeSpace)
{
    // The non-ASCII name shows that the folder reaches both probes byte for byte.
    const std::string folder = "/some/where/다운로드";
    for (const CheckCase& c : kCases) {
        // Fresh for each row, so comparing with a one-element list also proves that the query ran
        // exactly once.
        std::vector<std::string> driveQueries, freeQueries;
        DiskProbes probes;
        probes.driveType = [&](const std::string& f) {
            driveQueries.push_back(f);
            return c.driveType;
        };
        probes.freeBytes = [&](const std::string& f, std::uint64_t& bytes) {
            freeQueries.push_back(f);
            // On failure the output stays untouched, so the verdict has to come from the return
            // value and not from the byte count.
            if (c.freeQueryWorks)
                bytes = c.freeBytes;
            return c.freeQueryWorks;
        };
        EXPECT_EQ(EvaluateDownloadFolder(folder, c.full, c.lite, probes), c.expected) << c.name;
        EXPECT_EQ(driveQueries, std::vector<std::string>{folder}) << c.name;
        // Free space is asked only for drives that can take the download.
        const bool usableDrive = c.driveType == 2 || c.driveType == 3;
        EXPECT_EQ(freeQueries, usableDrive ? std::vector<std::string>{folder} : std::vector<std::string>{})
            << c.name;
    }
}

TEST(DownloadFolderCheckTest, RefusalTexts)
{
    EXPECT_EQ(RefusalText(FolderVerdict::Accepted), "");
    EXPECT_EQ(RefusalText(FolderVerdict::NotDownloadableDrive), "다운로드 가능한 드라이브 경로가 아닙니다.");
    // The literal above pins the wording, and this ties the same text to its entry in the string
    // table.
    EXPECT_EQ(RefusalText(FolderVerdict::NotDownloadableDrive), LoadResString(IDS_NOT_DOWNLOADABLE_DRIVE));
    EXPECT_EQ(RefusalText(FolderVerdict::NotEnoughSpace), "선택된 경로에 여유 공간이 부족 합니다.");
    EXPECT_EQ(RefusalText(FolderVerdict::Unknown), "DiskCheck_UNKNOW");
}

TEST(DownloadFolderCheckTest, EmptyProbesUseTheMachinesQueries)
{
    const std::string project = PROJECT_SOURCE_FOLDER;
    // A missing folder on a local drive: its free space cannot be asked.
    const unsigned type = platform::GetDriveType(project);
    // Unknown is expected from the failed space query, which is reached only on fixed or removable
    // drives. On another type the verdict would already be settled by the drive.
    if (type != platform::DRIVE_FIXED && type != platform::DRIVE_REMOVABLE)
        GTEST_SKIP() << "the project does not lie on a local disk here";
    EXPECT_EQ(EvaluateDownloadFolder(project + "/no-such-folder", false, true, DiskProbes{}),
              FolderVerdict::Unknown);
    EXPECT_EQ(EvaluateDownloadFolder("relative/path", false, true, DiskProbes{}),
              FolderVerdict::NotDownloadableDrive);
    // Not every machine has a RAM disk here, so the check depends on what the drive query reports.
    if (platform::GetDriveType("/dev/shm") == platform::DRIVE_RAMDISK) {
        EXPECT_EQ(EvaluateDownloadFolder("/dev/shm", false, true, DiskProbes{}),
                  FolderVerdict::NotDownloadableDrive);
    }
}

}  // namespace
