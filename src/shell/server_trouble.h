#pragma once
// The root's reaction to server trouble (replies of status 500 and above, time-outs and connection
// failures of backend calls): a slowness watch on the region in force, then an automatic move to
// another healthy region or an offer of one in a snack bar. It lives as long as the root.
#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace api {
class ServerRegistry;
class ServerSlownessWatch;
}
namespace auth { class SessionState; }

namespace shell {

class ServerTroubleReaction : public QObject {
    Q_OBJECT
public:
    struct Settings {
        std::chrono::milliseconds window{30000};    // how long the region may keep failing
        std::chrono::milliseconds interval{5000};   // between two health probes
        std::chrono::milliseconds offerGap{60000};  // between two offers of another server
        std::function<qint64()> clock;              // milliseconds; empty: the wall clock
    };
    static constexpr int kSnackBarMs = 4000;

    ServerTroubleReaction(auth::SessionState &session, api::ServerRegistry &registry, QObject *parent = nullptr);
    ~ServerTroubleReaction() override;

    // Takes effect for a watch made after the call (the watch is made on first use).
    void setSettings(Settings settings) { m_settings = std::move(settings); }

    // Starts the watch when someone is signed in, there are at least two regions and no
    // selection runs.
    void onServerTrouble();
    // The watch saw the region fail for its whole window: with the preference "automatic" move to
    // another healthy region (a success is announced, a failure leads to the offer); otherwise offer.
    QCoro::Task<void> tryFailoverServer();
    // At most once per offer gap, after the frame: a snack bar with "Try other server".
    void offerOtherServer();
    // The snack bar's action: moves to another healthy region and says how it went.
    QCoro::Task<void> switchServerFromPrompt();

    void stopServerSlownessWatch();
    // Null until the first trouble.
    api::ServerSlownessWatch *slownessWatch() const { return m_watch; }
    std::optional<qint64> lastServerOfferAt() const { return m_lastOfferAt; }

private:
    bool mayReact() const;
    qint64 now() const;
    api::ServerSlownessWatch &createServerSlownessWatch();
    // A 4 s snack bar through the root's host, when it and the root navigator exist.
    void showOutcome(const QString &text);

    auth::SessionState &m_session;
    api::ServerRegistry &m_registry;
    Settings m_settings;
    api::ServerSlownessWatch *m_watch = nullptr;
    std::optional<qint64> m_lastOfferAt;
};

} // namespace shell
