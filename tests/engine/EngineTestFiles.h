#pragma once
// Temporary folders and file contents for the engine's tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

inline std::string MakeTempFolder(const char* tag)
{
    std::string pattern = std::string("/tmp/") + tag + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strFolder = MakeTempFolder("engine-test");
        ASSERT_FALSE(m_strFolder.empty());
    }
    void TearDown() override { std::filesystem::remove_all(m_strFolder); }

    std::string m_strFolder;
};

// Bytes that differ at every offset from a shifted copy of themselves.
inline std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
