// What a screen reader and a keyboard user get from the options dialog, through Qt's
// accessibility interfaces and real key presses.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "SelectLangDlg.h"

namespace {

// Shows one dialog per test and makes it the active window, since focus and key presses depend on
// that. Tests reach controls through the accessibility tree with Child() or by Qt object name with
// Radio().
class SelectLangDlgAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder check never runs here; probes keep it off the real disk anyway.
        m_dlg.SetDiskProbes(DiskProbes{[](const std::string&) { return 3u; },
                                       [](const std::string&, std::uint64_t& bytes) {
                                           // A drive with no room and a query that works, so the
                                           // probes give fixed answers whatever the machine's disk
                                           // holds.
                                           bytes = 0;
                                           return true;
                                       }});
        m_dlg.SetFolder("/home/user/Desktop");
        m_dlg.show();
        // Activation may arrive later through the event loop, hence the wait. A fatal failure in
        // SetUp() keeps the test body from running without focus.
        QApplication::setActiveWindow(&m_dlg);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
    }

    // Gives nullptr when no radio button carries this object name.
    QRadioButton* Radio(const char* name) const
    {
        return m_dlg.findChild<QRadioButton*>(QLatin1String(name));
    }

    // The accessible object with `role` and `name` among the dialog's children.
    QAccessibleInterface* Child(QAccessible::Role role, const QString& name)
    {
        // The loop condition also tests this pointer, so a dialog without an accessible interface
        // ends in nullptr instead of a crash. Only direct children are searched, and the first
        // match wins.
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&m_dlg);
        for (int i = 0; dialog && i < dialog->childCount(); ++i) {
            QAccessibleInterface* child = dialog->child(i);
            if (child && child->role() == role && child->text(QAccessible::Name) == name)
                return child;
        }
        return nullptr;
    }

    CSelectLangDlg m_dlg;
};

TEST_F(SelectLangDlgAccessibilityTest, EveryControlHasARoleAndAName)
{
    struct Case {
        QAccessible::Role role;
        const char* name;
    };
    const Case cases[] = {
        {QAccessible::Graphic, "ZQ3 엠블럼"},
        {QAccessible::ComboBox, "한국어"},  // named by its entry on Linux, labelled below
        {QAccessible::EditableText, "다운로드 경로"},
        {QAccessible::PushButton, "다운로드 경로 찾아보기"},
        {QAccessible::RadioButton, "전체 설치"},
        {QAccessible::RadioButton, "라이트 설치"},
        {QAccessible::CheckBox, "이 네트워크의 PC와 다운로드 공유"},
        {QAccessible::SpinBox, "속도 제한"},
        {QAccessible::PushButton, "확인"},
        {QAccessible::PushButton, "취소"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not fatal, so one missing control does not hide the result for the rest of the table.
        EXPECT_NE(Child(c.role, QString::fromUtf8(c.name)), nullptr);
    }
    QAccessibleInterface* combo = Child(QAccessible::ComboBox, QString::fromUtf8("한국어"));
    ASSERT_NE(combo, nullptr);
    // The combo box is named by its current entry, so its purpose reaches the reader only through
    // this relation. The size is asserted before the first pair is read.
    const auto labels = combo->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->text(QAccessible::Name),
              QString::fromUtf8("설치하려는 언어를 선택 하십시오."));

    QAccessibleInterface* folder = Child(QAccessible::EditableText, QString::fromUtf8("다운로드 경로"));
    ASSERT_NE(folder, nullptr);
    // The name of the field comes from its caption, so the path itself has to be exposed as the
    // value.
    EXPECT_EQ(folder->text(QAccessible::Value), "/home/user/Desktop");

    // Nothing the reader meets is left unnamed.
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&m_dlg);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(QAccessible::Name), QString::fromUtf8("설치 언어 선택"));
    for (int i = 0; i < dialog->childCount(); ++i) {
        // The index identifies the child, because a failing one has no name to print.
        SCOPED_TRACE(i);
        EXPECT_FALSE(dialog->child(i)->text(QAccessible::Name).isEmpty())
            << "role " << dialog->child(i)->role();
    }
}

TEST_F(SelectLangDlgAccessibilityTest, TabReachesTheCheckedInstallTypeAndArrowsChooseTheOther)
{
    QRadioButton* full = Radio("fullInstall");
    QRadioButton* lite = Radio("liteInstall");
    auto* combo = m_dlg.findChild<QComboBox*>();
    // The spin box contains a line edit of its own, which a recursive search could return instead
    // of the folder field.
    auto* folder = m_dlg.findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    auto* limit = m_dlg.findChild<QDoubleSpinBox*>();
    QPushButton* browse = nullptr;
    for (QPushButton* button : m_dlg.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("...."))
            browse = button;
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(limit, nullptr);
    ASSERT_NE(browse, nullptr);
    auto* share = m_dlg.findChild<QCheckBox*>(QStringLiteral("shareWithNetwork"));
    ASSERT_NE(share, nullptr);
    // The walk below starts here, so the first Tab has to land on the folder field.
    combo->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(combo->hasFocus());

    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        QWidget* focused;
        int lite;    // 1: Lite afterwards
        bool share;  // ShareWithNetwork afterwards
    };
    // One continuous walk: each row starts from the focus and choices the row before it left, so
    // rows cannot be reordered or removed alone. For example, Up moves from Lite to Full and gives
    // lite 0; the next Tab then has to skip the unchecked Lite button and land on the sharing box.
    const Step steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, folder, 1, false},  // top to bottom: the folder first
        {Qt::Key_Tab, Qt::NoModifier, browse, 1, false},
        {Qt::Key_Tab, Qt::NoModifier, lite, 1, false},  // the dialog opens with Lite checked
        {Qt::Key_Up, Qt::NoModifier, full, 0, false},
        {Qt::Key_Down, Qt::NoModifier, lite, 1, false},
        {Qt::Key_Up, Qt::NoModifier, full, 0, false},
        {Qt::Key_Tab, Qt::NoModifier, share, 0, false},  // on to the sharing box, past Lite
        {Qt::Key_Space, Qt::NoModifier, share, 0, true},
        {Qt::Key_Tab, Qt::NoModifier, limit, 0, true},
        {Qt::Key_Backtab, Qt::ShiftModifier, share, 0, true},
        {Qt::Key_Space, Qt::NoModifier, share, 0, false},
        {Qt::Key_Backtab, Qt::ShiftModifier, full, 0, false},  // back to the checked one
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        // The key goes to whatever has the focus now, as from a real keyboard, so a wrong stop
        // also affects the steps after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(step.key), step.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), step.focused);
        EXPECT_EQ(m_dlg.GetInstallType(), step.lite == 1 ? InstallType::Lite : InstallType::Full);
        EXPECT_EQ(m_dlg.ShareWithNetwork(), step.share);
        // The buttons are compared apart from GetInstallType(), so the stored choice and what is
        // shown cannot drift apart unnoticed.
        EXPECT_EQ(full->isChecked(), step.lite == 0);
        EXPECT_EQ(lite->isChecked(), step.lite == 1);
    }
}

}  // namespace
