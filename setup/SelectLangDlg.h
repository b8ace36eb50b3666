#pragma once
// The modal setup options dialog: setup language, install type ("Full
// Install" / "Lite Install") and download folder. OK is refused until the
// folder lies on a local drive with room for the chosen type.
#include <QDialog>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>

#include "DownloadFolderCheck.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CToolTipCtrl;

class CSelectLangDlg : public QDialog {
    Q_OBJECT
public:
    enum Result { IDOK = 1, IDCANCEL = 2 };

    explicit CSelectLangDlg(QWidget* parent = nullptr);
    ~CSelectLangDlg() override;

    // The folder to propose (UTF-8); shown in the folder field.
    void SetFolder(const std::string& folder);
    // Runs the dialog: IDOK once OK passed the folder check, IDCANCEL after
    // Cancel, Esc or the close box.
    int DoModal();

    // 1 when "Lite Install" alone is chosen (install type Lite), else 0 (Full).
    int IsLiteInstall() const;
    // Index 0..4 into the language names (0 English, 1 Korean, 2 Chinese, 3 Thailand, 4 Turkey).
    int GetLanguage() const { return m_nLanguage; }
    // The chosen folder, UTF-8.
    std::string GetFolder() const { return m_strFolder.toStdString(); }

    // Stores both flags and checks "Full Install" by `full`; when Lite is not
    // offered, "Lite Install" is disabled and keeps its check.
    void SetInstallType(bool full, bool lite, bool liteOffered);
    // The check OK runs; on refusal shows its message and returns false.
    bool CheckDownloadFolder();

    // Replaces the drive and free-space queries (tests).
    void SetDiskProbes(DiskProbes probes) { m_probes = std::move(probes); }
    // Replaces where the system's language is read from (tests).
    void SetSystemLanguageSource(std::function<QLocale::Language()> source);
    // The window that owns refusal messages; none by default. The dialog
    // itself is never used, so a message outlives nothing it depends on.
    void SetMessageOwner(QWidget* owner) { m_pMessageOwner = owner; }

    void accept() override;

protected:
    // Shows a refusal: caption "Error", OK only.
    virtual void ShowError(const QString& text);
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void OnInitDialog();
    void InitToolTips();
    void KeepTabStopOnCheckedType();
    void OnBnClickedFullInstall();
    void OnBnClickedLiteInstall();
    void OnCbnSelchangeLanguage();
    void OnBnClickedBrowse();

    bool m_bFullInstall = true;
    bool m_bLiteInstall = false;
    int m_nLanguage = 0;
    QString m_strFolder;
    bool m_bInitialized = false;

    CToolTipCtrl* m_pToolTip = nullptr;
    QComboBox* m_comboLanguage = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QRadioButton* m_radioFull = nullptr;
    QRadioButton* m_radioLite = nullptr;
    QLineEdit* m_editFolder = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QLabel* m_picture = nullptr;

    DiskProbes m_probes;
    std::function<QLocale::Language()> m_systemLanguage;
    QPointer<QWidget> m_pMessageOwner;
};
