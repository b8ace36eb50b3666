// A PC of the test network, beside fetch-package --serve:
//   lan-peer receive TORRENT FOLDER SECONDS [--share] [--stay]
//       fetches the torrent's files into FOLDER from PCs nearby through the program's own peer
//       session; with --stay it goes on after it is complete, until SIGTERM or SECONDS.
//   lan-peer stranger TORRENT FOLDER ADDRESS:PORT SECONDS
//       a peer without the local-network rules (no IP filter), meant to sit at a public
//       address: it asks ADDRESS:PORT for the torrent twice and counts what it got.
//   lan-peer liar TORRENT FOLDER SECONDS
//       a peer that claims every piece and sends what FOLDER holds instead: files of the right
//       lengths and wrong bytes, made here. Counts what it sent and how often it was dropped.
// Both print "key=value" lines of their figures on stdout, the last one when they end.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_status.hpp>

#include "PeerSession.h"

namespace lt = libtorrent;

namespace {
volatile std::sig_atomic_t g_nStop = 0;

std::shared_ptr<const lt::torrent_info> LoadTorrent(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return std::make_shared<lt::torrent_info>(lt::span<const char>(bytes.data(), std::ssize(bytes)),
                                              lt::from_span);
}

int Receive(const std::string& torrent, const std::string& folder, int seconds, bool share, bool stay)
{
    PeerSettings settings;
    settings.bShare = share;
    CPeerSession session(settings);
    session.Receive(LoadTorrent(torrent), folder);
    PeerFigures figures;
    for (int tick = 0; tick < seconds * 10 && !g_nStop; ++tick) {
        figures = session.Update(std::chrono::milliseconds(100));
        if (figures.bComplete && !stay)
            break;
        if (tick % 10 == 0)
            std::printf("received=%lld sent=%lld peers=%d complete=%d\n",
                        static_cast<long long>(figures.llReceived), static_cast<long long>(figures.llSent),
                        figures.nPeers, figures.bComplete ? 1 : 0);
    }
    figures = session.Update(std::chrono::milliseconds(0));
    std::printf("received=%lld sent=%lld peers=%d complete=%d hashfailures=%d error=%s\n",
                static_cast<long long>(figures.llReceived), static_cast<long long>(figures.llSent),
                figures.nPeers, figures.bComplete ? 1 : 0, figures.nHashFailures, figures.strError.c_str());
    std::fflush(stdout);
    return figures.bComplete ? 0 : 1;
}

int Stranger(const std::string& torrent, const std::string& folder, const std::string& endpoint, int seconds)
{
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "0.0.0.0:0");
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);  // the PCs speak TCP only
    pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::connect | lt::alert_category::peer |
                                                    lt::alert_category::error | lt::alert_category::status);
    lt::session session(lt::session_params(std::move(pack)));
    lt::add_torrent_params params;
    params.ti = std::make_shared<lt::torrent_info>(*LoadTorrent(torrent));
    params.save_path = folder;
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    const lt::torrent_handle handle = session.add_torrent(std::move(params));
    const std::size_t colon = endpoint.rfind(':');
    const lt::tcp::endpoint target(lt::make_address(endpoint.substr(0, colon)),
                                   static_cast<unsigned short>(std::atoi(endpoint.c_str() + colon + 1)));
    constexpr int kAttempts = 2;
    int attempts = 0, refused = 0, incoming = 0;
    handle.connect_peer(target);
    ++attempts;
    for (int tick = 0; tick < seconds * 10 && !g_nStop; ++tick) {
        session.wait_for_alert(std::chrono::milliseconds(100));
        std::vector<lt::alert*> alerts;
        session.pop_alerts(&alerts);
        for (const lt::alert* alert : alerts) {
            if (lt::alert_cast<lt::incoming_connection_alert>(alert))
                ++incoming;
            const auto* ended = lt::alert_cast<lt::peer_disconnected_alert>(alert);
            if (ended && ended->endpoint.address() == target.address()) {
                ++refused;
                if (attempts < kAttempts) {
                    handle.connect_peer(target);
                    ++attempts;
                }
            }
        }
        if (refused >= kAttempts && tick >= 30)
            break;
        // Known to the PCs nearby as well, so any of them could try it.
        if (tick % 20 == 0)
            handle.force_lsd_announce();
    }
    const lt::torrent_status status = handle.status();
    std::printf("attempts=%d refused=%d incoming=%d received=%lld\n", attempts, refused, incoming,
                static_cast<long long>(status.total_payload_download));
    std::fflush(stdout);
    return 0;
}
int Liar(const std::string& torrentPath, const std::string& folder, int seconds)
{
    const std::shared_ptr<const lt::torrent_info> torrent = LoadTorrent(torrentPath);
    const lt::file_storage& files = torrent->files();
    for (const lt::file_index_t index : files.file_range()) {
        if (files.pad_file_at(index))
            continue;
        const std::string path = folder + "/" + files.file_path(index);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::string wrong(static_cast<std::size_t>(files.file_size(index)), '\x5a');
        out.write(wrong.data(), std::ssize(wrong));
    }
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "0.0.0.0:6881");
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
    pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::connect | lt::alert_category::peer |
                                                    lt::alert_category::status | lt::alert_category::upload);
    lt::session session(lt::session_params(std::move(pack)));
    lt::add_torrent_params params;
    params.ti = std::make_shared<lt::torrent_info>(*torrent);
    params.save_path = folder;
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    // Every piece claimed as had, so nothing is checked before it is sent.
    params.have_pieces.resize(torrent->num_pieces(), true);
    const lt::torrent_handle handle = session.add_torrent(std::move(params));
    int dropped = 0, uploads = 0;
    for (int tick = 0; tick < seconds * 10 && !g_nStop; ++tick) {
        session.wait_for_alert(std::chrono::milliseconds(100));
        std::vector<lt::alert*> alerts;
        session.pop_alerts(&alerts);
        for (const lt::alert* alert : alerts) {
            dropped += lt::alert_cast<lt::peer_disconnected_alert>(alert) != nullptr;
            uploads += lt::alert_cast<lt::block_uploaded_alert>(alert) != nullptr;
        }
        if (tick % 20 == 0)
            handle.force_lsd_announce();
        if (tick % 10 == 0)
            std::printf("sent=%lld dropped=%d blocks=%d seeding=%d\n",
                        static_cast<long long>(handle.status().total_payload_upload), dropped, uploads,
                        handle.status().is_seeding ? 1 : 0);
    }
    std::printf("sent=%lld dropped=%d blocks=%d\n",
                static_cast<long long>(handle.status().total_payload_upload), dropped, uploads);
    std::fflush(stdout);
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // the test reads the figures while it runs
    std::signal(SIGTERM, [](int) { g_nStop = 1; });
    std::signal(SIGINT, [](int) { g_nStop = 1; });
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() >= 4 && arguments[0] == "receive") {
        bool share = false, stay = false;
        for (std::size_t i = 4; i < arguments.size(); ++i) {
            share = share || arguments[i] == "--share";
            stay = stay || arguments[i] == "--stay";
        }
        return Receive(arguments[1], arguments[2], std::atoi(arguments[3].c_str()), share, stay);
    }
    if (arguments.size() == 4 && arguments[0] == "liar")
        return Liar(arguments[1], arguments[2], std::atoi(arguments[3].c_str()));
    if (arguments.size() == 5 && arguments[0] == "stranger")
        return Stranger(arguments[1], arguments[2], arguments[3], std::atoi(arguments[4].c_str()));
    std::fputs("usage: lan-peer receive TORRENT FOLDER SECONDS [--share] [--stay]\n"
               "       lan-peer stranger TORRENT FOLDER ADDRESS:PORT SECONDS\n"
               "       lan-peer liar TORRENT FOLDER SECONDS\n",
               stderr);
    return 64;
}
