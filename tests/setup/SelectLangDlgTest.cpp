/*
 * Drives the options dialog with synthetic clicks, keys and events, then compares its getters, its
 * controls and the messages it raised. The fixture's dialog has disk probes that read fixture
 * fields, so a test steers the folder check by setting a drive type or free space before pressing
 * OK. Tests that need a fresh dialog for each table row build their own with separate probes.
 * Pickers and modal runs block their caller, so their actions are armed beforehand, while package
 * sizes and tips are awaited by pumping events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "EventPump.h"
#include "FolderDialog.h"
#include "GiB.h"
#include "Latch.h"
#include "ModalDriver.h"
#include "RecordingDlg.h"
#include "SelectLangDlg.h"
#include "StringTable.h"
#include "ToolTipCtrl.h"
#include "UserLanguage.h"

namespace {

// The probes capture the fixture and read its fields when called, so a test can change the
// simulated drive between two presses of OK without installing new probes. The defaults describe a
// drive with room for either install type.
class SelectLangDlgTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Without a valid temporary folder the tests would run on a meaningless path, so the test
        // body is not entered.
        ASSERT_TRUE(m_temp.isValid());
        m_folder = m_temp.path().toStdString();
        m_dlg.SetDiskProbes(DiskProbes{[this](const std::string& folder) {
                                           // Counts drive-type queries, which lets the cancel test
                                           // prove that no check ran.
                                           ++m_checks;
                                           m_checkedFolder = folder;
                                           return m_driveType;
                                       },
                                       [this](const std::string&, std::uint64_t& bytes) {
                                           bytes = m_freeBytes;
                                           return m_freeQueryWorks;
                                       }});
        m_dlg.SetFolder(m_folder);
    }
    // Qt's tip window belongs to the application, not to the dialog, so one left open could look
    // like the next test's tip.
    void TearDown() override { QToolTip::hideText(); }

    // For dialogs a test builds itself. Buttons are matched by their visible text, so the caller
    // has to pass the text of the language the dialog was built in; no match gives nullptr.
    static QPushButton* Button(const QDialog& dlg, const QString& text)
    {
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    QPushButton* Button(const QString& text) const
    {
        for (QPushButton* b : m_dlg.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    QPushButton* Ok() const { return Button(QString::fromUtf8("확인")); }
    QPushButton* Cancel() const { return Button(QString::fromUtf8("취소")); }
    QPushButton* Browse() const { return Button(QStringLiteral("....")); }
    // Looked up by object name because the visible text changes once the package size is known.
    QRadioButton* Full() const { return m_dlg.findChild<QRadioButton*>(QStringLiteral("fullInstall")); }
    QRadioButton* Lite() const { return m_dlg.findChild<QRadioButton*>(QStringLiteral("liteInstall")); }
    QCheckBox* Share() const { return m_dlg.findChild<QCheckBox*>(QStringLiteral("shareWithNetwork")); }
    QDoubleSpinBox* Limit() const { return m_dlg.findChild<QDoubleSpinBox*>(); }
    QComboBox* Combo() const { return m_dlg.findChild<QComboBox*>(); }
    // Direct children only, which leaves out the line edit inside the spin box.
    QLineEdit* Edit() const { return m_dlg.findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly); }

    // A failed assertion here returns from Show() alone; the calling test runs on.
    void Show()
    {
        m_dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dlg));
    }

    QTemporaryDir m_temp;
    std::string m_folder;
    unsigned m_driveType = 3;
    std::uint64_t m_freeBytes = 100 * GiB;
    bool m_freeQueryWorks = true;
    int m_checks = 0;
    std::string m_checkedFolder;
    // Declared last and so destroyed first, while the fields its probes refer to still exist.
    RecordingDlg m_dlg;
};

TEST_F(SelectLangDlgTest, OpensWithLiteKoreanAndTheGivenFolder)
{
    Show();
    EXPECT_EQ(m_dlg.windowTitle(), QString::fromUtf8("설치 언어 선택"));
    // Each lookup may give nullptr, so they are all tested before the first is dereferenced.
    ASSERT_TRUE(Full() && Lite() && Combo() && Edit() && Ok() && Cancel() && Browse() && Limit() && Share());
    EXPECT_EQ(Full()->text(), QString::fromUtf8("전체 설치"));  // no size before the package is known
    EXPECT_EQ(Share()->text(), QString::fromUtf8("이 네트워크의 PC와 다운로드 공유"));
    EXPECT_FALSE(Share()->isChecked());  // sharing is the user's choice
    EXPECT_FALSE(m_dlg.ShareWithNetwork());
    EXPECT_EQ(Lite()->text(), QString::fromUtf8("라이트 설치"));
    // Zero stands for no limit, and the spin box shows a word for it instead of a number.
    EXPECT_EQ(m_dlg.GetRateLimit(), 0);
    EXPECT_EQ(Limit()->text(), QString::fromUtf8("없음"));
    EXPECT_TRUE(Lite()->isChecked());
    EXPECT_FALSE(Full()->isChecked());
    EXPECT_TRUE(Full()->isEnabled());
    EXPECT_EQ(m_dlg.GetInstallType(), InstallType::Lite);
    EXPECT_EQ(m_dlg.GetLanguage(), PackageLanguage::Korean);
    // The list has a single entry although several languages exist; which one it yields depends on
    // the system language, as LanguageChangeFollowsTheSystemLanguage shows.
    EXPECT_EQ(Combo()->count(), 1);
    EXPECT_EQ(Combo()->currentText(), QString::fromUtf8("한국어"));
    EXPECT_FALSE(Combo()->isEditable());
    EXPECT_FALSE(Edit()->isReadOnly());  // typed or pasted, checked on OK
    EXPECT_EQ(Edit()->text().toStdString(), m_folder);
    EXPECT_EQ(m_dlg.GetFolder(), m_folder);
    EXPECT_TRUE(Ok()->isDefault());
    // Asks the dialog for its own focus widget, which does not require the window to be active.
    EXPECT_EQ(m_dlg.focusWidget(), Combo());  // Tab starts at the language list; Enter is still OK

    QStringList labels;
    for (QLabel* label : m_dlg.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QString::fromUtf8("설치하려는 언어를 선택 하십시오.")));
    EXPECT_TRUE(labels.contains(QString::fromUtf8("다운로드 경로 :")));
}

TEST_F(SelectLangDlgTest, ControlsAreLaidOutReadablyInTabOrder)
{
    // Sizes known: the widest texts the types show.
    m_dlg.SetPackageProbe([](bool lite, const std::atomic<bool>&) {
        // 3355443200 bytes are 3.125 GiB, shown as 3.1, and 1098437885952 bytes are exactly 1023
        // GiB. No folder check runs here, so the package's second member can stay empty.
        return std::optional<KnownPackage>(KnownPackage{lite ? 3355443200LL : 1098437885952LL, {}});
    });
    Show();
    ASSERT_TRUE(Full() && Lite() && Combo() && Edit() && Ok() && Cancel() && Browse() && Limit() && Share());
    // The look-ups finish after the dialog is shown, so the geometry is measured only when both
    // sizes have reached the texts. The argument is the Lite flag: false asks for Full.
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.Known(false) && m_dlg.Known(true); }));
    EXPECT_EQ(Full()->text(), QString::fromUtf8("전체 설치 (1023.0 GiB)"));
    EXPECT_EQ(Lite()->text(), QString::fromUtf8("라이트 설치 (3.1 GiB)"));
    const QRect dialog = m_dlg.rect();
    const std::vector<QWidget*> controls = {Ok(),   Cancel(), Combo(), Full(), Lite(),
                                            Edit(), Browse(), Limit(), Share()};
    // Labels have to lie inside the dialog too, but are left out of the overlap check below.
    std::vector<QWidget*> shown = controls;
    for (QLabel* label : m_dlg.findChildren<QLabel*>())
        shown.push_back(label);
    for (QWidget* w : shown) {
        SCOPED_TRACE(w->metaObject()->className() + (" " + w->objectName()).toStdString());
        EXPECT_TRUE(dialog.contains(w->geometry()));
    }
    // The inner loop starts at i + 1, so each pair is compared once and no control is compared
    // with itself: nine controls give 36 pairs.
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry())) << i << " and " << j;

    // OK, then Cancel, alike and side by side at the bottom right.
    EXPECT_EQ(Ok()->size(), Cancel()->size());
    EXPECT_EQ(Ok()->y(), Cancel()->y());
    EXPECT_LT(Ok()->geometry().right(), Cancel()->x());
    EXPECT_GT(Ok()->x(), dialog.width() / 3);
    EXPECT_GT(Ok()->y(), dialog.height() * 2 / 3);
    // The folder and its "...." button on one row; the two types one above the other.
    EXPECT_LT(std::abs(Edit()->geometry().center().y() - Browse()->geometry().center().y()), 3);
    EXPECT_LT(Edit()->geometry().right(), Browse()->x());
    EXPECT_LT(Full()->geometry().bottom(), Lite()->y());
    EXPECT_EQ(Full()->x(), Lite()->x());

    // Tab stops go through the dialog top to bottom, left to right; of the radio buttons only the
    // checked one is a stop.
    const std::vector<QWidget*> expected = {Combo(), Edit(),  Browse(), Lite(),
                                            Share(), Limit(), Ok(),     Cancel()};
    // The focus chain is a ring that also holds widgets Tab does not stop at, hence the filter.
    // For the list to match, the unchecked Full button must not accept Tab focus. The limit of 100
    // steps ends the walk if the chain never comes back to the combo box.
    std::vector<QWidget*> stops = {Combo()};
    QWidget* w = Combo()->nextInFocusChain();
    for (int step = 0; step < 100 && w != Combo(); ++step, w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&m_dlg) && w->isEnabled() &&
            w->parentWidget() == &m_dlg)  // the spin box's own line edit is the spin box's stop
            stops.push_back(w);
    EXPECT_EQ(stops, expected);
    for (std::size_t i = 1; i < stops.size(); ++i) {
        // Two stops share a row when their centres differ by less than half the first one's height
        // plus 2; with a height of 20 that is less than 12 pixels. On one row the later stop must
        // start right of the earlier one, otherwise its top must lie below the earlier one's
        // centre.
        const QRect before = stops[i - 1]->geometry(), after = stops[i]->geometry();
        const bool sameRow = std::abs(before.center().y() - after.center().y()) < before.height() / 2 + 2;
        EXPECT_TRUE(sameRow ? after.x() > before.right() : after.top() > before.center().y())
            << i << ": a stop above or left of the one before";
    }
    // A type with its size is read whole.
    for (QRadioButton* radio : {Full(), Lite()})
        EXPECT_LE(radio->fontMetrics().horizontalAdvance(radio->text()) + 20, radio->width())
            << radio->text().toStdString();
}

// The sharing box in both languages: its own row below the types and at their left edge, above
// the bottom row, its text read whole; a click is the choice, and a refused OK keeps it.
TEST_F(SelectLangDlgTest, TheShareBoxSitsUnderTheTypesReadWholeInBothLanguages)
{
    struct Case {
        UiLanguage language;
        const char* text;
    };
    const Case cases[] = {
        {UiLanguage::Korean, "이 네트워크의 PC와 다운로드 공유"},
        {UiLanguage::English, "Share the download with PCs on this network"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Set before the dialog is built, because the dialog's texts are expected in this language
        // from the start.
        const CUserLanguage language(c.language);
        RecordingDlg dlg;
        dlg.SetDiskProbes(DiskProbes{[](const std::string&) { return 4u; },  // OK is refused
                                     [](const std::string&, std::uint64_t& bytes) {
                                         bytes = 100 * GiB;
                                         return true;
                                     }});
        dlg.SetFolder(m_folder);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        auto* share = dlg.findChild<QCheckBox*>(QStringLiteral("shareWithNetwork"));
        auto* full = dlg.findChild<QRadioButton*>(QStringLiteral("fullInstall"));
        auto* lite = dlg.findChild<QRadioButton*>(QStringLiteral("liteInstall"));
        auto* limit = dlg.findChild<QDoubleSpinBox*>();
        ASSERT_TRUE(share && full && lite && limit);
        EXPECT_EQ(share->text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(dlg.rect().contains(share->geometry()));
        EXPECT_EQ(share->x(), full->x());
        EXPECT_GT(share->y(), lite->geometry().bottom());
        EXPECT_LT(share->geometry().bottom(), limit->y());
        for (QPushButton* button : dlg.findChildren<QPushButton*>())
            EXPECT_FALSE(share->geometry().intersects(button->geometry()));
        // The 20 pixels allow for the check box itself and its gap to the text.
        EXPECT_LE(share->fontMetrics().horizontalAdvance(share->text()) + 20, share->width());

        QTest::mouseClick(share, Qt::LeftButton);
        EXPECT_TRUE(dlg.ShareWithNetwork());
        // Runs the same check as OK; the single recorded error proves that the choice is read
        // after a refusal and not after an accepted dialog.
        dlg.accept();
        ASSERT_EQ(dlg.errors.size(), 1u);
        EXPECT_TRUE(dlg.ShareWithNetwork());
        // Unticks the box first, so the setter below has a visible change to make.
        QTest::mouseClick(share, Qt::LeftButton);
        EXPECT_FALSE(dlg.ShareWithNetwork());
        dlg.SetShareWithNetwork(true);
        EXPECT_TRUE(share->isChecked());
    }
}

TEST_F(SelectLangDlgTest, RadioClicksChooseTheInstallType)
{
    Show();
    struct Step {
        // A pointer to the fixture's accessor, so the table can name a button and the lookup
        // happens when the step runs.
        QRadioButton* (SelectLangDlgTest::*radio)() const;
        int lite;
    };
    // Full is clicked twice at the end: a click on the button already checked must not clear it.
    const Step steps[] = {{&SelectLangDlgTest::Full, 0},
                          {&SelectLangDlgTest::Lite, 1},
                          {&SelectLangDlgTest::Full, 0},
                          {&SelectLangDlgTest::Full, 0}};
    for (const Step& step : steps) {
        QTest::mouseClick((this->*step.radio)(), Qt::LeftButton);
        EXPECT_EQ(m_dlg.GetInstallType(), step.lite == 1 ? InstallType::Lite : InstallType::Full);
        EXPECT_EQ(Full()->isChecked(), step.lite == 0);
        EXPECT_EQ(Lite()->isChecked(), step.lite == 1);
    }
    // The last click chose Full: 12.9 GiB are too little for it.
    m_freeBytes = 12 * GiB + 9 * GiB / 10;
    // No package is known here, so the fixed minimum decides. 12.9 GiB are refused, while
    // TheKnownPackageDecidesTheRoomAndARefusalGivesTheFigures accepts 13 GiB, so together the
    // tests hold Full's minimum between these values.
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_TRUE(m_dlg.isVisible());
    ASSERT_EQ(m_dlg.errors.size(), 1u);
    EXPECT_EQ(m_dlg.errors[0], QString::fromUtf8(LoadResString(IDS_NOT_ENOUGH_SPACE)));
}

TEST_F(SelectLangDlgTest, RefusedOkKeepsTheDialogAndEveryChoice)
{
    Show();
    QTest::mouseClick(Full(), Qt::LeftButton);
    // A new source alone changes nothing. The dialog takes the language when an entry is
    // activated, so the signal is sent by hand.
    m_dlg.SetSystemLanguageSource([] { return QLocale::Thai; });
    emit Combo()->activated(0);
    ASSERT_EQ(m_dlg.GetLanguage(), PackageLanguage::Thailand);

    m_driveType = 4;
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_TRUE(m_dlg.isVisible());
    ASSERT_EQ(m_dlg.errors.size(), 1u);
    EXPECT_EQ(m_dlg.errors[0], QString::fromUtf8(LoadResString(IDS_NOT_DOWNLOADABLE_DRIVE)));
    EXPECT_EQ(m_dlg.GetInstallType(), InstallType::Full);
    EXPECT_TRUE(Full()->isChecked());
    EXPECT_EQ(m_dlg.GetLanguage(), PackageLanguage::Thailand);
    EXPECT_EQ(m_dlg.GetFolder(), m_folder);
    EXPECT_EQ(Edit()->text().toStdString(), m_folder);

    // Another type and another OK re-run the whole check on the current choices.
    m_driveType = 3;
    // Too little for Full but enough for Lite, so the same free space is first refused and then
    // accepted once the type changes.
    m_freeBytes = 3 * GiB;
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_TRUE(m_dlg.isVisible());
    ASSERT_EQ(m_dlg.errors.size(), 2u);
    EXPECT_EQ(m_dlg.errors[1], QString::fromUtf8(LoadResString(IDS_NOT_ENOUGH_SPACE)));
    QTest::mouseClick(Lite(), Qt::LeftButton);
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    // Still two: the accepted OK added no message.
    EXPECT_EQ(m_dlg.errors.size(), 2u);
    EXPECT_EQ(m_dlg.GetInstallType(), InstallType::Lite);
}

TEST_F(SelectLangDlgTest, DoModalReturnsOkWithTheChoices)
{
    // DoModal() does not return until the dialog closes, so the click has to be armed before the
    // call.
    auto acted =
        ActOnModal<CSelectLangDlg>([this](CSelectLangDlg*) { QTest::mouseClick(Ok(), Qt::LeftButton); });
    EXPECT_EQ(m_dlg.DoModal(), CSelectLangDlg::IDOK);
    EXPECT_TRUE(*acted);
    EXPECT_EQ(m_dlg.GetInstallType(), InstallType::Lite);
    EXPECT_EQ(m_dlg.GetLanguage(), PackageLanguage::Korean);
    EXPECT_EQ(m_dlg.GetFolder(), m_folder);
    EXPECT_TRUE(m_dlg.errors.empty());
}

TEST_F(SelectLangDlgTest, CancelEscAndCloseGiveCancelWithoutACheck)
{
    // Each entry gets the fixture as an argument, which gives it both the Cancel button and the
    // dialog.
    const std::function<void(SelectLangDlgTest*)> ways[] = {
        [](SelectLangDlgTest* t) { QTest::mouseClick(t->Cancel(), Qt::LeftButton); },
        [](SelectLangDlgTest* t) { QTest::keyClick(&t->m_dlg, Qt::Key_Escape); },
        [](SelectLangDlgTest* t) { t->m_dlg.close(); },
    };
    m_driveType = 4;  // a check would refuse and keep the dialog open
    for (const auto& way : ways) {
        // The same dialog object is run three times, so closing it in one way must leave it fit to
        // be opened again.
        auto acted = ActOnModal<CSelectLangDlg>([&](CSelectLangDlg*) { way(this); });
        EXPECT_EQ(m_dlg.DoModal(), CSelectLangDlg::IDCANCEL);
        EXPECT_TRUE(*acted);
    }
    EXPECT_EQ(m_checks, 0);
    EXPECT_TRUE(m_dlg.errors.empty());
}

TEST_F(SelectLangDlgTest, PickedFolderShowsAtOnceAndCancelledPickKeepsIt)
{
    Show();
    ASSERT_TRUE(QDir(m_temp.path()).mkpath(QString::fromUtf8("새 폴더")));
    // A folder name outside ASCII also tests that the path survives the conversion between QString
    // and the UTF-8 std::string.
    const QString picked = QDir(m_temp.path()).filePath(QString::fromUtf8("새 폴더"));

    QString title, opened;
    auto cancelled = ActOnModal<CFolderDialog>([&](CFolderDialog* d) {
        title = d->windowTitle();
        opened = d->directory().absolutePath();
        // The picker is moved to the other folder before it is rejected; a dialog that read the
        // folder without looking at the result would fail below.
        d->setDirectory(picked);
        d->reject();
    });
    // The click returns only when the picker has closed, so the checks after it see the final
    // state.
    QTest::mouseClick(Browse(), Qt::LeftButton);
    EXPECT_TRUE(*cancelled);
    EXPECT_EQ(title, QString::fromUtf8("다운로드 폴더를 선택하십시오 :"));
    EXPECT_EQ(opened.toStdString(), m_folder);
    EXPECT_EQ(Edit()->text().toStdString(), m_folder);
    EXPECT_EQ(m_dlg.GetFolder(), m_folder);

    auto accepted = ActOnModal<CFolderDialog>([&](CFolderDialog* d) {
        d->setDirectory(picked);
        // Called through QDialog, where accept() is public; as a virtual function it still reaches
        // the picker's own override.
        static_cast<QDialog*>(d)->accept();
    });
    QTest::mouseClick(Browse(), Qt::LeftButton);
    EXPECT_TRUE(*accepted);
    EXPECT_EQ(Edit()->text(), picked);
    EXPECT_EQ(m_dlg.GetFolder(), picked.toStdString());
    EXPECT_TRUE(m_dlg.isVisible());
}

// A picked folder is what was missing: Enter then presses OK rather than opening the picker again.
TEST_F(SelectLangDlgTest, AfterThePickerEnterPressesOk)
{
    Show();
    ASSERT_TRUE(QDir(m_temp.path()).mkpath(QStringLiteral("picked")));
    const QString picked = QDir(m_temp.path()).filePath(QStringLiteral("picked"));
    Browse()->setFocus(Qt::TabFocusReason);
    // Space below acts on the focused button, so the test must not go on before the focus has
    // arrived.
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.focusWidget() == Browse(); }));
    auto accepted = ActOnModal<CFolderDialog>([&](CFolderDialog* d) {
        d->setDirectory(picked);
        static_cast<QDialog*>(d)->accept();
    });
    QTest::keyClick(Browse(), Qt::Key_Space);
    ASSERT_TRUE(*accepted);
    // On the picker's button Enter would open the picker again (and block this test).
    ASSERT_EQ(m_dlg.focusWidget(), Ok());
    QTest::keyClick(m_dlg.focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_dlg.GetFolder(), picked.toStdString());
    // The folder exists, so the drive check is given this very path and not a parent.
    EXPECT_EQ(m_checkedFolder, picked.toStdString());
}

// A typed or pasted folder goes through the check a picked one does, and is the folder on OK.
TEST_F(SelectLangDlgTest, ATypedFolderIsCheckedAsAPickedOne)
{
    Show();
    const std::string typed = m_folder + "/typed";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(typed)));  // a missing one is offered to be made
    Edit()->setFocus(Qt::TabFocusReason);
    // Typing replaces a selection; without this the new path would be inserted into the old one.
    Edit()->selectAll();
    QTest::keyClicks(Edit(), QString::fromStdString(typed));
    ASSERT_EQ(Edit()->text().toStdString(), typed);

    m_driveType = 4;  // not a local drive: refused, the typed text stays
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_TRUE(m_dlg.isVisible());
    ASSERT_EQ(m_dlg.errors.size(), 1u);
    EXPECT_EQ(m_dlg.errors[0], QString::fromUtf8(LoadResString(IDS_NOT_DOWNLOADABLE_DRIVE)));
    // The probe saw the typed text, so the check does not use the folder set earlier by SetUp().
    EXPECT_EQ(m_checkedFolder, typed);
    EXPECT_EQ(Edit()->text().toStdString(), typed);

    m_driveType = 3;
    m_freeBytes = 3 * GiB;  // room for Lite only
    QTest::mouseClick(Full(), Qt::LeftButton);
    QTest::mouseClick(Ok(), Qt::LeftButton);
    ASSERT_EQ(m_dlg.errors.size(), 2u);
    EXPECT_EQ(m_dlg.errors[1], QString::fromUtf8(LoadResString(IDS_NOT_ENOUGH_SPACE)));

    QTest::mouseClick(Lite(), Qt::LeftButton);
    // Enter in the folder field has to reach the default button, so this closes the dialog without
    // a click on OK.
    QTest::keyClick(Edit(), Qt::Key_Return);
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_dlg.GetFolder(), typed);
    EXPECT_EQ(m_checkedFolder, typed);
}

// One system language and combo index, with the package language they must give. Index -1 means
// that no entry is selected.
struct LanguageCase {
    QLocale::Language system;
    int comboIndex;
    PackageLanguage expected;
};

TEST_F(SelectLangDlgTest, LanguageChangeFollowsTheSystemLanguage)
{
    Show();
    // With the entry selected, Korean, Thai and Turkish give their own package, and languages
    // without one, such as German, give English. With index -1, English gives Chinese instead,
    // while Korean and Thai stay as they are.
    const LanguageCase cases[] = {
        {QLocale::Korean, 0, PackageLanguage::Korean},    {QLocale::Thai, 0, PackageLanguage::Thailand},
        {QLocale::Turkish, 0, PackageLanguage::Turkey},   {QLocale::English, 0, PackageLanguage::English},
        {QLocale::Chinese, 0, PackageLanguage::English},  {QLocale::German, 0, PackageLanguage::English},
        {QLocale::English, -1, PackageLanguage::Chinese}, {QLocale::Korean, -1, PackageLanguage::Korean},
        {QLocale::Thai, -1, PackageLanguage::Thailand},
    };
    for (const LanguageCase& c : cases) {
        m_dlg.SetSystemLanguageSource([&c] { return c.system; });
        Combo()->setCurrentIndex(c.comboIndex);
        // Qt sends activated() for a user's choice only, not for setCurrentIndex(), so the test
        // has to emit it.
        emit Combo()->activated(c.comboIndex);
        EXPECT_EQ(m_dlg.GetLanguage(), c.expected)
            << QLocale::languageToString(c.system).toStdString() << " index " << c.comboIndex;
    }
}

TEST_F(SelectLangDlgTest, LanguageStaysKoreanWithoutASelection)
{
    // Set before the dialog is shown, to prove that opening it does not consult the system
    // language.
    m_dlg.SetSystemLanguageSource([] { return QLocale::Thai; });
    Show();
    EXPECT_EQ(m_dlg.GetLanguage(), PackageLanguage::Korean);
}

TEST_F(SelectLangDlgTest, RadioButtonsCarryTheirStyledTips)
{
    Show();
    const QString fullTip = QString::fromUtf8(LoadResString(IDS_TIP_FULL_INSTALL));
    const QString liteTip = QString::fromUtf8(LoadResString(IDS_TIP_LITE_INSTALL));
    EXPECT_EQ(Full()->toolTip(), fullTip);
    EXPECT_EQ(Lite()->toolTip(), liteTip);

    const CToolTipCtrl* tips = m_dlg.findChild<CToolTipCtrl*>();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->InitialDelay(), 100);
    EXPECT_EQ(tips->AutoPopDelay(), 20000);
    EXPECT_EQ(tips->MaxTipWidth(), 300);
    EXPECT_EQ(tips->TipBkColor(), QColor(238, 108, 124));

    // Sent directly to the button, so the test does not depend on where the real mouse pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(Full(), &enter);
    // The tip comes after its initial delay of 100 ms, so the event loop has to run until it is
    // visible.
    ASSERT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }, 5000));
    // The tip is shown as rich text, so the plain string has to be escaped before it can be found
    // in it.
    EXPECT_TRUE(QToolTip::text().contains(fullTip.toHtmlEscaped())) << QToolTip::text().toStdString();

    QWidget* tipLabel = nullptr;
    // The tip's widget class is private to Qt, so it can only be found by class name among the
    // top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tipLabel = w;
    ASSERT_NE(tipLabel, nullptr);
    const QImage image = tipLabel->grab().toImage();
    // Row 3 lies just inside the tip's upper edge, where the background is expected and not text.
    // rgb() reduces both colours to 8 bits a channel before they are compared.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 3).rgb(), QColor(238, 108, 124).rgb());
    // The long text wraps within the maximum width (plus the tip's frame).
    EXPECT_LE(tipLabel->width(), 300 + 16);
    // More than one and a half line heights means at least two lines: with a 16-pixel font, over
    // 24 pixels.
    EXPECT_GT(tipLabel->height(), tipLabel->fontMetrics().height() * 3 / 2);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Full(), &leave);
    EXPECT_TRUE(PumpUntil([] { return !QToolTip::isVisible(); }, 5000));
}

TEST_F(SelectLangDlgTest, SetInstallTypeCanWithdrawLite)
{
    Show();
    m_dlg.SetInstallType(true, false, false);
    EXPECT_TRUE(Full()->isChecked());
    EXPECT_FALSE(Lite()->isEnabled());
    EXPECT_EQ(m_dlg.GetInstallType(), InstallType::Full);

    // Clicks cannot lead here, because a click on one radio button of a group leaves one checked;
    // only the setter can clear both.
    m_dlg.SetInstallType(false, false, true);
    EXPECT_FALSE(Full()->isChecked());
    EXPECT_FALSE(Lite()->isChecked());
    // Neither type chosen: OK is refused for want of space.
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_TRUE(m_dlg.isVisible());
    // The fixture still reports 100 GiB free, so this refusal comes from the missing type and not
    // from the drive.
    ASSERT_EQ(m_dlg.errors.size(), 1u);
    EXPECT_EQ(m_dlg.errors[0], QString::fromUtf8(LoadResString(IDS_NOT_ENOUGH_SPACE)));
}

// Once the package is known its signed sizes decide, and a refusal says how much is needed and
// how much is free; unknown, the fixed minimums decide as they always did.
TEST_F(SelectLangDlgTest, TheKnownPackageDecidesTheRoomAndARefusalGivesTheFigures)
{
    // One dialog with its package state, proposed type and free space, and the outcome of a single
    // folder check.
    struct Case {
        const char* what;
        bool known;
        bool lite;
        std::uint64_t free;
        bool accepted;
        const char* figures;  // the refusal's second line; "" for none
    };
    // 3 GiB + GiB / 5 is 3.2 GiB. The known Full package needs 1.3 GiB, so it fits, while the same
    // space is refused when the package is unknown. The known Lite package needs 512 MiB against
    // 100 MiB free, which also tests the smaller unit in the message.
    const Case cases[] = {
        {"known, fits where the minimum refuses", true, false, 3 * GiB + GiB / 5, true, ""},
        {"known, too little", true, false, GiB, false, "필요한 공간: 1.3 GiB, 남은 공간: 1.0 GiB"},
        {"known Lite, too little", true, true, 100 * 1024 * 1024, false,
         "필요한 공간: 512.0 MiB, 남은 공간: 100.0 MiB"},
        {"unknown, the fixed minimum", false, false, 3 * GiB + GiB / 5, false, ""},
        {"unknown, room for the minimum", false, false, 13 * GiB, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDlg dlg;
        dlg.SetDiskProbes(DiskProbes{[](const std::string&) { return 3u; },
                                     [&c](const std::string&, std::uint64_t& bytes) {
                                         bytes = c.free;
                                         return true;
                                     }});
        std::vector<std::string> asked;
        dlg.SetPackageProbe([&c](bool lite, const std::atomic<bool>&) -> std::optional<KnownPackage> {
            if (!c.known)
                return std::nullopt;
            // 512 << 20 bytes are 512 MiB, and 13 GiB divided by 10 are 1.3 GiB.
            const std::int64_t size = lite ? 512LL << 20 : (13LL << 30) / 10;
            // The function gives the full size whatever folder it is asked about, so the room
            // needed equals the package size.
            return KnownPackage{size, [size](const std::string&) { return size; }};
        });
        dlg.SetFolder(m_folder);
        dlg.ProposeInstallType(c.lite ? InstallType::Lite : InstallType::Full);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // An unknown package never becomes Known(), so there is no condition to wait for in that
        // case and only events already posted are handled.
        if (c.known)
            ASSERT_TRUE(PumpUntil([&] { return dlg.Known(false) && dlg.Known(true); }));
        else
            PumpPosted();
        EXPECT_EQ(dlg.CheckDownloadFolder(), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(dlg.errors.empty());
            // No error was recorded, so the comparison with the first one below has to be skipped.
            continue;
        }
        ASSERT_EQ(dlg.errors.size(), 1u);
        const QString plain = QString::fromUtf8(LoadResString(IDS_NOT_ENOUGH_SPACE));
        // The figures follow the plain sentence on a second line; with an unknown package the
        // plain sentence must stand alone.
        EXPECT_EQ(dlg.errors[0], *c.figures ? plain + "\n" + QString::fromUtf8(c.figures) : plain);
    }
}

// A folder that does not exist yet: its nearest existing parent is checked, and the folder is made
// on Yes; a parent that would be refused is refused with its reason and nothing is asked.
TEST_F(SelectLangDlgTest, AMissingFolderIsOfferedByItsParentAndMadeOnYes)
{
    // The drive found at the existing parent, the answer to the question, and which of asking,
    // making and accepting must follow.
    struct Case {
        const char* what;
        unsigned parentDrive;
        std::uint64_t free;
        bool yes;
        bool asked, made, accepted;
        int refusal;  // 0: none
    };
    const Case cases[] = {
        {"Yes makes it", 3, 100 * GiB, true, true, true, true, 0},
        {"No keeps the dialog", 3, 100 * GiB, false, true, false, false, 0},
        {"a network drive", 4, 100 * GiB, true, false, false, false, IDS_NOT_DOWNLOADABLE_DRIVE},
        {"too little room", 3, GiB, true, false, false, false, IDS_NOT_ENOUGH_SPACE},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own path, since the folder made by the Yes case would otherwise
        // already exist for the others. Two levels are missing, such as new1 and new1/games, so
        // the search for a parent has to climb twice to reach the fixture's folder.
        const std::string folder = m_folder + "/new" + std::to_string(++n) + "/games";
        RecordingDlg dlg;
        std::vector<std::string> probed;
        dlg.SetDiskProbes(DiskProbes{[&](const std::string& at) {
                                         probed.push_back(at);
                                         return c.parentDrive;
                                     },
                                     [&c](const std::string&, std::uint64_t& bytes) {
                                         bytes = c.free;
                                         return true;
                                     }});
        dlg.SetFolder(folder);
        dlg.makeFolder = c.yes;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_EQ(dlg.CheckDownloadFolder(), c.accepted);
        // back() on an empty vector is undefined, so an absent probe has to end the test here.
        ASSERT_FALSE(probed.empty());
        // Only the last query is compared, which leaves the dialog free to probe more than once.
        EXPECT_EQ(probed.back(), m_folder);  // the parent that exists, not the folder
        EXPECT_EQ(dlg.questions.size(), c.asked ? 1u : 0u);
        // Looks at the disk itself: a folder must appear after Yes, and none after No or a
        // refusal.
        EXPECT_EQ(QFileInfo(QString::fromStdString(folder)).isDir(), c.made);
        if (c.refusal) {
            ASSERT_EQ(dlg.errors.size(), 1u);
            // No package probe is set, so the space refusal carries no figures and equals the
            // plain text.
            EXPECT_EQ(dlg.errors[0], QString::fromUtf8(LoadResString(c.refusal)));
        } else {
            EXPECT_TRUE(dlg.errors.empty());
        }
    }
}

// The look-ups end with the dialog: Cancel sets their stop, and the dialog waits for them.
TEST_F(SelectLangDlgTest, CancelEndsTheLookUps)
{
    // The counters and the latch live outside the inner block, because the probe refers to them
    // until the dialog is gone.
    std::atomic<int> stopped{0};
    CLatch started;
    std::atomic<int> running{0};
    {
        RecordingDlg dlg;
        dlg.SetPackageProbe([&](bool, const std::atomic<bool>& stop) -> std::optional<KnownPackage> {
            // The latch opens when the second look-up has begun, so Cancel meets both of them
            // still running.
            if (++running == 2)
                started.Open();
            // Bounded: a dialog that never stopped the look-up fails below instead of hanging.
            for (int i = 0; i < 3000 && !stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Tells a look-up that was stopped from one that ran out of rounds; only the former
            // counts.
            if (stop)
                ++stopped;
            return std::nullopt;
        });
        dlg.SetFolder(m_folder);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // This wait does not run the event loop, so the look-ups must be on other threads, and the
        // two must run side by side for the latch to open in time.
        ASSERT_TRUE(started.WaitFor(std::chrono::seconds(10)));
        QTest::mouseClick(Button(dlg, QString::fromUtf8("취소")), Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
    }
    // Read after the dialog's destruction, which has to wait for both look-ups; without that wait
    // the count could still be below 2.
    EXPECT_EQ(stopped, 2);
}

}  // namespace
