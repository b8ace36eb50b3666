#pragma once
// Reads integer and text values from one INI file; a key that is missing (or
// empty) is written back with its default so the file documents what was used.
#include <string>

class CIni {
public:
    CIni() = default;
    virtual ~CIni() = default;

    // `relativeToProgram`: `name` is taken relative to the program's own folder.
    // False only when that folder cannot be found; the file is then left unset.
    bool SetFile(const std::string& name, bool relativeToProgram);

    // -1 (not `def`) when no file is set; see m_bError.
    int GetInt(const std::string& section, const std::string& key, int def);

    // Points to one result buffer shared by every CIni: valid until the next
    // GetString of any CIni, so only one thread may use it. "" when no file is set.
    const char* GetString(const std::string& section, const std::string& key, const char* def);

    std::string m_szFile;  // empty: no file set
    int m_bError = 0;      // 1 once a read was tried without a file; never cleared
    std::string m_szError;
};
