/*
 * Builds a fixed-size dialog by hand in dialog units, fills it when shown, and turns the user's
 * picks into a language, an install type and a folder. The controls exist from the constructor on,
 * so the setters work before DoModal; the proposals are applied when the dialog is shown. Up to
 * two worker threads look up the packages and post their results to the dialog's own thread, where
 * m_known feeds both the button texts and the room check. accept() closes the dialog once the
 * folder check has passed, and done() raises the flag that ends the look-ups.
 */
#include "SelectLangDlg.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <memory>

#include "DialogUnits.h"
#include "FolderDialog.h"
#include "MessageBox.h"
#include "RateLimitBox.h"
#include "SizeText.h"
#include "StringTable.h"
#include "ToolTipCtrl.h"

namespace {

// The only language offered.
const PackageLanguage kOfferedLanguage = PackageLanguage::Korean;

// The tips appear sooner and stay longer than CToolTipCtrl's own defaults of 500 ms and 5000 ms.
const int kTipInitialDelayMs = 100;
const int kTipAutoPopMs = 20000;
const int kTipMaxWidthPx = 300;
const QColor kTipBkColor(238, 108, 124);

}  // namespace

CSelectLangDlg::CSelectLangDlg(QWidget* parent)
    : QDialog(parent)
{
    // The source is set from the start, so OnCbnSelchangeLanguage can call it without testing for
    // an empty function.
    m_systemLanguage = [] { return QLocale::system().language(); };
    CreateControls();
}

CSelectLangDlg::~CSelectLangDlg()
{
    // The threads use `this` and m_bProbeStop, so they must end before the members go; a
    // std::thread destroyed while still joinable would also terminate the program. This blocks
    // until the running probes have returned.
    StopProbes();
}

void CSelectLangDlg::CreateControls()
{
    setWindowTitle(tr("설치 언어 선택"));
    // CustomizeWindowHint turns off the default decorations, leaving those listed: no minimise or
    // maximise button on a window of fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogUnits::DialogFont());
    // The units are measured from the font, so the font has to be set first; the rectangles below
    // scale with it.
    const DialogUnits du = DialogUnits::FromFont(font());
    setFixedSize(du.ToPixelsX(213), du.ToPixelsY(141));

    // Created in the layout table's order; the tab order is set once all exist.
    m_btnOk = new QPushButton(tr("확인"), this);
    m_btnOk->setGeometry(du.MapRect(105, 120, 50, 14));
    m_btnOk->setDefault(true);

    m_btnCancel = new QPushButton(tr("취소"), this);
    m_btnCancel->setGeometry(du.MapRect(158, 120, 50, 14));

    m_comboLanguage = new QComboBox(this);
    m_comboLanguage->setEditable(false);
    const QRect comboBox = du.MapRect(48, 24, 154, 67);  // the height includes the drop-down list
    // The closed box takes its natural height: the table's 67 units from 24 would reach down to
    // 91, over the folder row.
    m_comboLanguage->setGeometry(comboBox.x(), comboBox.y(), comboBox.width(),
                                 m_comboLanguage->sizeHint().height());

    auto* languageLabel = new QLabel(tr("설치하려는 언어를 선택 하십시오."), this);
    languageLabel->setGeometry(du.MapRect(54, 11, 141, 10));
    languageLabel->setObjectName(QStringLiteral("languageLabel"));
    languageLabel->setBuddy(m_comboLanguage);
    m_comboLanguage->setAccessibleName(languageLabel->text());  // what a screen reader announces

    m_picture = new QLabel(this);
    m_picture->setGeometry(du.MapRect(8, 5, 33, 31));
    m_picture->setAccessibleName(tr("ZQ3 엠블럼"));
    // On a high-density screen the emblem is drawn from its 2x picture, at the same logical size.
    const qreal density = devicePixelRatioF();
    QPixmap picture(density > 1 ? QStringLiteral(":/res/153@2x.png") : QStringLiteral(":/res/153.png"));
    if (picture.isNull())
        picture.load(QStringLiteral(":/res/153.png"));
    if (!picture.isNull()) {
        // Scaled in device pixels, then marked with the density: a 50x50 label at density 2 gets a
        // picture of up to 100x100 pixels that still occupies 50x50. Without the mark it would be
        // drawn twice too large.
        QPixmap fitted =
            picture.scaled(m_picture->size() * density, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        fitted.setDevicePixelRatio(density);
        m_picture->setPixmap(fitted);
    }

    // Room for the type with its size, "Full Install (12.4 GiB)", left of OK.
    m_radioLite = new QRadioButton(this);
    m_radioLite->setObjectName(QStringLiteral("liteInstall"));
    m_radioLite->setGeometry(du.MapRect(8, 91, 94, 10));

    m_radioFull = new QRadioButton(this);
    m_radioFull->setObjectName(QStringLiteral("fullInstall"));
    m_radioFull->setGeometry(du.MapRect(8, 79, 94, 10));
    // Needs both radio buttons and m_btnOk in place, since it measures the room between them.
    ShowInstallTypeTexts();

    // Its own row below the types, at their left edge: the text is longer than a type's.
    m_checkShare = new QCheckBox(QString::fromUtf8(LoadResString(IDS_SHARE_WITH_NETWORK)), this);
    m_checkShare->setObjectName(QStringLiteral("shareWithNetwork"));
    m_checkShare->setGeometry(du.MapRect(8, 104, 200, 10));
    // Cut to the text's width, so a click on the empty part of the row does not toggle the box.
    m_checkShare->resize(std::min(m_checkShare->width(), m_checkShare->sizeHint().width()),
                         m_checkShare->height());

    m_editFolder = new QLineEdit(this);
    m_editFolder->setGeometry(du.MapRect(9, 57, 177, 12));
    m_editFolder->setAccessibleName(tr("다운로드 경로"));

    m_btnBrowse = new QPushButton(QStringLiteral("...."), this);
    m_btnBrowse->setGeometry(du.MapRect(187, 56, 17, 14));
    m_btnBrowse->setAccessibleName(tr("다운로드 경로 찾아보기"));

    auto* folderLabel = new QLabel(tr("다운로드 경로 :"), this);
    folderLabel->setObjectName(QStringLiteral("folderLabel"));
    folderLabel->setGeometry(du.MapRect(11, 45, 85, 8));

    m_spinLimit = new QDoubleSpinBox(this);
    m_spinLimit->setGeometry(du.MapRect(52, 120, 50, 14));
    SetUpRateLimitBox(*m_spinLimit, tr("없음"));
    auto* limitLabel = new QLabel(tr("속도 제한 :"), this);
    limitLabel->setGeometry(du.MapRect(11, 123, 40, 8));
    limitLabel->setObjectName(QStringLiteral("limitLabel"));
    limitLabel->setBuddy(m_spinLimit);
    m_spinLimit->setAccessibleName(tr("속도 제한"));

    connect(m_btnOk, &QPushButton::clicked, this, &CSelectLangDlg::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &CSelectLangDlg::reject);
    connect(m_radioFull, &QRadioButton::clicked, this, &CSelectLangDlg::OnBnClickedFullInstall);
    connect(m_radioLite, &QRadioButton::clicked, this, &CSelectLangDlg::OnBnClickedLiteInstall);
    // toggled also fires when code changes the check, where clicked does not, so the tab stop
    // follows both.
    for (QRadioButton* radio : {m_radioFull, m_radioLite})
        connect(radio, &QRadioButton::toggled, this, &CSelectLangDlg::KeepTabStopOnCheckedType);
    // activated fires when the user picks an entry, even the current one, and not on
    // setCurrentIndex, so filling the list leaves m_language alone.
    connect(m_comboLanguage, &QComboBox::activated, this, &CSelectLangDlg::OnCbnSelchangeLanguage);
    connect(m_btnBrowse, &QPushButton::clicked, this, &CSelectLangDlg::OnBnClickedBrowse);
    // A typed or pasted folder is the folder, checked on OK as a picked one is.
    connect(m_editFolder, &QLineEdit::textEdited, this, [this](const QString& text) { m_strFolder = text; });

    // Tab goes through the dialog top to bottom, left to right.
    QWidget* const order[] = {m_comboLanguage, m_editFolder, m_btnBrowse, m_radioFull, m_radioLite,
                              m_checkShare,    m_spinLimit,  m_btnOk,     m_btnCancel};
    // Each call links one pair, so the pairs must run in order to form a single chain.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void CSelectLangDlg::showEvent(QShowEvent* event)
{
    // A show event also comes when a minimised window is restored; the flag keeps that from
    // resetting the user's choices. DoModal clears it, so each run starts from the proposals
    // again.
    if (!m_bInitialized) {
        m_bInitialized = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CSelectLangDlg::OnInitDialog()
{
    m_editFolder->setText(m_strFolder);
    InitToolTips();
    m_radioFull->setEnabled(true);
    m_radioLite->setChecked(true);
    // This runs once per DoModal, so without the clear a second run would list the entry twice.
    m_comboLanguage->clear();
    m_comboLanguage->addItem(tr("한국어"));
    m_comboLanguage->setCurrentIndex(0);
    // A pick from an earlier run is replaced by the proposal, as is the install type below; the
    // folder, the sharing box and the speed limit keep what they held.
    m_language = m_proposedLanguage.value_or(kOfferedLanguage);
    const bool lite = m_proposedType == InstallType::Lite;
    // The two flags are set as opposites: a Lite proposal gives (false, true), a Full one (true,
    // false).
    SetInstallType(!lite, lite, true);
    m_comboLanguage->setFocus(Qt::OtherFocusReason);
    StartProbes();
}

void CSelectLangDlg::StartProbes()
{
    // Once per dialog: what the look-ups learnt stays for a later DoModal, and ended ones stay ended.
    if (!m_probe || m_bProbeStop)
        return;
    for (const bool lite : {false, true}) {
        std::thread& thread = m_probeThreads[lite ? 1 : 0];
        // A thread that has finished stays joinable until it is joined, so this also skips a
        // look-up that ended without a result.
        if (thread.joinable() || m_known[lite ? 1 : 0])
            continue;
        // Posted to the dialog: a result that arrives after it is gone is dropped with it.
        thread = std::thread([this, lite, probe = m_probe] {
            // Runs on the worker thread and touches no widget. The probe works on its own copy of
            // the function and is handed the stop flag; the result is stored by OnPackageKnown on
            // the dialog's thread, so m_known needs no lock.
            std::optional<KnownPackage> known = probe(lite, m_bProbeStop);
            QMetaObject::invokeMethod(
                this, [this, lite, known = std::move(known)] { OnPackageKnown(lite, known); },
                Qt::QueuedConnection);
        });
    }
}

void CSelectLangDlg::StopProbes()
{
    // Raised before the first join, so both probes can wind up at the same time. A slot whose
    // thread was never started is not joinable and is skipped.
    m_bProbeStop = true;
    for (std::thread& thread : m_probeThreads)
        if (thread.joinable())
            thread.join();
}

void CSelectLangDlg::OnPackageKnown(bool lite, std::optional<KnownPackage> known)
{
    if (!known)
        return;  // the fixed minimums stay
    // From here on CheckFolderAt uses this package's sizes too, even if the dialog was already
    // open when they came.
    m_known[lite ? 1 : 0] = std::move(known);
    ShowInstallTypeTexts();
}

void CSelectLangDlg::ShowInstallTypeTexts()
{
    // The text with a size is a pattern whose %1 takes the formatted size; until the package is
    // known the bare name is shown.
    const auto text = [](const QString& name, const QString& withSize,
                         const std::optional<KnownPackage>& known) {
        return known ? withSize.arg(QString::fromStdString(FormatSize(known->llSize))) : name;
    };
    m_radioFull->setText(text(tr("전체 설치"), tr("전체 설치 (%1)"), m_known[0]));
    m_radioLite->setText(text(tr("라이트 설치"), tr("라이트 설치 (%1)"), m_known[1]));
    // As wide as the text and no wider: a click beside it is no choice, and it stays clear of OK.
    const int widest = m_btnOk->x() - m_radioFull->x() - 4;
    for (QRadioButton* radio : {m_radioFull, m_radioLite})
        radio->resize(std::min(widest, radio->sizeHint().width()), radio->height());
}

void CSelectLangDlg::done(int result)
{
    // Cancel, Esc and OK alike end the look-ups; the threads are joined with the dialog.
    m_bProbeStop = true;
    // Waiting for the threads here would hold the closing window open until the probes return.
    QDialog::done(result);
}

void CSelectLangDlg::ProposeLanguage(PackageLanguage language)
{
    // Read by OnInitDialog, so a call while the dialog is already showing does not change the
    // current language.
    m_proposedLanguage = language;
}

void CSelectLangDlg::SetShareWithNetwork(bool share)
{
    // The check box itself holds the value; there is no separate member to keep in step.
    m_checkShare->setChecked(share);
}

bool CSelectLangDlg::ShareWithNetwork() const
{
    return m_checkShare->isChecked();
}

void CSelectLangDlg::SetRateLimit(std::int64_t bytesPerSecond)
{
    ShowRateLimit(*m_spinLimit, bytesPerSecond);
}

std::int64_t CSelectLangDlg::GetRateLimit() const
{
    return RateLimitOf(*m_spinLimit);
}

void CSelectLangDlg::InitToolTips()
{
    // OnInitDialog comes here on every run, but the tips are made once and belong to the dialog.
    if (m_pToolTip)
        return;
    m_pToolTip = new CToolTipCtrl(this);
    m_pToolTip->AddTool(m_radioFull, QString::fromUtf8(LoadResString(IDS_TIP_FULL_INSTALL)));
    m_pToolTip->AddTool(m_radioLite, QString::fromUtf8(LoadResString(IDS_TIP_LITE_INSTALL)));
    m_pToolTip->SetAutoPopDelay(kTipAutoPopMs);
    m_pToolTip->SetInitialDelay(kTipInitialDelayMs);
    m_pToolTip->SetMaxTipWidth(kTipMaxWidthPx);
    m_pToolTip->SetTipBkColor(kTipBkColor);
}

void CSelectLangDlg::SetFolder(const std::string& folder)
{
    m_strFolder = QString::fromStdString(folder);
    m_editFolder->setText(m_strFolder);
}

int CSelectLangDlg::DoModal()
{
    m_bInitialized = false;
    // QDialog's Rejected is 0 while IDCANCEL is 2, so the result is mapped rather than passed on.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

InstallType CSelectLangDlg::GetInstallType() const
{
    // Both flags set, or neither, counts as Full; Lite needs its flag alone.
    return !m_bFullInstall && m_bLiteInstall ? InstallType::Lite : InstallType::Full;
}

void CSelectLangDlg::SetInstallType(bool full, bool lite, bool liteOffered)
{
    // Stored as given, whatever the buttons end up showing. setChecked does not emit clicked, so
    // the click handlers would not update the flags.
    m_bFullInstall = full;
    m_bLiteInstall = lite;
    // Exclusive radio buttons refuse to be unchecked directly.
    m_radioFull->setAutoExclusive(false);
    m_radioLite->setAutoExclusive(false);
    m_radioFull->setChecked(full);
    if (liteOffered)
        m_radioLite->setChecked(lite);
    else
        m_radioLite->setEnabled(false);
    // Exclusivity returns only after both checks are in place; earlier, checking one button would
    // clear the other.
    m_radioFull->setAutoExclusive(true);
    m_radioLite->setAutoExclusive(true);
    // Called directly because disabling a button, or setting a check it already has, emits no
    // toggled.
    KeepTabStopOnCheckedType();
}

void CSelectLangDlg::KeepTabStopOnCheckedType()
{
    // Tab enters the install type at its checked button (at every one while none usable is
    // checked); the arrows move within and check as they go.
    const auto isStop = [](const QRadioButton* radio) { return radio->isChecked() && radio->isEnabled(); };
    // With Lite checked and enabled, Tab stops at Lite and Full takes focus by click. If Lite is
    // checked but disabled and Full unchecked, neither is a stop, so both stay reachable by Tab.
    const bool anyStop = isStop(m_radioFull) || isStop(m_radioLite);
    for (QRadioButton* radio : {m_radioFull, m_radioLite})
        radio->setFocusPolicy(isStop(radio) || !anyStop ? Qt::StrongFocus : Qt::ClickFocus);
}

void CSelectLangDlg::SetSystemLanguageSource(std::function<QLocale::Language()> source)
{
    // An empty function restores the default, which keeps m_systemLanguage callable.
    if (source)
        m_systemLanguage = std::move(source);
    else
        m_systemLanguage = [] { return QLocale::system().language(); };
}

void CSelectLangDlg::OnBnClickedFullInstall()
{
    // The other flag is derived from this one, so after a click exactly one of them is set.
    m_bFullInstall = m_radioFull->isChecked();
    m_bLiteInstall = !m_bFullInstall;
}

void CSelectLangDlg::OnBnClickedLiteInstall()
{
    m_bLiteInstall = m_radioLite->isChecked();
    m_bFullInstall = !m_bLiteInstall;
}

void CSelectLangDlg::OnCbnSelchangeLanguage()
{
    // The language follows the system's, not the entry picked.
    switch (m_systemLanguage()) {
    case QLocale::Korean:
        m_language = PackageLanguage::Korean;
        break;
    case QLocale::Thai:
        m_language = PackageLanguage::Thailand;
        break;
    case QLocale::Turkish:
        m_language = PackageLanguage::Turkey;
        break;
    default:
        // OnInitDialog adds a single entry, so with that list the index is 0 and any other system
        // language gives English.
        m_language =
            m_comboLanguage->currentIndex() == 0 ? PackageLanguage::English : PackageLanguage::Chinese;
        break;
    }
}

void CSelectLangDlg::OnBnClickedBrowse()
{
    CFolderDialog picker(tr("다운로드 폴더를 선택하십시오 :"), m_strFolder.toStdString(), this);
    if (picker.DoModal() != CFolderDialog::IDOK)
        return;
    m_strFolder = QString::fromStdString(picker.GetFolderPath());
    // setText does not emit textEdited, so the member is set separately above.
    m_editFolder->setText(m_strFolder);
    // The folder is what was missing: Enter now means OK, not the picker again.
    m_btnOk->setFocus(Qt::OtherFocusReason);
}

bool CSelectLangDlg::CheckDownloadFolder()
{
    bool accepted = false;
    // True means the missing folder was dealt with, including any message, and `accepted` holds
    // the answer; running the check below as well could show a second refusal.
    if (OfferToMakeFolder(accepted))
        return accepted;
    // The folder exists or cannot be offered, so it is its own drive path.
    return CheckFolderAt(m_strFolder.toStdString(), m_strFolder.toStdString());
}

bool CSelectLangDlg::CheckFolderAt(const std::string& drivePath, const std::string& folder)
{
    // With the package known its signed sizes decide, else the fixed minimums.
    const std::optional<KnownPackage>& known = m_known[GetInstallType() == InstallType::Lite ? 1 : 0];
    std::optional<std::int64_t> needed;
    // Without a chosen type, or without a size function, `needed` stays empty and
    // EvaluateDownloadFolder gets no package size.
    if (known && known->neededIn && (m_bFullInstall || m_bLiteInstall))
        needed = known->neededIn(folder);
    std::uint64_t free = 0;
    const FolderVerdict verdict =
        EvaluateDownloadFolder(drivePath, m_bFullInstall, m_bLiteInstall, m_probes, needed, &free);
    if (verdict == FolderVerdict::Accepted)
        return true;
    QString text = QString::fromStdString(RefusalText(verdict));
    // The figures are added only when the package's own size decided, since otherwise there is no
    // exact need to show.
    if (verdict == FolderVerdict::NotEnoughSpace && needed)
        text += QStringLiteral("\n") +
                tr("필요한 공간: %1, 남은 공간: %2")
                    .arg(QString::fromStdString(FormatSize(*needed)),
                         QString::fromStdString(FormatSize(static_cast<std::int64_t>(free))));
    ShowError(text);
    return false;
}

bool CSelectLangDlg::OfferToMakeFolder(bool& accepted)
{
    const std::string folder = m_strFolder.toStdString();
    struct stat info {};
    // An empty or relative path is left to the ordinary check. lstat does not follow links, so a
    // link whose target is missing counts as existing and is not offered for making.
    if (folder.empty() || folder.front() != '/' || ::lstat(folder.c_str(), &info) == 0)
        return false;
    // The parent that exists decides the drive and the room; nothing is made before OK is sure.
    const std::string parent = NearestExistingFolder(folder);
    if (parent.empty())
        return false;
    accepted = false;
    // Drive and free space are asked of the parent, while the size needed is worked out for the
    // final folder. For /data/a/b with only /data present, the parent is /data. A refusal has
    // already shown its message, so the case counts as handled.
    if (!CheckFolderAt(parent, folder))
        return true;
    if (!AskToMakeFolder(tr("이 폴더는 아직 없습니다. 만드시겠습니까?") + QStringLiteral("\n") + m_strFolder))
        return true;
    // mkpath makes the missing folders in between as well.
    if (!QDir().mkpath(m_strFolder)) {
        ShowError(tr("폴더를 만들지 못했습니다:") + QStringLiteral("\n") + m_strFolder);
        return true;
    }
    accepted = true;
    return true;
}

bool CSelectLangDlg::AskToMakeFolder(const QString& text)
{
    const std::unique_ptr<QMessageBox> box(CreateMessageBox(
        m_pMessageOwner, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, Qt::ApplicationModal));
    // Enter answers Yes.
    box->setDefaultButton(QMessageBox::Yes);
    box->exec();
    return ClickedButton(*box) == QMessageBox::Yes;
}

void CSelectLangDlg::ShowError(const QString& text)
{
    const std::unique_ptr<QMessageBox> box(
        CreateMessageBox(m_pMessageOwner, tr("오류"), text, QMessageBox::Ok, Qt::ApplicationModal));
    box->exec();
}

void CSelectLangDlg::accept()
{
    // textEdited reports the user's edits alone, so the field is read once more to catch a text
    // set by code.
    m_strFolder = m_editFolder->text();
    // A refusal returns without reaching done(), so the dialog stays open and the look-ups go on.
    if (!CheckDownloadFolder())
        return;
    QDialog::accept();
}
