// What the program sets up at its start, for every engine test: libcurl's
// global state, and a state folder of the tests' own instead of the user's.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "EngineTestFiles.h"
#include "HttpSession.h"

namespace {

class TransferEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_strStateHome = MakeTempFolder("engine-state");
        ASSERT_FALSE(m_strStateHome.empty());
        ::setenv("XDG_STATE_HOME", m_strStateHome.c_str(), 1);
        m_library = std::make_unique<CTransferLibrary>();
        ASSERT_TRUE(m_library->IsReady());
    }
    void TearDown() override
    {
        m_library.reset();
        std::filesystem::remove_all(m_strStateHome);
    }

private:
    std::string m_strStateHome;
    std::unique_ptr<CTransferLibrary> m_library;
};

[[maybe_unused]] ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new TransferEnvironment);

}  // namespace
