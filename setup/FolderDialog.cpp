/*
 * Lets the user pick one local folder and reports the outcome as a result code. DoModal runs the
 * dialog and leaves the judgement to ResultForSelection, which needs no open dialog.
 */
#include "FolderDialog.h"

#include <QDir>

CFolderDialog::CFolderDialog(const QString& title, const std::string& initialFolder, QWidget* parent)
    : QFileDialog(parent, title)
{
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Only folders the download can write to directly, not remote locations.
    setSupportedSchemes({QStringLiteral("file")});
    if (!initialFolder.empty())
        SetInitialFolder(initialFolder);
}

int CFolderDialog::DoModal()
{
    const bool accepted = exec() == QDialog::Accepted;
    QString path;
    const int result = ResultForSelection(accepted, accepted ? selectedUrls() : QList<QUrl>(), path);
    // The stored path changes only on success; after a cancel or an unusable choice it keeps its
    // former value.
    if (result == IDOK)
        m_strFolderPath = path;
    return result;
}

void CFolderDialog::SetInitialFolder(const std::string& folder)
{
    m_strInitialFolder = QString::fromStdString(folder);
    if (!m_strInitialFolder.isEmpty())
        setDirectory(m_strInitialFolder);
}

int CFolderDialog::ResultForSelection(bool accepted, const QList<QUrl>& picked, QString& localPath)
{
    if (!accepted)
        return IDCANCEL;
    if (picked.size() != 1 || !picked.first().isLocalFile())
        return NO_LOCAL_PATH;
    const QString path = picked.first().toLocalFile();
    if (path.isEmpty())
        return NO_LOCAL_PATH;
    // Written only when IDOK follows. Cleaning turns "/data//a/../b" into "/data/b".
    localPath = QDir::cleanPath(path);
    return IDOK;
}
