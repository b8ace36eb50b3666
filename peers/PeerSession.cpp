#include "PeerSession.h"

#include <vector>

#include <algorithm>
#include <random>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/extensions.hpp>
#include <libtorrent/peer_class.hpp>
#include <libtorrent/peer_connection_handle.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/posix_disk_io.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_status.hpp>

#include "HostShare.h"
#include "LocalNetwork.h"

namespace lt = libtorrent;

namespace {
constexpr int kUsualPort = 6881;
// The start of the peer id of a PC that shares (it takes pieces from the hosts when no PC has the
// whole package) and of one that only receives: the sharing PCs split the hosts' pieces between them.
constexpr std::string_view kSharerTag = "-ZS1000-";
constexpr std::string_view kReceiverTag = "-ZR1000-";

std::string NewPeerId(bool share)
{
    constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> digit(0, kDigits.size() - 1);
    std::string id(share ? kSharerTag : kReceiverTag);
    while (id.size() < static_cast<std::size_t>(lt::peer_id::size()))
        id += kDigits[digit(random)];
    return id;
}

std::string IdOf(const lt::peer_id& id)
{
    return {reinterpret_cast<const char*>(id.data()), static_cast<std::size_t>(lt::peer_id::size())};
}

bool Has(const lt::typed_bitfield<lt::piece_index_t>& pieces, std::size_t piece)
{
    return pieces.get_bit(lt::piece_index_t(static_cast<int>(piece)));
}

// How many of the connected PCs have each of `count` pieces, of the `nKnown` whose lists of
// pieces have come.
struct PiecesNearby {
    std::vector<int> holders;
    int nKnown = 0;
};

PiecesNearby NearbyPieces(const std::vector<lt::peer_info>& peers, std::size_t count)
{
    PiecesNearby nearby{std::vector<int>(count, 0), 0};
    for (const lt::peer_info& peer : peers) {
        if (peer.connection_type != lt::peer_info::standard_bittorrent ||
            static_cast<std::size_t>(peer.pieces.size()) < count)
            continue;
        ++nearby.nKnown;
        for (std::size_t p = 0; p < count; ++p)
            nearby.holders[p] += Has(peer.pieces, p);
    }
    return nearby;
}

// Whether TCP `port` can be bound on every IPv4 address now; 0 asks for a free one. Returns the
// port bound, 0 when none.
int BindablePort(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    int bound = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        bound = ntohs(address.sin_port);
    ::close(fd);
    return bound;
}

// The usual port when it is free, else any free one: libtorrent opens a socket per interface, and
// with port 0 each would get a port of its own while local discovery announces only one of them.
int ChooseListenPort()
{
    if (const int usual = BindablePort(kUsualPort))
        return usual;
    return BindablePort(0);
}

// Not sharing: every request from a peer is swallowed, whatever the choker decides.
class CNoUploads final : public lt::torrent_plugin {
    struct CRequestSink final : lt::peer_plugin {
        bool on_request(const lt::peer_request&) override { return true; }
    };

public:
    std::shared_ptr<lt::peer_plugin> new_connection(const lt::peer_connection_handle&) override
    {
        return std::make_shared<CRequestSink>();
    }
};

// The addresses a web seed's host name stands for now.
std::vector<lt::address> HostAddresses(const std::string& url)
{
    std::vector<lt::address> addresses;
    const std::size_t scheme = url.find("://");
    std::string host = url.substr(scheme == std::string::npos ? 0 : scheme + 3);
    host = host.substr(0, host.find('/'));
    if (host.starts_with("[")) {
        host = host.substr(1, host.find(']') - 1);
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
        host.resize(colon);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw =
            entry->ai_family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr)
                : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr);
        lt::error_code error;
        if (::inet_ntop(entry->ai_family, raw, text, sizeof text))
            if (const lt::address address = lt::make_address(text, error); !error)
                addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    return addresses;
}

lt::session_params LocalSessionParams(const PeerSettings& settings, int listenPort, const std::string& peerId)
{
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::peer_fingerprint, peerId);
    // Two PCs that find each other at once connect both ways and may each close the other's
    // connection as the second one: they try again in a second, not in a minute.
    pack.set_int(lt::settings_pack::min_reconnect_time, 1);
    // One request to the hosts at a time: once this PC's share is asked for, its web seed would
    // queue pieces that PCs nearby bring anyway.
    pack.set_int(lt::settings_pack::urlseed_pipeline_size, 1);
    const std::string port = std::to_string(listenPort);
    pack.set_str(lt::settings_pack::listen_interfaces, "0.0.0.0:" + port + ",[::]:" + port);
    pack.set_bool(lt::settings_pack::enable_lsd, true);
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, "");
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_bool(lt::settings_pack::enable_incoming_tcp, true);
    pack.set_bool(lt::settings_pack::enable_outgoing_tcp, true);
    // Nobody is unchoked when not sharing; the requests that come all the same are swallowed.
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
    : m_nListenPort(ChooseListenPort()),
      m_strPeerId(NewPeerId(settings.bShare)),
      m_session(LocalSessionParams(settings, m_nListenPort, m_strPeerId)),
      m_bShare(settings.bShare)
{
    // libtorrent exempts peers of the local network from the rate limits, and every peer here is
    // one: all are put in the global class alone, so the upload cap holds for them.
    lt::ip_filter classes;
    const std::uint32_t global = 1U << static_cast<std::uint32_t>(lt::session::global_peer_class_id);
    classes.add_rule(lt::make_address("0.0.0.0"), lt::make_address("255.255.255.255"), global);
    classes.add_rule(lt::make_address("::"), lt::make_address("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"),
                     global);
    m_session.set_peer_class_filter(classes);
}

// The session's own destructor ends its threads and waits for them.
CPeerSession::~CPeerSession() = default;

void CPeerSession::Share(const std::shared_ptr<const lt::torrent_info>& torrent,
                         const std::string& downloadFolder)
{
    Add(torrent, downloadFolder, true, {}, false);
}

void CPeerSession::Receive(const std::shared_ptr<const lt::torrent_info>& torrent,
                           const std::string& downloadFolder, const std::vector<bool>& wanted, bool shuffled)
{
    Add(torrent, downloadFolder, false, wanted, shuffled);
}

std::vector<bool> CPeerSession::VerifiedPieces() const
{
    std::vector<bool> verified;
    if (!m_torrent.is_valid())
        return verified;
    const lt::torrent_status status = m_torrent.status(lt::torrent_handle::query_pieces);
    verified.resize(static_cast<std::size_t>(status.pieces.size()));
    for (const lt::piece_index_t piece : status.pieces.range())
        verified[static_cast<std::size_t>(static_cast<int>(piece))] = status.pieces.get_bit(piece);
    return verified;
}

void CPeerSession::Add(const std::shared_ptr<const lt::torrent_info>& torrent,
                       const std::string& downloadFolder, bool seed, const std::vector<bool>& wanted,
                       bool shuffled)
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
    // The picker takes higher priorities first, the rarest among equals: priorities drawn at
    // random give each PC an order of its own.
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> priority(1, 7);
    for (const bool want : wanted)
        params.piece_priorities.push_back(
            !want      ? lt::dont_download
            : shuffled ? lt::download_priority_t(static_cast<std::uint8_t>(priority(random)))
                       : lt::default_priority);
    if (!m_bShare)
        params.extensions.push_back(
            [](const lt::torrent_handle&, lt::client_data_t) { return std::make_shared<CNoUploads>(); });
    // A request to the hosts asks for one piece: a longer one would run on into pieces that are
    // other PCs' share.
    lt::settings_pack requests;
    requests.set_int(lt::settings_pack::urlseed_max_request_bytes, params.ti->piece_length());
    m_session.apply_settings(std::move(requests));
    m_wanted = wanted;
    m_wanted.resize(static_cast<std::size_t>(params.ti->num_pieces()), wanted.empty());
    m_torrent = m_session.add_torrent(std::move(params));
    m_nextAnnounce = std::chrono::steady_clock::now() + m_announceGap;
}

void CPeerSession::Announce(std::chrono::steady_clock::time_point now, int peers)
{
    constexpr std::chrono::seconds kLongestGap{60};
    // Alone again: the PCs nearby may have gone and others come.
    if (peers == 0 && m_nPeersBefore > 0) {
        m_announceGap = std::chrono::seconds(1);
        m_nextAnnounce = now;
    }
    m_nPeersBefore = peers;
    if (now < m_nextAnnounce)
        return;
    m_torrent.force_lsd_announce();
    m_announceGap = std::min(m_announceGap * 2, kLongestGap);
    m_nextAnnounce = now + m_announceGap;
}

void CPeerSession::UseHosts(const HostSeeds& hosts, bool use)
{
    if (!m_torrent.is_valid())
        return;
    if (use && !m_bHostsAllowed)
        AllowHosts(hosts);
    bool seeds = false;
    if (use) {
        seeds = SplitWithSharers();
    } else if (m_bSplit) {
        // A PC with every piece is here: every missing piece may come from anyone again.
        std::vector<lt::download_priority_t> priorities = m_torrent.get_piece_priorities();
        for (std::size_t p = 0; p < priorities.size() && p < m_wanted.size(); ++p)
            if (m_wanted[p])
                priorities[p] = lt::default_priority;
        m_torrent.prioritize_pieces(priorities);
        m_bSplit = false;
    }
    if (seeds == m_bUsingHosts)
        return;
    for (const std::string& url : hosts.urls) {
        if (seeds)
            m_torrent.add_url_seed(url);
        else
            m_torrent.remove_url_seed(url);
    }
    m_bUsingHosts = seeds;
}

void CPeerSession::AllowHosts(const HostSeeds& hosts)
{
    m_bHostsAllowed = true;
    lt::ip_filter filter = LocalNetworkFilter();
    lt::ip_filter classes = m_session.get_peer_class_filter();
    const lt::peer_class_t hostClass = m_session.create_peer_class("hosts");
    lt::peer_class_info info = m_session.get_peer_class(hostClass);
    info.download_limit =
        static_cast<int>(std::min<std::int64_t>(hosts.llBytesPerSecond, std::numeric_limits<int>::max()));
    m_session.set_peer_class(hostClass, info);
    const std::uint32_t hostBit = 1U << static_cast<std::uint32_t>(hostClass);
    for (const std::string& url : hosts.urls)
        for (const lt::address& address : HostAddresses(url)) {
            filter.add_rule(address, address, 0);
            classes.add_rule(address, address, hostBit);
        }
    m_session.set_ip_filter(filter);
    m_session.set_peer_class_filter(classes);
}

bool CPeerSession::SplitWithSharers()
{
    const lt::torrent_status status = m_torrent.status(lt::torrent_handle::query_pieces);
    std::vector<SharedPiece> pieces(m_wanted.size());
    std::vector<lt::peer_info> peers;
    m_torrent.get_peer_info(peers);
    const PiecesNearby nearby = NearbyPieces(peers, pieces.size());
    for (std::size_t p = 0; p < pieces.size(); ++p)
        pieces[p] = {m_wanted[p] && !Has(status.pieces, p), nearby.holders[p] > 0};
    std::vector<std::string> sharers{m_strPeerId};
    for (const lt::peer_info& peer : peers)
        if (peer.connection_type == lt::peer_info::standard_bittorrent &&
            IdOf(peer.pid).starts_with(kSharerTag))
            sharers.push_back(IdOf(peer.pid));
    const std::vector<PieceAsk> asks = HostShare(pieces, sharers, m_strPeerId);
    const std::vector<lt::download_priority_t> before = m_torrent.get_piece_priorities();
    std::vector<lt::download_priority_t> priorities = before;
    bool ownLeft = false;
    for (std::size_t p = 0; p < pieces.size() && p < priorities.size(); ++p) {
        if (!pieces[p].bWanted)
            continue;
        ownLeft = ownLeft || asks[p] == PieceAsk::Own;
        // The others' pieces stay asked for, last: a torrent with nothing left to ask for counts
        // as finished and closes its connections to the PCs that are finished too.
        priorities[p] = asks[p] == PieceAsk::Own      ? lt::top_priority
                        : asks[p] == PieceAsk::Nearby ? lt::default_priority
                                                      : lt::low_priority;
    }
    if (priorities != before)
        m_torrent.prioritize_pieces(priorities);
    m_bSplit = true;
    return ownLeft;
}

bool CPeerSession::OnlyHolderNearby() const
{
    if (!m_torrent.is_valid())
        return false;
    const lt::torrent_status status = m_torrent.status(lt::torrent_handle::query_pieces);
    const auto count = static_cast<std::size_t>(status.pieces.size());
    std::vector<lt::peer_info> peers;
    m_torrent.get_peer_info(peers);
    const PiecesNearby nearby = NearbyPieces(peers, count);
    for (std::size_t p = 0; p < count; ++p)
        if (nearby.nKnown > 0 && nearby.holders[p] == 0 && Has(status.pieces, p))
            return true;
    return false;
}

bool CPeerSession::SeedConnected() const
{
    std::vector<lt::peer_info> peers;
    if (m_torrent.is_valid())
        m_torrent.get_peer_info(peers);
    return std::any_of(peers.begin(), peers.end(), [](const lt::peer_info& peer) {
        return (peer.flags & lt::peer_info::seed) &&
               peer.connection_type == lt::peer_info::standard_bittorrent;
    });
}

std::int64_t CPeerSession::HostBytes()
{
    std::vector<lt::peer_info> peers;
    if (m_torrent.is_valid())
        m_torrent.get_peer_info(peers);
    // A connection's count starts again with each new connection to the host: what an ended one
    // brought is kept aside.
    std::set<std::string> seen;
    for (const lt::peer_info& peer : peers) {
        if (peer.connection_type == lt::peer_info::standard_bittorrent)
            continue;
        const std::string key = peer.ip.address().to_string() + ":" + std::to_string(peer.ip.port());
        seen.insert(key);
        HostCount& count = m_hostBytes[key];
        if (peer.total_download < count.llLast)
            count.llEnded += count.llLast;
        count.llLast = peer.total_download;
    }
    std::int64_t total = 0;
    for (auto& [key, count] : m_hostBytes) {
        if (!seen.contains(key)) {
            count.llEnded += count.llLast;
            count.llLast = 0;
        }
        total += count.llEnded + count.llLast;
    }
    return total;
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
    const lt::torrent_status status = m_torrent.status(lt::torrent_handle::query_pieces);
    figures.llSent = status.total_payload_upload;
    figures.llReceived = status.total_payload_download;
    figures.llVerified = status.total_wanted_done;
    figures.nPeers = status.num_peers;
    figures.bComplete = status.is_seeding;
    // Pieces left out while another PC brings them from the hosts are still asked for.
    figures.bFinished = status.is_finished;
    for (std::size_t p = 0; figures.bFinished && p < m_wanted.size(); ++p)
        figures.bFinished = !m_wanted[p] || Has(status.pieces, p);
    figures.bChecking = status.state == lt::torrent_status::checking_files ||
                        status.state == lt::torrent_status::checking_resume_data;
    Announce(std::chrono::steady_clock::now(), figures.nPeers);
    return figures;
}
