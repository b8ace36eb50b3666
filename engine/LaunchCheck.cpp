#include "LaunchCheck.h"

#include <fcntl.h>

#include <chrono>

CLaunchCheck::CLaunchCheck(std::string downloadFolder, int versionFolderFd,
                           std::vector<CLaunchFolder::File> files)
    : m_strDownloadFolder(std::move(downloadFolder)),
      m_version(::fcntl(versionFolderFd, F_DUPFD_CLOEXEC, 0)),
      m_files(std::move(files)),
      m_handedIn(m_files.size(), false),
      m_thread(&CLaunchCheck::Work, this)
{}

CLaunchCheck::~CLaunchCheck()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_changed.notify_all();
    m_thread.join();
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
    while (!m_bEnded) {
        const std::string checking = m_strChecking;
        lock.unlock();
        const bool go = !goOn || goOn(checking);
        lock.lock();
        if (!go) {
            m_bStop = true;
            m_changed.notify_all();
        }
        m_changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (m_result == CLaunchFolder::Result::Ok)
        m_result = m_folder.Publish();  // the thread has ended: the folder is this thread's now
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
    bool opened = false, revisited = false;
    for (;;) {
        m_changed.wait(lock, [&] { return m_bStop || !m_queue.empty() || m_bFinishing; });
        if (m_bStop && m_result == CLaunchFolder::Result::Ok)
            m_result = CLaunchFolder::Result::Stopped;
        if (m_result != CLaunchFolder::Result::Ok)
            break;
        if (m_queue.empty() && !revisited) {
            // Right before the hand-over, as if every file were checked only now: one changed
            // or replaced since its check is checked again, under its name.
            revisited = true;
            for (std::size_t i = 0; i < m_files.size(); ++i)
                if (opened && !m_folder.StillAsChecked(m_version.fd, m_files[i].name))
                    m_queue.push_back(i);
        }
        if (m_queue.empty())
            break;  // every file handed in and checked
        const CLaunchFolder::File& file = m_files[m_queue.front()];
        m_queue.pop_front();
        m_strChecking = file.name;
        lock.unlock();
        CLaunchFolder::Result result = CLaunchFolder::Result::Ok;
        if (!opened) {
            result = m_folder.Open(m_strDownloadFolder);
            opened = true;
        }
        if (result == CLaunchFolder::Result::Ok)
            result = m_folder.Link(m_version.fd, file, [this](const std::string&) {
                const std::lock_guard guard(m_mutex);
                return !m_bStop;
            });
        lock.lock();
        m_result = result;
        m_nChecked += result == CLaunchFolder::Result::Ok;
    }
    m_bEnded = true;
    m_changed.notify_all();
}
