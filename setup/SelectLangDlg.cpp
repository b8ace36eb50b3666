/*
 * Runs the setup options dialog and keeps its answers in members that can be read after it closes.
 * The constructor builds the controls; DoModal clears m_bInitialized, so the first show of that
 * run resets language and install type and displays the stored folder. From then on clicks, typing
 * and the folder picker update the members through their handlers. OK goes through accept, which
 * re-reads the folder field and ends the dialog if CheckDownloadFolder agrees; a refusal shows a
 * message and leaves it open. SetFolder therefore belongs before DoModal, while an install type
 * set earlier is replaced by Lite.
 */
#include "SelectLangDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "DialogUnits.h"
#include "FolderDialog.h"
#include "MessageBox.h"
#include "StringTable.h"
#include "ToolTipCtrl.h"

namespace {

// Entry 1 of the shared language names; the only language offered.
const char* const kOfferedLanguage = "Korean";
// Not a position in the combo box, whose one entry sits at 0; this is the value GetLanguage
// reports until the user picks an entry.
const int kOfferedLanguageIndex = 1;

const int kTipInitialDelayMs = 100;
const int kTipAutoPopMs = 20000;
const int kTipMaxWidthPx = 300;
const QColor kTipBkColor(238, 108, 124);

}  // namespace

CSelectLangDlg::CSelectLangDlg(QWidget* parent)
    : QDialog(parent)
{
    m_systemLanguage = [] { return QLocale::system().language(); };
    CreateControls();
}

CSelectLangDlg::~CSelectLangDlg() = default;

void CSelectLangDlg::CreateControls()
{
    setWindowTitle(QStringLiteral("Select Setup Language"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogUnits::DialogFont());
    // Dialog units are derived from the font, so the font has to be set first; otherwise the
    // geometry below would be measured for another one.
    const DialogUnits du = DialogUnits::FromFont(font());
    setFixedSize(du.ToPixelsX(213), du.ToPixelsY(113));

    // Created in the layout table's order; the tab order is set once all exist.
    m_btnOk = new QPushButton(tr("확인"), this);
    m_btnOk->setGeometry(du.MapRect(105, 88, 50, 14));
    m_btnOk->setDefault(true);

    m_btnCancel = new QPushButton(tr("취소"), this);
    m_btnCancel->setGeometry(du.MapRect(158, 88, 50, 14));

    m_comboLanguage = new QComboBox(this);
    m_comboLanguage->setEditable(false);
    const QRect comboBox = du.MapRect(48, 24, 154, 67);  // the height includes the drop-down list
    m_comboLanguage->setGeometry(comboBox.x(), comboBox.y(), comboBox.width(),
                                 m_comboLanguage->sizeHint().height());

    auto* languageLabel = new QLabel(tr("설치하려는 언어를 선택 하십시오."), this);
    languageLabel->setGeometry(du.MapRect(54, 11, 141, 10));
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
        // Scaled in device pixels, then tagged with the density: at 2x a label of 60 by 60 gets a
        // picture of up to 120 by 120 pixels, drawn at 60 by 60. Without the tag it would be laid
        // out at twice that size.
        QPixmap fitted =
            picture.scaled(m_picture->size() * density, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        fitted.setDevicePixelRatio(density);
        m_picture->setPixmap(fitted);
    }

    m_radioLite = new QRadioButton(QStringLiteral("Lite Install"), this);
    m_radioLite->setGeometry(du.MapRect(8, 91, 49, 10));

    m_radioFull = new QRadioButton(QStringLiteral("Full Install"), this);
    m_radioFull->setGeometry(du.MapRect(8, 79, 48, 10));

    m_editFolder = new QLineEdit(this);
    m_editFolder->setGeometry(du.MapRect(9, 57, 177, 12));
    m_editFolder->setAccessibleName(tr("다운로드 경로"));

    m_btnBrowse = new QPushButton(QStringLiteral("...."), this);
    m_btnBrowse->setGeometry(du.MapRect(187, 56, 17, 14));
    m_btnBrowse->setAccessibleName(tr("다운로드 경로 찾아보기"));

    auto* folderLabel = new QLabel(tr("다운로드 경로 :"), this);
    folderLabel->setGeometry(du.MapRect(11, 45, 85, 8));

    connect(m_btnOk, &QPushButton::clicked, this, &CSelectLangDlg::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &CSelectLangDlg::reject);
    connect(m_radioFull, &QRadioButton::clicked, this, &CSelectLangDlg::OnBnClickedFullInstall);
    connect(m_radioLite, &QRadioButton::clicked, this, &CSelectLangDlg::OnBnClickedLiteInstall);
    // toggled also fires when a button is checked from code or unchecked by its neighbour, which
    // clicked does not, so the tab stop follows those changes too.
    for (QRadioButton* radio : {m_radioFull, m_radioLite})
        connect(radio, &QRadioButton::toggled, this, &CSelectLangDlg::KeepTabStopOnCheckedType);
    // activated comes from a choice by the user, not from setCurrentIndex, so the index stored by
    // OnInitDialog stands until an entry is picked.
    connect(m_comboLanguage, &QComboBox::activated, this, &CSelectLangDlg::OnCbnSelchangeLanguage);
    connect(m_btnBrowse, &QPushButton::clicked, this, &CSelectLangDlg::OnBnClickedBrowse);
    // A typed or pasted folder is the folder, checked on OK as a picked one is.
    connect(m_editFolder, &QLineEdit::textEdited, this, [this](const QString& text) { m_strFolder = text; });

    // Tab starts at the language list and goes down the dialog, the buttons last.
    QWidget* const order[] = {m_comboLanguage, m_radioFull, m_radioLite, m_editFolder,
                              m_btnBrowse,     m_btnOk,     m_btnCancel};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void CSelectLangDlg::showEvent(QShowEvent* event)
{
    // A dialog hidden and shown again within one run keeps its choices; DoModal clears the flag
    // for the next run.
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
    m_comboLanguage->clear();
    m_comboLanguage->addItem(QString::fromLatin1(kOfferedLanguage));
    m_comboLanguage->setCurrentIndex(0);
    m_nLanguage = kOfferedLanguageIndex;
    SetInstallType(false, true, true);
    m_comboLanguage->setFocus(Qt::OtherFocusReason);
}

void CSelectLangDlg::InitToolTips()
{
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
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

int CSelectLangDlg::IsLiteInstall() const
{
    // Lite has to stand alone: both flags set gives 0, and so does neither.
    return !m_bFullInstall && m_bLiteInstall ? 1 : 0;
}

void CSelectLangDlg::SetInstallType(bool full, bool lite, bool liteOffered)
{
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
    // Restored after both checks are set, so that the user's next click on one button unchecks the
    // other again.
    m_radioFull->setAutoExclusive(true);
    m_radioLite->setAutoExclusive(true);
    // Called directly because toggled stays silent when a check does not change, and disabling
    // Lite can move the tab stop without any toggle.
    KeepTabStopOnCheckedType();
}

void CSelectLangDlg::KeepTabStopOnCheckedType()
{
    // Tab enters the install type at its checked button (at every one while none usable is
    // checked); the arrows move within and check as they go.
    const auto isStop = [](const QRadioButton* radio) { return radio->isChecked() && radio->isEnabled(); };
    // With Lite checked but disabled and Full unchecked, neither counts as a stop, so both get
    // StrongFocus and Full can still be reached with Tab.
    const bool anyStop = isStop(m_radioFull) || isStop(m_radioLite);
    for (QRadioButton* radio : {m_radioFull, m_radioLite})
        radio->setFocusPolicy(isStop(radio) || !anyStop ? Qt::StrongFocus : Qt::ClickFocus);
}

void CSelectLangDlg::SetSystemLanguageSource(std::function<QLocale::Language()> source)
{
    // An empty function brings back the system locale, which keeps m_systemLanguage callable;
    // calling an empty std::function would throw.
    if (source)
        m_systemLanguage = std::move(source);
    else
        m_systemLanguage = [] { return QLocale::system().language(); };
}

void CSelectLangDlg::OnBnClickedFullInstall()
{
    // A click leaves an exclusive radio button checked, so this stores full = true and lite =
    // false, and the two flags end up opposite.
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
    // The index follows the system's language, not the entry picked.
    switch (m_systemLanguage()) {
    case QLocale::Korean:
        m_nLanguage = 1;
        break;
    case QLocale::Thai:
        m_nLanguage = 3;
        break;
    case QLocale::Turkish:
        m_nLanguage = 4;
        break;
    default:
        m_nLanguage = m_comboLanguage->currentIndex() == 0 ? 0 : 2;
        break;
    }
}

void CSelectLangDlg::OnBnClickedBrowse()
{
    CFolderDialog picker(QStringLiteral("Select the Download folder :"), m_strFolder.toStdString(), this);
    // A cancel and a pick without a local path are treated alike: the folder stays as it was.
    if (picker.DoModal() != CFolderDialog::IDOK)
        return;
    m_strFolder = QString::fromStdString(picker.GetFolderPath());
    m_editFolder->setText(m_strFolder);
    // The folder is what was missing: Enter now means OK, not the picker again.
    m_btnOk->setFocus(Qt::OtherFocusReason);
}

bool CSelectLangDlg::CheckDownloadFolder()
{
    // Judged from the members, not from the controls, which is why accept copies the field into
    // m_strFolder before the check.
    const FolderVerdict verdict =
        EvaluateDownloadFolder(m_strFolder.toStdString(), m_bFullInstall, m_bLiteInstall, m_probes);
    if (verdict == FolderVerdict::Accepted)
        return true;
    ShowError(QString::fromStdString(RefusalText(verdict)));
    return false;
}

void CSelectLangDlg::ShowError(const QString& text)
{
    // The box is the caller's to delete, and unique_ptr does so after exec returns.
    // m_pMessageOwner reads as null once its window is gone, which gives a box without an owner.
    const std::unique_ptr<QMessageBox> box(
        CreateMessageBox(m_pMessageOwner, tr("오류"), text, QMessageBox::Ok, Qt::ApplicationModal));
    box->exec();
}

void CSelectLangDlg::accept()
{
    // textEdited is not sent for text set from code, so the field itself is read once more here.
    m_strFolder = m_editFolder->text();
    if (!CheckDownloadFolder())
        return;
    QDialog::accept();
}
