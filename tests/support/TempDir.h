/*
 * A base fixture that keeps its folder in m_dir from SetUp to TearDown. A derived fixture with its
 * own SetUp must call this one first, since Path builds on m_dir.
 */
#pragma once
// A fresh folder per test, removed with everything in it afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/test-XXXXXX";
        // mkdtemp replaces the X characters inside tmpl, so the real name is known only after this
        // call.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    static void WriteText(const std::string& path, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text can be read
        // back at once.
        std::ofstream(path, std::ios::binary) << text;
    }
    // The file's bytes, or nullopt when it does not exist.
    static std::optional<std::string> ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::string m_dir;
};
