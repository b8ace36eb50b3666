#pragma once
// A fresh folder per test, removed with everything in it afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestFiles.h"

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strFolder = MakeTempFolder("test");
        ASSERT_FALSE(m_strFolder.empty());
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_strFolder, ignored);
    }

    std::string Path(const std::string& name) const { return m_strFolder + "/" + name; }

    std::string m_strFolder;
};
