#pragma once
// Lets the user pick one local folder; built by the caller, run with DoModal
// and read with GetFolderPath.
#include <QFileDialog>
#include <QList>
#include <QString>
#include <QUrl>
#include <string>

class CFolderDialog : public QFileDialog {
    Q_OBJECT
public:
    enum Result { IDOK = 1, IDCANCEL = 2, NO_LOCAL_PATH = -1 };

    // `initialFolder` (UTF-8, may be empty) is where the picker opens.
    CFolderDialog(const QString& title, const std::string& initialFolder, QWidget* parent = nullptr);

    // 1 when a folder was picked (its path is then in GetFolderPath), 2 when
    // the user cancelled or closed the picker, -1 when the pick has no local path.
    int DoModal();
    // UTF-8 path of the picked folder; "" until DoModal returned 1.
    std::string GetFolderPath() const { return m_strFolderPath.toStdString(); }
    void SetInitialFolder(const std::string& folder);
    const QString& InitialFolder() const { return m_strInitialFolder; }

    // The DoModal result for a finished picker that was `accepted` with
    // `picked`; sets `localPath` only for 1.
    static int ResultForSelection(bool accepted, const QList<QUrl>& picked, QString& localPath);

private:
    QString m_strInitialFolder;
    QString m_strFolderPath;
};
