#pragma once
// The modal setup options dialog: setup language, install type ("Full
// Install" / "Lite Install"), download folder, sharing with the PCs of the network and speed
// limit. OK is refused until the
// folder lies on a local drive with room for the chosen type. While it is open the packages
// of both types are looked up in the background; once known, their signed sizes are shown and
// decide the room needed.
#include <QDialog>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "DownloadFolderCheck.h"
#include "KnownPackage.h"
#include "PackageChoice.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QDoubleSpinBox;
class CToolTipCtrl;

class CSelectLangDlg : public QDialog {
    Q_OBJECT
public:
    enum Result { IDOK = 1, IDCANCEL = 2 };

    explicit CSelectLangDlg(QWidget* parent = nullptr);
    ~CSelectLangDlg() override;

    // The folder to propose (UTF-8); shown in the folder field.
    void SetFolder(const std::string& folder);
    // The install type proposed when the dialog opens (Lite unless told otherwise).
    void ProposeInstallType(InstallType type) { m_proposedType = type; }
    // The language proposed when the dialog opens (the offered one unless told).
    void ProposeLanguage(PackageLanguage language);
    // Whether the download is shared with the PCs of this network (off unless told).
    void SetShareWithNetwork(bool share);
    bool ShareWithNetwork() const;
    // The speed limit in bytes a second (0: none); shown in MiB/s with one decimal.
    void SetRateLimit(std::int64_t bytesPerSecond);
    std::int64_t GetRateLimit() const;
    // Looks both packages up while the dialog is shown; the look-ups end with the dialog.
    void SetPackageProbe(PackageProbe probe) { m_probe = std::move(probe); }
    // Runs the dialog: IDOK once OK passed the folder check, IDCANCEL after
    // Cancel, Esc or the close box.
    int DoModal();

    // Lite when "Lite Install" alone is chosen, else Full.
    InstallType GetInstallType() const;
    PackageLanguage GetLanguage() const { return m_language; }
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

    // The package of an install type as learnt so far (tests).
    const std::optional<KnownPackage>& Known(bool lite) const { return m_known[lite ? 1 : 0]; }

protected:
    // Shows a refusal: caption "Error", OK only.
    virtual void ShowError(const QString& text);
    // Asks to make the missing folder: true for Yes.
    virtual bool AskToMakeFolder(const QString& text);
    void done(int result) override;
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
    void StartProbes();
    void StopProbes();
    void OnPackageKnown(bool lite, std::optional<KnownPackage> known);
    void ShowInstallTypeTexts();
    // A folder that does not exist yet: made on Yes when its nearest existing parent would be
    // accepted. Nothing happens and false is returned when it exists.
    bool OfferToMakeFolder(bool& accepted);
    // The check of `folder` (which may not exist yet) by the drive and free space at `drivePath`.
    bool CheckFolderAt(const std::string& drivePath, const std::string& folder);

    bool m_bFullInstall = true;
    bool m_bLiteInstall = false;
    PackageLanguage m_language = PackageLanguage::English;
    QString m_strFolder;
    bool m_bInitialized = false;
    InstallType m_proposedType = InstallType::Lite;
    std::optional<PackageLanguage> m_proposedLanguage;

    CToolTipCtrl* m_pToolTip = nullptr;
    QComboBox* m_comboLanguage = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QRadioButton* m_radioFull = nullptr;
    QRadioButton* m_radioLite = nullptr;
    QLineEdit* m_editFolder = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QLabel* m_picture = nullptr;
    QCheckBox* m_checkShare = nullptr;
    QDoubleSpinBox* m_spinLimit = nullptr;

    PackageProbe m_probe;
    std::atomic<bool> m_bProbeStop{false};
    std::array<std::thread, 2> m_probeThreads;  // Full, Lite
    std::array<std::optional<KnownPackage>, 2> m_known;

    DiskProbes m_probes;
    std::function<QLocale::Language()> m_systemLanguage;
    QPointer<QWidget> m_pMessageOwner;
};
