#pragma once
// An options dialog that records its refusals instead of showing a blocking
// message box.
#include <QString>
#include <vector>

#include "SelectLangDlg.h"

class RecordingDlg : public CSelectLangDlg {
public:
    std::vector<QString> errors;

protected:
    void ShowError(const QString& text) override { errors.push_back(text); }
};
