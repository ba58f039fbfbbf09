#pragma once
// The life of a state that follows the workspace's coin, written once. A hosted widget's state
// object owns one SymbolState as a member and keeps its choices, replies and timers itself; the
// member holds what every such state repeats:
// - the mount: one start (start()), one dispose (dispose(), idempotent), and the ticket that tells
//   work after an await whether the state is still there;
// - one load generation: each load takes nextLoad(), and only the newest load while mounted is
//   current (a disposed state's loads are all stale, also those started after the dispose); loads
//   are ui::runLoad() calls with that ticket;
// - the shared coin it follows (follow()) and the one linked-coin switch of its first show, settled
//   by the reply of the load that followed it (settleLinkedCoin());
// - the first show's sequence (runStartUp()): wait for the shared coin's own restore, read the stored
//   choices, move to the linked coin once, load. A later start-up (a new shared coin) or the
//   dispose stops an earlier one wherever it waits.
#include "ui/generation.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/linked_coin.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QObject;

namespace ui { class BusyScope; }

namespace widget_kit {

// What a host hands a state that follows the coin; a state's own Host adds what else it takes.
struct SymbolStateHost {
    QPointer<SharedSymbolSource> sharedSymbol;
    LinkedCoinSource *linkedCoin = nullptr;
    // The host's loading report (see SymbolState::reportLoading); none where it keeps no such flag.
    std::function<void(bool)> onLoadingChanged;
};

class SymbolState {
public:
    // `owner` is the state object that owns this member: the shared coin's listener and the work
    // after a frame are bound to it.
    explicit SymbolState(QObject *owner);
    ~SymbolState();
    SymbolState(const SymbolState &) = delete;
    SymbolState &operator=(const SymbolState &) = delete;

    // ---- The life ----------------------------------------------------------------------------
    // True the first time while mounted (the first show); false on every later call.
    bool start();
    bool started() const { return m_started; }
    bool isMounted() const { return m_mount.isMounted(); }
    ui::Generation::Ticket mountTicket() const { return m_mount.ticket(); }
    // Ends the life: every ticket goes stale (mount, loads, start-ups) and the shared coin is no
    // longer followed. Idempotent: true only when it ended the life (the owner's own ending follows).
    bool dispose();
    // Runs `work` once after the current frame while the owner lives and the state is mounted.
    void afterFrame(std::function<void()> work) const;
    // Sets `flag` to `value` while mounted; true when that changed it (the owner then tells its
    // listeners).
    bool setWhileMounted(bool &flag, bool value) const
    {
        if (!isMounted() || flag == value)
            return false;
        flag = value;
        return true;
    }
    // Tells the host's onLoadingChanged of `loading` after the current frame (never from inside a
    // show or a rebuild of the host's own); `host` is the owner's member, read when the frame is done.
    template <class Host>
    void reportLoading(const Host &host, bool loading) const
    {
        afterFrame([&host, loading] {
            if (host.onLoadingChanged)
                host.onLoadingChanged(loading);
        });
    }

    // ---- Loads -------------------------------------------------------------------------------
    // Starts a new load generation and gives its ticket: current until the next one starts or the
    // state is disposed; stale from the start once disposed.
    ui::Generation::Ticket nextLoad();
    // The ticket of the newest load generation (stale once disposed).
    ui::Generation::Ticket loadTicket() const;
    // How many load generations were started (the dispose counts as one: it ends them all).
    quint64 loadGeneration() const { return m_loads.value(); }
    // A load with nothing to fetch (no session, no client): its busy flag goes on and off at once,
    // as that of a load would.
    static QCoro::Task<void> nothingToLoad(ui::BusyScope busy);

    // ---- The shared coin ---------------------------------------------------------------------
    // Follows `source`: `changed` runs after each of its changes until another source is followed
    // (none: no longer any) or the state is disposed.
    void follow(SharedSymbolSource *source, std::function<void()> changed);
    SharedSymbolSource *followed() const { return m_followed.data(); }
    // The followed coin when it is another than `shown` (while mounted and the source holds one).
    std::optional<QString> movedCoin(const QString &shown) const;
    // Keeps `next` as the owner's host `held`; true when it brings another shared coin source
    // while the state runs (started and mounted): the owner then follows the new source.
    template <class Host>
    bool keepHost(Host &held, Host next) const
    {
        const bool otherSource = next.sharedSymbol.data() != held.sharedSymbol.data();
        held = std::move(next);
        return otherSource && started() && isMounted();
    }
    // The coin the user chose, handed to the host's shared coin source and linked coin (each when given).
    template <class Host>
    static void shareChosenCoin(const Host &host, const QString &coin)
    {
        if (host.sharedSymbol)
            host.sharedSymbol->applyLinkedSymbol(coin);
        if (host.linkedCoin)
            host.linkedCoin->setLinkedCoin(coin);
    }

    // ---- The linked coin ---------------------------------------------------------------------
    // The switch of the first show: the linked coin to show instead of `shown`, or nothing.
    QCoro::Task<std::optional<QString>> linkedCoinSwitch(LinkedCoinSource *source, std::optional<QString> shown);
    // Settles that switch with the reply of a load asked for `requested` (see
    // consumeLinkedSymbolRequest): the coin to go back to when the linked coin was answered for
    // another one; `applied` gets the linked coin when the reply is for it.
    std::optional<QString> settleLinkedCoin(const std::optional<QString> &requested, const std::optional<QString> &replySymbol,
                                            const std::function<void(const QString &)> &applied = {});

    // ---- The first show ----------------------------------------------------------------------
    struct StartUp {
        // Whose restore of its stored coin is awaited first; none: no wait.
        QPointer<SharedSymbolSource> sharedSymbol;
        // Reads the stored choices. What escapes it (or the wait) is printed after
        // `restoreFailure` and then `restoreFailed` runs; the sequence goes on either way.
        std::function<void()> restore;
        const char *restoreFailure = "Error restoring a widget's choices: ";
        std::function<void()> restoreFailed;
        // The linked coin, asked for once the choices are in when `linkedCoin` is given and
        // `followLinkedCoin` (none: always) agrees; the switch starts from `shownCoin()` and ends in
        // `showLinkedCoin`.
        LinkedCoinSource *linkedCoin = nullptr;
        std::function<bool()> followLinkedCoin;
        std::function<std::optional<QString>()> shownCoin;
        std::function<void(const QString &)> showLinkedCoin;
        // The first load; none: no load.
        std::function<QCoro::Task<void>()> load;
    };
    // The first show's sequence; returns at once, without a step, when disposed or when a newer
    // start-up began meanwhile. What escapes the load or the linked coin passes on.
    QCoro::Task<void> runStartUp(StartUp steps);

private:
    // A new generation of `generation` while mounted, else the stale mount ticket.
    ui::Generation::Ticket nextWhileMounted(ui::Generation &generation);

    QPointer<QObject> m_owner;
    ui::Mount m_mount;
    ui::Generation m_loads;
    ui::Generation m_startUps;
    bool m_started = false;
    QPointer<SharedSymbolSource> m_followed;
    QMetaObject::Connection m_followConnection;
    LinkedSymbolRequest m_linkedRequest;
};

} // namespace widget_kit
