/*
 * Checks how message boxes are built and how their outcome is read. Boxes from CreateMessageBox
 * are shown without a blocking loop, ended through Act in one of several ways, and then queried
 * with ClickedButton, which should name a button only if it was really clicked. A second test
 * looks at a box's texts, buttons, owner and modality without showing it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "MessageBox.h"

namespace {

enum class Action { ClickOk, ClickCancel, EscapeOnButton, EscapeOnBox, Close };

// Ends a shown box as the user would.
void Act(QMessageBox& box, Action action)
{
    switch (action) {
    case Action::ClickOk:
        box.button(QMessageBox::Ok)->click();
        break;
    case Action::ClickCancel:
        // The box has this button only when it was created with Cancel, otherwise the lookup gives
        // null. The table therefore pairs ClickCancel with withCancel set.
        box.button(QMessageBox::Cancel)->click();
        break;
    // The focused button passes Escape on to the box.
    case Action::EscapeOnButton:
        QTest::keyClick(box.button(QMessageBox::Ok), Qt::Key_Escape);
        break;
    case Action::EscapeOnBox:
        QTest::keyClick(&box, Qt::Key_Escape);
        break;
    case Action::Close:
        box.close();
        break;
    }
}

TEST(MessageBoxTest, OnlyAClickedButtonCountsAsAnAnswer)
{
    struct Case {
        bool withCancel;
        Action action;
        QMessageBox::StandardButton expected;
    };
    // Qt treats a Cancel button, or the only button of a box, as the one Escape stands for. These
    // rows demand NoButton all the same, so dismissing a box stays distinct from pressing Cancel
    // or OK.
    const Case cases[] = {
        {true, Action::ClickOk, QMessageBox::Ok},
        {true, Action::ClickCancel, QMessageBox::Cancel},
        {true, Action::EscapeOnButton, QMessageBox::NoButton},
        {true, Action::EscapeOnBox, QMessageBox::NoButton},
        {true, Action::Close, QMessageBox::NoButton},
        {false, Action::ClickOk, QMessageBox::Ok},
        {false, Action::EscapeOnButton, QMessageBox::NoButton},
        {false, Action::Close, QMessageBox::NoButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cancel " << c.withCancel << ", action " << int(c.action));
        std::unique_ptr<QMessageBox> box(
            CreateMessageBox(nullptr, "Confirm", "text",
                             c.withCancel ? QMessageBox::Cancel : QMessageBox::NoButton, Qt::NonModal));
        bool finished = false;
        // Connected before the action, because the signal is emitted while the box is being closed
        // and would otherwise be missed.
        QObject::connect(box.get(), &QMessageBox::finished, [&] { finished = true; });
        box->show();
        EXPECT_EQ(ClickedButton(*box), QMessageBox::NoButton);  // still open
        Act(*box, c.action);
        EXPECT_TRUE(finished);
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(ClickedButton(*box), c.expected);
    }
}

TEST(MessageBoxTest, BoxShowsItsTextsWithoutIconAndKeepsOwnerAndModality)
{
    // Declared ahead of the boxes so that it outlives them. Each box is deleted at the end of its
    // round and leaves its parent's child list by itself.
    QDialog owner;
    struct Case {
        QWidget* owner;
        QMessageBox::StandardButtons buttons;
        Qt::WindowModality modality;
        QMessageBox::StandardButtons shown;
    };
    // OK is present whatever is asked for: NoButton and Ok both show OK alone, and Cancel shows OK
    // and Cancel.
    const Case cases[] = {
        {nullptr, QMessageBox::NoButton, Qt::ApplicationModal, QMessageBox::Ok},
        {&owner, QMessageBox::Ok, Qt::WindowModal, QMessageBox::Ok},
        {&owner, QMessageBox::Cancel, Qt::NonModal, QMessageBox::Ok | QMessageBox::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.modality));
        std::unique_ptr<QMessageBox> box(
            CreateMessageBox(c.owner, "Error", QString::fromUtf8("선택된 경로에 여유 공간이 부족 합니다."),
                             c.buttons, c.modality));
        EXPECT_EQ(box->windowTitle(), "Error");
        EXPECT_EQ(box->text(), QString::fromUtf8("선택된 경로에 여유 공간이 부족 합니다."));
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->standardButtons(), c.shown);
        // OK stays the default even beside Cancel, so Return confirms.
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
        EXPECT_EQ(box->parentWidget(), c.owner);
        EXPECT_EQ(box->windowModality(), c.modality);
    }
}

}  // namespace
