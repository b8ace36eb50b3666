#include "RateBudget.h"

#include <sys/socket.h>

#include <algorithm>

namespace {
// A quarter of a second of the cap: with the kernel's doubling, about that much window, which
// still fills the cap over a line of a quarter-second round trip. A fixed size also stops the
// kernel from growing the buffer while the budget holds the reads back. Not beyond what the
// kernel grants by default (net.core.rmem_max), where a fixed buffer would slow a fast line.
constexpr std::int64_t kLargestReceiveBuffer = 208 * 1024;
constexpr std::int64_t kSmallestReceiveBuffer = 4096;

int ReceiveBufferFor(std::int64_t bytesPerSecond)
{
    return static_cast<int>(std::max(bytesPerSecond / 4, kSmallestReceiveBuffer));
}
}  // namespace

CRateBudget::CRateBudget(std::int64_t bytesPerSecond)
    : m_llBytesPerSecond(bytesPerSecond),
      m_start(Clock::now()),
      m_llAllowed(bytesPerSecond / 4)  // a quarter of a second's worth at once
{}

bool CRateBudget::Take(std::size_t bytes)
{
    if (!IsCapped())
        return true;
    if (m_llTaken >= m_llAllowed)
        return false;
    // One callback's worth may go beyond the budget; the next waits for it.
    m_llTaken += static_cast<std::int64_t>(bytes);
    return true;
}

bool CRateBudget::Refill(Clock::time_point now)
{
    if (!IsCapped())
        return true;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    m_llAllowed =
        m_llBytesPerSecond / 4 + static_cast<std::int64_t>(seconds * static_cast<double>(m_llBytesPerSecond));
    return m_llTaken < m_llAllowed;
}

void CRateBudget::CapConnection(CURL* handle) const
{
    if (!IsCapped())
        return;
    curl_easy_setopt(handle, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(m_llBytesPerSecond));
    if (m_llBytesPerSecond / 4 >= kLargestReceiveBuffer)
        return;
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &CRateBudget::OnSocket);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, const_cast<CRateBudget*>(this));
}

int CRateBudget::OnSocket(void* budget, curl_socket_t socket, curlsocktype purpose)
{
    // Before the connection is made, so that the window offered from the start is the small one.
    if (purpose == CURLSOCKTYPE_IPCXN) {
        const int size = ReceiveBufferFor(static_cast<const CRateBudget*>(budget)->m_llBytesPerSecond);
        ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    return CURL_SOCKOPT_OK;
}
