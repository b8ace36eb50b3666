/*
 * Drives the options dialog as a user would, with clicks, keys and modal runs, while the disk's
 * answers are faked and its refusals recorded. The fixture's probes read its members at the moment
 * of each check, so a test changes the drive type or free space between two clicks on OK and sees
 * the new answer. Widgets are found by type and visible text. Wherever a click or call opens a
 * modal dialog, ActOnModal has to be armed first, because control comes back only after the action
 * has closed that dialog.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QComboBox>
#include <QDir>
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
#include "ModalDriver.h"
#include "RecordingDlg.h"
#include "SelectLangDlg.h"
#include "StringTable.h"
#include "ToolTipCtrl.h"

namespace {

// The members are public rather than protected because tests reach them through SelectLangDlgTest
// pointers and pointers to member functions, which protected access would forbid in the classes
// TEST_F derives.
class SelectLangDlgTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        m_folder = m_temp.path().toStdString();
        // The lambdas capture the fixture, not copies of its values. The drive type probe also
        // counts its calls and keeps the folder it was given, which shows whether a check ran and
        // on what.
        m_dlg.SetDiskProbes(DiskProbes{[this](const std::string& folder) {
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
    // The tool tip belongs to the application, not to the dialog, so one left open would still be
    // visible to the next test.
    void TearDown() override { QToolTip::hideText(); }

    // Compares the whole text and gives null when no button matches, so a test that depends on it
    // asserts the pointer first or works on a dialog known to have it.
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
    QRadioButton* Radio(const char* text) const
    {
        for (QRadioButton* r : m_dlg.findChildren<QRadioButton*>())
            if (r->text() == QLatin1String(text))
                return r;
        return nullptr;
    }
    QRadioButton* Full() const { return Radio("Full Install"); }
    QRadioButton* Lite() const { return Radio("Lite Install"); }
    QComboBox* Combo() const { return m_dlg.findChild<QComboBox*>(); }
    QLineEdit* Edit() const { return m_dlg.findChild<QLineEdit*>(); }

    void Show()
    {
        m_dlg.show();
        // Geometry and mouse clicks are meaningful only once the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dlg));
    }

    QTemporaryDir m_temp;
    std::string m_folder;
    // The defaults pass the check for either install type: an accepted drive type, 100 GiB free
    // and a query that works. A test changes only the value it is about.
    unsigned m_driveType = 3;
    std::uint64_t m_freeBytes = 100 * GiB;
    bool m_freeQueryWorks = true;
    int m_checks = 0;
    std::string m_checkedFolder;
    // Declared last and so destroyed first, while the members its probes refer to still exist.
    RecordingDlg m_dlg;
};

TEST_F(SelectLangDlgTest, OpensWithLiteKoreanAndTheGivenFolder)
{
    Show();
    EXPECT_EQ(m_dlg.windowTitle(), QStringLiteral("Select Setup Language"));
    // The finders return null for a missing widget, so this stops the test before the lines below
    // dereference one.
    ASSERT_TRUE(Full() && Lite() && Combo() && Edit() && Ok() && Cancel() && Browse());
    EXPECT_TRUE(Lite()->isChecked());
    EXPECT_FALSE(Full()->isChecked());
    EXPECT_TRUE(Full()->isEnabled());
    EXPECT_EQ(m_dlg.IsLiteInstall(), 1);
    EXPECT_EQ(m_dlg.GetLanguage(), 1);
    EXPECT_EQ(Combo()->count(), 1);
    EXPECT_EQ(Combo()->currentText(), QStringLiteral("Korean"));
    EXPECT_FALSE(Combo()->isEditable());
    EXPECT_FALSE(Edit()->isReadOnly());  // typed or pasted, checked on OK
    EXPECT_EQ(Edit()->text().toStdString(), m_folder);
    EXPECT_EQ(m_dlg.GetFolder(), m_folder);
    EXPECT_TRUE(Ok()->isDefault());
    // Asks the dialog for its own focus widget, which is known even when the window is not the
    // active one.
    EXPECT_EQ(m_dlg.focusWidget(), Combo());  // Tab starts at the language list; Enter is still OK

    QStringList labels;
    for (QLabel* label : m_dlg.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QString::fromUtf8("설치하려는 언어를 선택 하십시오.")));
    EXPECT_TRUE(labels.contains(QString::fromUtf8("다운로드 경로 :")));
}

TEST_F(SelectLangDlgTest, ControlsAreLaidOutReadablyInTabOrder)
{
    Show();
    ASSERT_TRUE(Full() && Lite() && Combo() && Edit() && Ok() && Cancel() && Browse());
    // Both this rectangle and the geometry of a direct child are in the dialog's coordinates, so
    // they can be compared without mapping.
    const QRect dialog = m_dlg.rect();
    const std::vector<QWidget*> controls = {Ok(), Cancel(), Combo(), Full(), Lite(), Edit(), Browse()};
    // Labels have to lie inside the dialog too, but they are left out of the overlap check below.
    std::vector<QWidget*> shown = controls;
    for (QLabel* label : m_dlg.findChildren<QLabel*>())
        shown.push_back(label);
    for (QWidget* w : shown) {
        SCOPED_TRACE(w->metaObject()->className() + (" " + w->objectName()).toStdString());
        EXPECT_TRUE(dialog.contains(w->geometry()));
    }
    // Starting j at i + 1 tests each pair once: 7 controls give 21 pairs.
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry())) << i << " and " << j;

    // OK, then Cancel, alike and side by side at the bottom right.
    EXPECT_EQ(Ok()->size(), Cancel()->size());
    EXPECT_EQ(Ok()->y(), Cancel()->y());
    // right() is the last column inside the widget, so buttons that touch without overlapping
    // still pass.
    EXPECT_LT(Ok()->geometry().right(), Cancel()->x());
    EXPECT_GT(Ok()->x(), dialog.width() / 3);
    EXPECT_GT(Ok()->y(), dialog.height() * 2 / 3);
    // The folder and its "...." button on one row; the two types one above the other.
    EXPECT_LT(std::abs(Edit()->geometry().center().y() - Browse()->geometry().center().y()), 3);
    EXPECT_LT(Edit()->geometry().right(), Browse()->x());
    EXPECT_LT(Full()->geometry().bottom(), Lite()->y());
    EXPECT_EQ(Full()->x(), Lite()->x());

    // Tab stops go down the dialog from the language list, the buttons last; of the radio
    // buttons only the checked one is a stop.
    const std::vector<QWidget*> expected = {Combo(), Lite(), Edit(), Browse(), Ok(), Cancel()};
    // The focus chain is a ring holding every widget, tab stop or not. The walk starts after the
    // language list and ends when it comes round again; the limit of 100 steps stops it if it
    // never does. Full is missing from the expected stops because Lite is the checked one.
    std::vector<QWidget*> stops = {Combo()};
    QWidget* w = Combo()->nextInFocusChain();
    for (int step = 0; step < 100 && w != Combo(); ++step, w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&m_dlg) && w->isEnabled())
            stops.push_back(w);
    EXPECT_EQ(stops, expected);
}

TEST_F(SelectLangDlgTest, RadioClicksChooseTheInstallType)
{
    Show();
    struct Step {
        // A pointer to the finder, not to the button, lets the table name the button while the
        // lookup happens at each click.
        QRadioButton* (SelectLangDlgTest::*radio)() const;
        int lite;
    };
    // The last step clicks the button that is already checked: the choice must stay on Full, not
    // toggle off.
    const Step steps[] = {{&SelectLangDlgTest::Full, 0},
                          {&SelectLangDlgTest::Lite, 1},
                          {&SelectLangDlgTest::Full, 0},
                          {&SelectLangDlgTest::Full, 0}};
    for (const Step& step : steps) {
        QTest::mouseClick((this->*step.radio)(), Qt::LeftButton);
        EXPECT_EQ(m_dlg.IsLiteInstall(), step.lite);
        EXPECT_EQ(Full()->isChecked(), step.lite == 0);
        EXPECT_EQ(Lite()->isChecked(), step.lite == 1);
    }
    // The last click chose Full: 12.9 GiB are too little for it.
    m_freeBytes = 12 * GiB + 9 * GiB / 10;
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_TRUE(m_dlg.isVisible());
    ASSERT_EQ(m_dlg.errors.size(), 1u);
    EXPECT_EQ(m_dlg.errors[0], QString::fromUtf8(LoadResString(IDS_NOT_ENOUGH_SPACE)));
}

TEST_F(SelectLangDlgTest, RefusedOkKeepsTheDialogAndEveryChoice)
{
    Show();
    QTest::mouseClick(Full(), Qt::LeftButton);
    m_dlg.SetSystemLanguageSource([] { return QLocale::Thai; });
    // Emitted by hand because the combo sends activated() for a user's pick, not for an index set
    // by code. Setting the language source alone changes nothing; this signal makes the dialog ask
    // it, and Thai gives 3.
    emit Combo()->activated(0);
    ASSERT_EQ(m_dlg.GetLanguage(), 3);

    m_driveType = 4;
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_TRUE(m_dlg.isVisible());
    ASSERT_EQ(m_dlg.errors.size(), 1u);
    EXPECT_EQ(m_dlg.errors[0], QString::fromUtf8(LoadResString(IDS_NOT_DOWNLOADABLE_DRIVE)));
    EXPECT_EQ(m_dlg.IsLiteInstall(), 0);
    EXPECT_TRUE(Full()->isChecked());
    EXPECT_EQ(m_dlg.GetLanguage(), 3);
    EXPECT_EQ(m_dlg.GetFolder(), m_folder);
    EXPECT_EQ(Edit()->text().toStdString(), m_folder);

    // Another type and another OK re-run the whole check on the current choices.
    m_driveType = 3;
    // 3 GiB is too little for Full but enough for Lite, so the same value first refuses and then,
    // after the click on Lite, accepts.
    m_freeBytes = 3 * GiB;
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_TRUE(m_dlg.isVisible());
    ASSERT_EQ(m_dlg.errors.size(), 2u);
    EXPECT_EQ(m_dlg.errors[1], QString::fromUtf8(LoadResString(IDS_NOT_ENOUGH_SPACE)));
    QTest::mouseClick(Lite(), Qt::LeftButton);
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    // The count goes 1, 2 and stays 2: the accepted OK added no refusal.
    EXPECT_EQ(m_dlg.errors.size(), 2u);
    EXPECT_EQ(m_dlg.IsLiteInstall(), 1);
}

TEST_F(SelectLangDlgTest, DoModalReturnsOkWithTheChoices)
{
    // The template matches by qobject_cast, so the fixture's RecordingDlg is found as the
    // CSelectLangDlg it derives from. The action ignores its argument because Ok() already looks
    // in that same dialog.
    auto acted =
        ActOnModal<CSelectLangDlg>([this](CSelectLangDlg*) { QTest::mouseClick(Ok(), Qt::LeftButton); });
    EXPECT_EQ(m_dlg.DoModal(), CSelectLangDlg::IDOK);
    EXPECT_TRUE(*acted);
    EXPECT_EQ(m_dlg.IsLiteInstall(), 1);
    EXPECT_EQ(m_dlg.GetLanguage(), 1);
    EXPECT_EQ(m_dlg.GetFolder(), m_folder);
    EXPECT_TRUE(m_dlg.errors.empty());
}

TEST_F(SelectLangDlgTest, CancelEscAndCloseGiveCancelWithoutACheck)
{
    // The same dialog object is run modally three times in a row, so each DoModal() also has to
    // work after an earlier cancelled one.
    const std::function<void(SelectLangDlgTest*)> ways[] = {
        [](SelectLangDlgTest* t) { QTest::mouseClick(t->Cancel(), Qt::LeftButton); },
        [](SelectLangDlgTest* t) { QTest::keyClick(&t->m_dlg, Qt::Key_Escape); },
        [](SelectLangDlgTest* t) { t->m_dlg.close(); },
    };
    m_driveType = 4;  // a check would refuse and keep the dialog open
    for (const auto& way : ways) {
        auto acted = ActOnModal<CSelectLangDlg>([&](CSelectLangDlg*) { way(this); });
        EXPECT_EQ(m_dlg.DoModal(), CSelectLangDlg::IDCANCEL);
        EXPECT_TRUE(*acted);
    }
    // Zero calls of the probe over all three ways proves that the check was skipped, not that it
    // ran and passed.
    EXPECT_EQ(m_checks, 0);
    EXPECT_TRUE(m_dlg.errors.empty());
}

TEST_F(SelectLangDlgTest, PickedFolderShowsAtOnceAndCancelledPickKeepsIt)
{
    Show();
    ASSERT_TRUE(QDir(m_temp.path()).mkpath(QString::fromUtf8("새 폴더")));
    const QString picked = QDir(m_temp.path()).filePath(QString::fromUtf8("새 폴더"));

    QString title, opened;
    // The start folder is read before the directory is changed. Moving to the other folder and
    // then rejecting shows that browsing alone must not reach the edit or GetFolder().
    auto cancelled = ActOnModal<CFolderDialog>([&](CFolderDialog* d) {
        title = d->windowTitle();
        opened = d->directory().absolutePath();
        d->setDirectory(picked);
        d->reject();
    });
    QTest::mouseClick(Browse(), Qt::LeftButton);
    EXPECT_TRUE(*cancelled);
    EXPECT_EQ(title, QStringLiteral("Select the Download folder :"));
    EXPECT_EQ(opened.toStdString(), m_folder);
    EXPECT_EQ(Edit()->text().toStdString(), m_folder);
    EXPECT_EQ(m_dlg.GetFolder(), m_folder);

    auto accepted = ActOnModal<CFolderDialog>([&](CFolderDialog* d) {
        d->setDirectory(picked);
        // QDialog declares accept() public and virtual, so the call through the base is allowed
        // whatever access the derived class gives it, and still runs that class's override.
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
    // Focus may arrive only after events have been handled, so the test pumps until the button has
    // it instead of checking at once.
    ASSERT_TRUE(PumpUntil([&] { return m_dlg.focusWidget() == Browse(); }));
    auto accepted = ActOnModal<CFolderDialog>([&](CFolderDialog* d) {
        d->setDirectory(picked);
        static_cast<QDialog*>(d)->accept();
    });
    // Space clicks the focused button, which opens the picker; the call returns once the action
    // above has accepted it.
    QTest::keyClick(Browse(), Qt::Key_Space);
    ASSERT_TRUE(*accepted);
    // On the picker's button Enter would open the picker again (and block this test).
    ASSERT_EQ(m_dlg.focusWidget(), Ok());
    QTest::keyClick(m_dlg.focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_dlg.GetFolder(), picked.toStdString());
    // The drive type probe saw the picked folder, so OK checked the new choice and not the one the
    // dialog was opened with.
    EXPECT_EQ(m_checkedFolder, picked.toStdString());
}

// A typed or pasted folder goes through the check a picked one does, and is the folder on OK.
TEST_F(SelectLangDlgTest, ATypedFolderIsCheckedAsAPickedOne)
{
    Show();
    // This folder is never created; the faked probes answer for it just as for an existing one.
    const std::string typed = m_folder + "/typed";
    Edit()->setFocus(Qt::TabFocusReason);
    // Selecting everything makes the first typed character replace the old path instead of
    // extending it.
    Edit()->selectAll();
    QTest::keyClicks(Edit(), QString::fromStdString(typed));
    ASSERT_EQ(Edit()->text().toStdString(), typed);

    m_driveType = 4;  // not a local drive: refused, the typed text stays
    QTest::mouseClick(Ok(), Qt::LeftButton);
    EXPECT_TRUE(m_dlg.isVisible());
    ASSERT_EQ(m_dlg.errors.size(), 1u);
    EXPECT_EQ(m_dlg.errors[0], QString::fromUtf8(LoadResString(IDS_NOT_DOWNLOADABLE_DRIVE)));
    EXPECT_EQ(m_checkedFolder, typed);
    EXPECT_EQ(Edit()->text().toStdString(), typed);

    m_driveType = 3;
    m_freeBytes = 3 * GiB;  // room for Lite only
    QTest::mouseClick(Full(), Qt::LeftButton);
    QTest::mouseClick(Ok(), Qt::LeftButton);
    ASSERT_EQ(m_dlg.errors.size(), 2u);
    EXPECT_EQ(m_dlg.errors[1], QString::fromUtf8(LoadResString(IDS_NOT_ENOUGH_SPACE)));

    QTest::mouseClick(Lite(), Qt::LeftButton);
    // Return in the edit reaches the dialog's default button, so this is a third OK, now with Lite
    // chosen and room for it.
    QTest::keyClick(Edit(), Qt::Key_Return);
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_dlg.GetFolder(), typed);
    EXPECT_EQ(m_checkedFolder, typed);
}

// A comboIndex of -1 stands for no selected entry; `expected` is what GetLanguage() must return
// afterwards.
struct LanguageCase {
    QLocale::Language system;
    int comboIndex;
    int expected;
};

TEST_F(SelectLangDlgTest, LanguageChangeFollowsTheSystemLanguage)
{
    Show();
    // With the entry at index 0 selected, Korean, Thai and Turkish give 1, 3 and 4 and the other
    // languages give 0. English shows that the index matters too: 0 with index 0, but 2 with index
    // -1.
    const LanguageCase cases[] = {
        {QLocale::Korean, 0, 1},   {QLocale::Thai, 0, 3},    {QLocale::Turkish, 0, 4},
        {QLocale::English, 0, 0},  {QLocale::Chinese, 0, 0}, {QLocale::German, 0, 0},
        {QLocale::English, -1, 2}, {QLocale::Korean, -1, 1}, {QLocale::Thai, -1, 3},
    };
    for (const LanguageCase& c : cases) {
        m_dlg.SetSystemLanguageSource([&c] { return c.system; });
        // Set before the signal so that the combo's current index and the signal's argument agree,
        // as they do after a real pick.
        Combo()->setCurrentIndex(c.comboIndex);
        emit Combo()->activated(c.comboIndex);
        EXPECT_EQ(m_dlg.GetLanguage(), c.expected)
            << QLocale::languageToString(c.system).toStdString() << " index " << c.comboIndex;
    }
}

TEST_F(SelectLangDlgTest, LanguageStaysKoreanWithoutASelection)
{
    // The system language is Thai, but no activated() follows, so the dialog keeps its initial 1
    // instead of changing to 3.
    m_dlg.SetSystemLanguageSource([] { return QLocale::Thai; });
    Show();
    EXPECT_EQ(m_dlg.GetLanguage(), 1);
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

    // Sent directly to the button, so the tip does not depend on where the mouse pointer happens
    // to be.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(Full(), &enter);
    ASSERT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }, 5000));
    // The tip in the window is markup built from the text, so the search uses the escaped form of
    // the text.
    EXPECT_TRUE(QToolTip::text().contains(fullTip.toHtmlEscaped())) << QToolTip::text().toStdString();

    QWidget* tipLabel = nullptr;
    // Qt's tip window has no public class, so it is recognised by its class name among the visible
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tipLabel = w;
    ASSERT_NE(tipLabel, nullptr);
    const QImage image = tipLabel->grab().toImage();
    // Samples the middle of a row close to the top edge, where the background colour is expected
    // and not a letter.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 3).rgb(), QColor(238, 108, 124).rgb());
    // The long text wraps within the maximum width (plus the tip's frame).
    EXPECT_LE(tipLabel->width(), 300 + 16);
    // One and a half line heights is more than a single line fills: with a font height of 16 the
    // tip has to be taller than 24, which takes a second line.
    EXPECT_GT(tipLabel->height(), tipLabel->fontMetrics().height() * 3 / 2);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Full(), &leave);
    EXPECT_TRUE(PumpUntil([] { return !QToolTip::isVisible(); }, 5000));
}

TEST_F(SelectLangDlgTest, SetInstallTypeCanWithdrawLite)
{
    Show();
    // The first call leaves Full checked and Lite disabled; the second leaves both unchecked, a
    // state that clicks on the radio buttons do not produce.
    m_dlg.SetInstallType(true, false, false);
    EXPECT_TRUE(Full()->isChecked());
    EXPECT_FALSE(Lite()->isEnabled());
    EXPECT_EQ(m_dlg.IsLiteInstall(), 0);

    m_dlg.SetInstallType(false, false, true);
    EXPECT_FALSE(Full()->isChecked());
    EXPECT_FALSE(Lite()->isChecked());
    // Neither type chosen: OK is refused for want of space.
    QTest::mouseClick(Ok(), Qt::LeftButton);
    // The probes still report 100 GiB on an accepted drive, so the missing choice alone causes
    // this refusal.
    EXPECT_TRUE(m_dlg.isVisible());
    ASSERT_EQ(m_dlg.errors.size(), 1u);
    EXPECT_EQ(m_dlg.errors[0], QString::fromUtf8(LoadResString(IDS_NOT_ENOUGH_SPACE)));
}

}  // namespace
