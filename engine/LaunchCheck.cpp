#include "LaunchCheck.h"

#include <fcntl.h>

#include <chrono>

CLaunchCheck::CLaunchCheck(std::string downloadFolder, int versionFolderFd,
                           std::vector<CLaunchFolder::File> files)
    : m_strDownloadFolder(std::move(downloadFolder)),
      m_version(::fcntl(versionFolderFd, F_DUPFD_CLOEXEC, 0)),
      m_files(std::move(files)),
      m_handedIn(m_files.size(), false)
{
    // Two checks at once: after the last byte the parts that ended together are hashed side by
    // side; more would only compete with the transfers still running.
    constexpr int kThreads = 2;
    m_nWorking = kThreads;
    for (int i = 0; i < kThreads; ++i)
        m_threads.emplace_back(&CLaunchCheck::Work, this);
}

CLaunchCheck::~CLaunchCheck()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    if (m_result != CLaunchFolder::Result::Ok || !m_bFinishing)
        m_folder.Remove();
}

void CLaunchCheck::FileDone(const std::string& name)
{
    {
        const std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_files.size(); ++i)
            if (m_files[i].name == name)
                HandIn(i);
    }
    m_changed.notify_all();
}

void CLaunchCheck::HandIn(std::size_t index)
{
    if (!m_handedIn[index]) {
        m_handedIn[index] = true;
        m_queue.push_back(index);
    }
}

CLaunchFolder::Result CLaunchCheck::Finish(const CLaunchFolder::GoOn& goOn)
{
    std::unique_lock lock(m_mutex);
    for (std::size_t i = 0; i < m_files.size(); ++i)
        HandIn(i);
    m_bFinishing = true;
    m_changed.notify_all();
    while (m_nWorking > 0) {
        const std::string checking = m_strChecking;
        lock.unlock();
        const bool go = !goOn || goOn(checking);
        lock.lock();
        if (!go) {
            m_bStop = true;
            m_changed.notify_all();
        }
        m_changed.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_nWorking == 0; });
    }
    if (m_result == CLaunchFolder::Result::Ok)
        m_result = m_folder.Publish();
    return m_result;
}

std::size_t CLaunchCheck::CheckedFiles() const
{
    const std::lock_guard lock(m_mutex);
    return m_nChecked;
}

void CLaunchCheck::Work()
{
    std::unique_lock lock(m_mutex);
    // A stop, or another file's failure, ends a check within a block.
    const auto goOn = [this](const std::string&) {
        const std::lock_guard guard(m_mutex);
        return !m_bStop && m_result == CLaunchFolder::Result::Ok;
    };
    for (;;) {
        m_changed.wait(lock, [&] {
            return m_bStop || m_result != CLaunchFolder::Result::Ok || !m_queue.empty() ||
                   (m_bFinishing && m_nBusy == 0);
        });
        if (m_bStop && m_result == CLaunchFolder::Result::Ok)
            m_result = CLaunchFolder::Result::Stopped;
        if (m_result != CLaunchFolder::Result::Ok)
            break;
        if (m_queue.empty()) {
            // Every file is handed in and no check is running. Right before the hand-over, as if
            // every file were checked only now: one changed or replaced since its check is
            // checked again, under its name.
            for (std::size_t i = 0; i < m_files.size() && !m_bRevisited; ++i)
                if (!m_folder.StillAsChecked(m_version.fd, m_files[i].name))
                    m_queue.push_back(i);
            m_bRevisited = true;
            if (m_queue.empty())
                break;
            m_changed.notify_all();
            continue;
        }
        const CLaunchFolder::File& file = m_files[m_queue.front()];
        m_queue.pop_front();
        // Made before the first check: where files are copied, the check writes into it.
        if (m_folder.Folder().empty() &&
            (m_result = m_folder.Open(m_strDownloadFolder)) != CLaunchFolder::Result::Ok) {
            m_changed.notify_all();
            continue;
        }
        // A descriptor of its own: another check's failure closes the folder's.
        const platform::CFileDescriptor copyInto(
            m_folder.CopyFolderFd() < 0 ? -1 : ::fcntl(m_folder.CopyFolderFd(), F_DUPFD_CLOEXEC, 0));
        m_strChecking = file.name;
        ++m_nBusy;
        lock.unlock();
        const CLaunchFolder::Checked checked = CLaunchFolder::Check(m_version.fd, file, goOn, copyInto.fd);
        lock.lock();
        --m_nBusy;
        if (m_result != CLaunchFolder::Result::Ok)
            continue;  // another check failed meanwhile
        CLaunchFolder::Result result = checked.result;
        if (result != CLaunchFolder::Result::Ok)
            m_folder.Refuse(result, file.name, checked.error, checked.nError);
        else
            result = m_folder.Adopt(file, checked);
        m_result = result;
        m_nChecked += result == CLaunchFolder::Result::Ok;
        m_changed.notify_all();
    }
    --m_nWorking;
    m_changed.notify_all();
}
