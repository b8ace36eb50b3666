#include "PeerSession.h"

#include <vector>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_status.hpp>

#include "LocalNetwork.h"

namespace lt = libtorrent;

namespace {
lt::session_params LocalSessionParams(const PeerSettings& settings)
{
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, settings.strListen);
    pack.set_bool(lt::settings_pack::enable_lsd, true);
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, "");
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_bool(lt::settings_pack::enable_incoming_tcp, true);
    pack.set_bool(lt::settings_pack::enable_outgoing_tcp, true);
    // Nobody is unchoked when not sharing: no piece leaves this PC.
    pack.set_int(lt::settings_pack::unchoke_slots_limit, settings.bShare ? 8 : 0);
    pack.set_int(lt::settings_pack::upload_rate_limit,
                 settings.bShare ? static_cast<int>(std::min<std::int64_t>(settings.llUploadBytesPerSecond,
                                                                           std::numeric_limits<int>::max()))
                                 : 0);
    pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::error | lt::alert_category::status |
                                                    lt::alert_category::storage | lt::alert_category::upload);
    // Every uploaded block is one alert; a room of PCs must not overflow the queue between looks.
    pack.set_int(lt::settings_pack::alert_queue_size, 100000);
    // Small buffers: the package is read and written in place, never held whole.
    pack.set_int(lt::settings_pack::max_queued_disk_bytes, 4 * 1024 * 1024);
    pack.set_int(lt::settings_pack::send_buffer_watermark, 1024);  // KiB
    // No extensions: peer exchange would bring addresses from beyond the network.
    lt::session_params params(std::move(pack), {});
    // Reads and writes with pread and pwrite: mapped files would count the whole package into the
    // program's memory.
    params.disk_io_constructor = lt::posix_disk_io_constructor;
    params.ip_filter = LocalNetworkFilter();
    return params;
}
}  // namespace

CPeerSession::CPeerSession(const PeerSettings& settings)
    : m_session(LocalSessionParams(settings))
{}

CPeerSession::~CPeerSession()
{
    // The session's destructor waits for its threads; nothing is left running.
    m_session.pause();
}

void CPeerSession::Share(const std::shared_ptr<const lt::torrent_info>& torrent, const std::string& downloadFolder)
{
    Add(torrent, downloadFolder, true);
}

void CPeerSession::Receive(const std::shared_ptr<const lt::torrent_info>& torrent, const std::string& downloadFolder)
{
    Add(torrent, downloadFolder, false);
}

void CPeerSession::Add(const std::shared_ptr<const lt::torrent_info>& torrent, const std::string& downloadFolder,
                       bool seed)
{
    // Trackers and web seeds of a torrent would reach beyond the network.
    auto local = std::make_shared<lt::torrent_info>(*torrent);
    local->clear_trackers();
    local->set_web_seeds({});
    lt::add_torrent_params params;
    params.ti = std::move(local);
    params.save_path = downloadFolder;
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    params.flags |= lt::torrent_flags::apply_ip_filter;
    if (seed)
        params.flags |= lt::torrent_flags::seed_mode;
    m_torrent = m_session.add_torrent(std::move(params));
}

PeerFigures CPeerSession::Update(std::chrono::milliseconds wait)
{
    m_session.wait_for_alert(wait);
    std::vector<lt::alert*> alerts;
    m_session.pop_alerts(&alerts);
    for (const lt::alert* alert : alerts) {
        if (const auto* uploaded = lt::alert_cast<lt::block_uploaded_alert>(alert))
            m_sentTo.insert(uploaded->endpoint.address());
        else if (lt::alert_cast<lt::hash_failed_alert>(alert))
            ++m_nHashFailures;
        else if (m_strError.empty() && (lt::alert_cast<lt::file_error_alert>(alert) ||
                                        lt::alert_cast<lt::torrent_error_alert>(alert)))
            m_strError = alert->message();
    }
    PeerFigures figures;
    figures.nPcsSentTo = static_cast<int>(m_sentTo.size());
    figures.nHashFailures = m_nHashFailures;
    figures.strError = m_strError;
    if (!m_torrent.is_valid())
        return figures;
    const lt::torrent_status status = m_torrent.status();
    figures.llSent = status.total_payload_upload;
    figures.llReceived = status.total_payload_download;
    figures.llVerified = status.total_wanted_done;
    figures.nPeers = status.num_peers;
    figures.bComplete = status.is_seeding;
    return figures;
}
