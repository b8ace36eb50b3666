#pragma once
// An options dialog that records its refusals and questions instead of showing blocking
// message boxes.
#include <QString>
#include <vector>

#include "SelectLangDlg.h"

class RecordingDlg : public CSelectLangDlg {
public:
    std::vector<QString> errors;
    std::vector<QString> questions;  // whether to make a missing folder
    bool makeFolder = false;         // the answer to them

protected:
    void ShowError(const QString& text) override { errors.push_back(text); }
    bool AskToMakeFolder(const QString& text) override
    {
        questions.push_back(text);
        return makeFolder;
    }
};
