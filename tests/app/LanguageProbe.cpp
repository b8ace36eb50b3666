// Starts the program's application object in the caller's environment, as the program does,
// and prints what its user reads first, one `key=value` line each (newlines as \n): the
// options dialog, the continue-download box, the boxes' titles, Qt's own button texts and the
// pause button's names. With a folder argument it also saves pictures of the dialog, the box and
// the main window with the longest lines of a run there.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdio>
#include <memory>

#include "ProgressReport.h"
#include "SelectLangDlg.h"
#include "StatusText.h"
#include "StringTable.h"
#include "WorkerMessageBox.h"
#include "ZQ3InstallDownloaderApp.h"

namespace {

void Print(const char* key, const QString& value)
{
    QString line = value;
    line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::printf("%s=%s\n", key, line.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CZQ3InstallDownloaderApp app(argv[0], {"127.0.0.1:9", ""});
    Print("language", app.Language() == UiLanguage::Korean ? QStringLiteral("ko") : QStringLiteral("en"));

    CSelectLangDlg dlg;
    dlg.SetFolder("/home/user/Downloads");
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return 1;
    for (QPushButton* button : dlg.findChildren<QPushButton*>())
        if (button->isDefault())
            Print("ok", button->text());
    for (QLabel* label : dlg.findChildren<QLabel*>())
        if (label->buddy())
            Print(qobject_cast<QComboBox*>(label->buddy()) ? "label" : "limitlabel", label->text());
    Print("title", dlg.windowTitle());
    Print("languagename", dlg.findChild<QComboBox*>()->itemText(0));
    if (const QRadioButton* full = dlg.findChild<QRadioButton*>(QStringLiteral("fullInstall"))) {
        Print("full", full->text());
        Print("tip", full->toolTip());
    }
    if (const QRadioButton* lite = dlg.findChild<QRadioButton*>(QStringLiteral("liteInstall")))
        Print("lite", lite->text());
    Print("limitoff", dlg.findChild<QDoubleSpinBox*>()->specialValueText());

    const std::unique_ptr<QMessageBox> box(CWorkerMessageBox::CreateBox(
        nullptr, LoadResString(IDS_CONTINUE_DOWNLOAD), LoadResString(IDS_CONFIRM),
        MessageButtons::ContinueOrStartOver, Qt::NonModal));
    box->show();
    if (!QTest::qWaitForWindowExposed(box.get()))
        return 1;
    Print("question", box->text());
    Print("confirmtitle", box->windowTitle());
    Print("downloaderror", QString::fromUtf8(LoadResString(IDS_FILE_DOWNLOAD_ERROR)));
    Print("errortitle", CSelectLangDlg::tr("오류"));
    Print("continue", box->button(QMessageBox::Ok)->text());
    Print("startover", box->button(QMessageBox::Cancel)->text());
    Print("qtcancel", QCoreApplication::translate("QPlatformTheme", "Cancel"));
    Print("pause", QString::fromUtf8(LoadResString(IDS_PAUSE)));
    Print("resume", QString::fromUtf8(LoadResString(IDS_RESUME)));
    Print("close", QString::fromUtf8(LoadResString(IDS_CLOSE)));
    Print("progress", QString::fromUtf8(LoadResString(IDS_PROGRESS_NAME)));

    if (argc > 1) {
        const QDir folder(QString::fromLocal8Bit(argv[1]));
        const QString suffix =
            app.Language() == UiLanguage::Korean ? QStringLiteral("ko") : QStringLiteral("en");
        dlg.grab().save(folder.filePath(QStringLiteral("dialog-%1.png").arg(suffix)));
        box->grab().save(folder.filePath(QStringLiteral("box-%1.png").arg(suffix)));
        // The main window with the longest lines a run shows and the speed limit below the bar.
        CZQ3InstallDownloaderDlg window(PackageSource{"127.0.0.1:9", ""});
        CZQ3InstallDownloaderDlg::Hooks hooks;
        hooks.runSetupDialog = [](const std::string&) {
            CZQ3InstallDownloaderDlg::SetupChoice idle;
            idle.nResult = 0;
            idle.llRateLimit = 4 << 20;
            return idle;
        };
        hooks.postQuit = [] {};
        hooks.rememberRateLimit = [](std::int64_t) {};
        hooks.notify = [](const QString&, const QString&) {};
        window.SetHooks(std::move(hooks));
        if (window.CreateCentered()) {
            window.show();
            char info[128];
            std::snprintf(info, sizeof info, LoadResString(IDS_PACKAGE_LINE),
                          LoadResString(IDS_LANGUAGE_KOREAN), 77);
            window.SetStatusLine(StatusLine::Info, info);
            window.SetStatusLine(StatusLine::File, FormatFileLine(98, 99, 16));
            // The lines arrive through the event loop, as from the worker: a bounded wait for each.
            const auto show = [&window](const std::string& speed) {
                window.SetStatusLine(StatusLine::Speed, speed);
                for (int i = 0; i < 1000 && window.StatusText(StatusLine::Speed) != speed; ++i)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            };
            show(FormatSpeedLine(3.2f) + FormatRateLimit(4 << 20) + ", " + FormatTimeLeft(4000));
            window.grab().save(folder.filePath(QStringLiteral("window-%1.png").arg(suffix)));
            show(FormatWaitLine(60, 5, 6, "Couldn't connect to server"));
            window.grab().save(folder.filePath(QStringLiteral("window-wait-%1.png").arg(suffix)));
        }
    }
    return 0;
}
