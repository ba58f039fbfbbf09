/*
 * Guards the asynchronous work of a coin-following state with tickets that go stale on disposal or
 * when newer work of the same kind starts. Loads and start-ups have separate generations, so a new
 * load does not stop a start-up that is still waiting. runStartUp() tests its ticket again after
 * its waits, before it calls back into the owner.
 */
#include "widget_kit/symbol_state.h"

#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/future.h"
#include "widget_kit/hosted_widget.h"

#include <QDebug>

#include <exception>

namespace widget_kit {

SymbolState::SymbolState(QObject *owner) : m_owner(owner) {}

SymbolState::~SymbolState()
{
    // Covers an owner that never called dispose(): work still waiting then finds its ticket stale.
    dispose();
}

bool SymbolState::start()
{
    if (m_started || !isMounted())
        return false;
    m_started = true;
    return true;
}

bool SymbolState::dispose()
{
    if (!isMounted())
        return false;
    // Unmounting comes first, so that nextLoad() gives a stale ticket from here on; advancing both
    // generations then ends the tickets already handed out.
    m_mount.unmount();
    m_loads.next();
    m_startUps.next();
    follow(nullptr, {});
    return true;
}

void SymbolState::afterFrame(std::function<void()> work) const
{
    // The callback holds this ticket rather than the state itself, and a dispose() before the
    // frame is done drops the work.
    const ui::Generation::Ticket mount = m_mount.ticket();
    ui::afterFrame(m_owner.data(), [mount, work = std::move(work)] {
        if (mount)
            work();
    });
}

ui::Generation::Ticket SymbolState::nextWhileMounted(ui::Generation &generation)
{
    // After disposal the stale mount ticket stands in, since a fresh one from `generation` would
    // count as current.
    return isMounted() ? generation.next() : m_mount.ticket();
}

ui::Generation::Ticket SymbolState::nextLoad()
{
    return nextWhileMounted(m_loads);
}

ui::Generation::Ticket SymbolState::loadTicket() const
{
    return isMounted() ? m_loads.ticket() : m_mount.ticket();
}

QCoro::Task<void> SymbolState::nothingToLoad(ui::BusyScope busy)
{
    busy.release();
    co_return;
}

void SymbolState::follow(SharedSymbolSource *source, std::function<void()> changed)
{
    // The old connection goes first, otherwise following the same source twice would run `changed`
    // twice for each change.
    QObject::disconnect(m_followConnection);
    m_followConnection = {};
    m_followed = source;
    if (source && m_owner && changed)
        m_followConnection = QObject::connect(source, &ui::Notifier::changed, m_owner.data(), std::move(changed));
}

std::optional<QString> SymbolState::movedCoin(const QString &shown) const
{
    if (!isMounted() || !m_followed)
        return std::nullopt;
    const std::optional<QString> &coin = m_followed->symbol();
    if (!coin || *coin == shown)
        return std::nullopt;
    return coin;
}

QCoro::Task<std::optional<QString>> SymbolState::linkedCoinSwitch(LinkedCoinSource *source, std::optional<QString> shown)
{
    if (!source)
        co_return std::nullopt;
    co_return co_await source->pendingLinkedCoinSwitch(m_linkedRequest, std::move(shown));
}

std::optional<QString> SymbolState::settleLinkedCoin(const std::optional<QString> &requested,
                                                     const std::optional<QString> &replySymbol,
                                                     const std::function<void(const QString &)> &applied)
{
    return consumeLinkedSymbolRequest(m_linkedRequest, requested, replySymbol, applied);
}

QCoro::Task<void> SymbolState::runStartUp(StartUp steps)
{
    const ui::Generation::Ticket run = nextWhileMounted(m_startUps);
    if (!run)
        co_return;
    std::exception_ptr unreadable;
    try {
        if (steps.sharedSymbol) {
            if (const std::optional<ui::Future<ui::Done>> &restore = steps.sharedSymbol->restore()) {
                // Copied because `restore` refers into the source, which may be destroyed during
                // the wait.
                const ui::Future<ui::Done> waiting = *restore;
                co_await waiting;
            }
        }
        if (run && steps.restore)
            steps.restore();
    } catch (...) {
        unreadable = std::current_exception();
    }
    if (unreadable) {
        qDebug().noquote() << QString::fromUtf8(steps.restoreFailure) + ui::failureText(unreadable);
        // A superseded run still prints its failure but leaves the owner's choices alone.
        if (run && steps.restoreFailed)
            steps.restoreFailed();
    }
    if (!run)
        co_return;
    if (steps.linkedCoin && steps.showLinkedCoin && (!steps.followLinkedCoin || steps.followLinkedCoin())) {
        auto pending = linkedCoinSwitch(steps.linkedCoin, steps.shownCoin ? steps.shownCoin() : std::nullopt);
        const std::optional<QString> linked = co_await std::move(pending);
        // Tested again after the second wait, so that a late linked coin cannot replace what a
        // newer start-up shows.
        if (!run)
            co_return;
        if (linked)
            steps.showLinkedCoin(*linked);
    }
    if (steps.load)
        co_await steps.load();
}

} // namespace widget_kit
