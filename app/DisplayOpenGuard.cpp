/*
 * Collects Qt's messages from the guard's construction to its destruction, then prints them, or
 * ends the process if a fatal one arrives. The state is static because a Qt message handler is a
 * plain function without an object.
 */
#include "DisplayOpenGuard.h"

#include <cstdio>
#include <cstdlib>

#include <QStringList>
#include <QtGlobal>

#include "ExitCode.h"

namespace {

QStringList s_heldMessages;
bool s_bVerbose = false;
QtMessageHandler s_previousHandler = nullptr;

void PrintHeldMessages()
{
    for (const QString& message : s_heldMessages)
        std::fprintf(stderr, "%s\n", qPrintable(message));
    s_heldMessages.clear();
}

void HoldBack(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    s_heldMessages.append(qFormatLogMessage(type, context, message));
    // Returning from a fatal message would let Qt abort, so that case must end below.
    if (type != QtFatalMsg)
        return;
    // Only the platform's start can fail this early, and Qt would abort right after.
    if (s_bVerbose)
        PrintHeldMessages();
    const QByteArray display = qgetenv("DISPLAY");
    std::fprintf(stderr, "ZQ3InstallDownloader: no display could be opened (%s)\n",
                 display.isEmpty() ? "DISPLAY is not set" : ("DISPLAY=" + display).constData());
    std::fflush(stderr);
    // Ends at once without running destructors or exit handlers, hence the flush before it.
    std::_Exit(kExitFailed);
}

}  // namespace

CDisplayOpenGuard::CDisplayOpenGuard(bool verbose)
{
    s_bVerbose = verbose;
    s_previousHandler = qInstallMessageHandler(HoldBack);
}

CDisplayOpenGuard::~CDisplayOpenGuard()
{
    // The previous handler is back before the held messages are written.
    qInstallMessageHandler(s_previousHandler);
    PrintHeldMessages();
}
