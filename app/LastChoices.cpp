/*
 * Reads and writes the record of the last run's options as "key=value" lines. Read takes each line
 * on its own, so an unknown or malformed one does not stop the rest, and Write emits just the
 * fields that are set. Both use the same keys and number codes, so a change on one side needs the
 * other too.
 */
#include "LastChoices.h"

#include <charconv>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "SigningTimeStore.h"

namespace {

constexpr qint64 kMostBytes = 64 * 1024;  // a few short lines; anything larger is not the record

// Accepts text only when the whole of it is a number of zero or more that fits T: "12" passes,
// while "", "12x", "-1" and an overflowing figure give nullopt.
template <typename T>
std::optional<T> Number(const std::string& text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

}  // namespace

std::string LastChoices::DefaultPath()
{
    const std::string signingTimes = CSigningTimeStore::DefaultPath();
    if (signingTimes.empty())
        return "";
    return QFileInfo(QString::fromStdString(signingTimes))
        .dir()
        .filePath(QStringLiteral("last-choices"))
        .toStdString();
}

LastChoices LastChoices::Read(const std::string& path)
{
    LastChoices choices;
    QFile file(QString::fromStdString(path));
    if (path.empty() || !file.open(QIODevice::ReadOnly) || file.size() > kMostBytes)
        return choices;
    const QList<QByteArray> lines = file.read(kMostBytes).split('\n');
    for (const QByteArray& line : lines) {
        // The first "=" splits the line, so a value may hold more of them: "folder=/a=b" gives
        // "/a=b". The empty piece after the last line break has none and is skipped.
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const std::string key = line.left(equals).toStdString();
        const std::string value = line.mid(equals + 1).toStdString();
        if (key == "language") {
            if (const std::optional<int> index = Number<int>(value))
                choices.language = PackageLanguageAt(*index);
        } else if (key == "install-type") {
            if (const std::optional<int> type = Number<int>(value); type && *type <= 1)
                choices.installType = *type == 1 ? InstallType::Lite : InstallType::Full;
        } else if (key == "folder" && !value.empty() && value.front() == '/') {
            choices.strFolder = value;
        } else if (key == "rate-limit") {
            // Assigned directly, so an unreadable value unsets a limit from an earlier line; 0 is
            // kept as a set value.
            choices.llRateLimit = Number<std::int64_t>(value);
        } else if (key == "share-with-network") {
            if (const std::optional<int> share = Number<int>(value); share && *share <= 1)
                choices.bShareWithNetwork = *share == 1;
        }
    }
    return choices;
}

bool LastChoices::Write(const std::string& path) const
{
    if (path.empty())
        return false;
    const QFileInfo info(QString::fromStdString(path));
    // The state folder is the user's alone, as the signing times' is.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QFile::setPermissions(info.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    std::string text;
    // An unset field writes no line and so drops out of the replaced record; to change one value,
    // Read the record first and write it back whole.
    if (language)
        text += "language=" + std::to_string(IndexOf(*language)) + "\n";
    if (installType)
        text += std::string("install-type=") + (*installType == InstallType::Lite ? "1" : "0") + "\n";
    // A folder whose name holds a line break cannot be one line; it is not proposed again.
    if (strFolder && strFolder->find('\n') == std::string::npos)
        text += "folder=" + *strFolder + "\n";
    if (llRateLimit)
        text += "rate-limit=" + std::to_string(*llRateLimit) + "\n";
    if (bShareWithNetwork)
        text += std::string("share-with-network=") + (*bShareWithNetwork ? "1" : "0") + "\n";
    QSaveFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result is not checked here because QSaveFile remembers a write error and commit then
    // returns false, leaving the old record in place.
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}
