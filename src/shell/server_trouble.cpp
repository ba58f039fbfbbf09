/*
 * Turns reports of server trouble into a move to another region or an offer of one.
 * onServerTrouble() starts a lazily made watch, whose failure callback runs tryFailoverServer();
 * that either switches through the registry or falls back to offerOtherServer(), whose button runs
 * switchServerFromPrompt(). mayReact() is asked again at each automatic step, since the session
 * and the registry can change between them. The coroutines hold a QPointer to the object across
 * their wait.
 */
#include "shell/server_trouble.h"

#include "api/server_registry.h"
#include "api/server_slowness_watch.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/messenger.h"
#include "ui/navigator.h"

#include <QDateTime>
#include <QPointer>

namespace shell {

ServerTroubleReaction::ServerTroubleReaction(auth::SessionState &session, api::ServerRegistry &registry,
                                             QObject *parent)
    : QObject(parent), m_session(session), m_registry(registry)
{
}

ServerTroubleReaction::~ServerTroubleReaction() { stopServerSlownessWatch(); }

qint64 ServerTroubleReaction::now() const
{
    return m_settings.clock ? m_settings.clock() : QDateTime::currentMSecsSinceEpoch();
}

bool ServerTroubleReaction::mayReact() const
{
    // With fewer than two regions there is nowhere to move, and a selection already running must
    // not be joined by a second one.
    return m_session.hasToken() && m_registry.regions().size() >= 2 && !m_registry.switching();
}

api::ServerSlownessWatch &ServerTroubleReaction::createServerSlownessWatch()
{
    if (!m_watch) {
        api::ServerRegistry &registry = m_registry;
        // The watch is a child of this object, which therefore deletes it. It gets the settings as
        // they are now, and later calls return the same watch.
        m_watch = new api::ServerSlownessWatch(
            [&registry] { return registry.isCurrentServerHealthy(); },
            [this] { ui::startDetached(this, tryFailoverServer(), "Server fail-over failed: "); },
            {m_settings.window, m_settings.interval, m_settings.clock}, this);
    }
    return *m_watch;
}

void ServerTroubleReaction::stopServerSlownessWatch()
{
    if (m_watch)
        m_watch->stopServerSlownessWatch();
}

void ServerTroubleReaction::onServerTrouble()
{
    if (!mayReact())
        return;
    createServerSlownessWatch().startServerSlownessWatch();
}

QCoro::Task<void> ServerTroubleReaction::tryFailoverServer()
{
    if (!mayReact())
        co_return;
    if (m_registry.preference() != QLatin1String(api::kAutomaticRegion)) {
        offerOtherServer();
        co_return;
    }
    QPointer<ServerTroubleReaction> self(this);
    // A successful move stores the new region's code as the preference: the next trouble offers.
    const bool switched = co_await m_registry.switchToHealthyServer(m_session.token());
    if (!self)
        co_return;
    if (switched)
        showOutcome(l10n::catalogueOf(this).serverRegionChanged());
    else
        offerOtherServer();
}

void ServerTroubleReaction::offerOtherServer()
{
    if (!mayReact())
        return;
    const qint64 at = now();
    // With the default gap of 60000 ms and an offer at 100000, a call at 159999 is dropped and one
    // at 160000 passes.
    if (m_lastOfferAt && at - *m_lastOfferAt < m_settings.offerGap.count())
        return;
    // Noted before the frame callback runs, so a second call within the same frame is already held
    // back.
    m_lastOfferAt = at;
    ui::afterFrame(this, [this] {
        ui::Messenger *messenger = ui::appMessengerKey().get();
        if (!messenger || !ui::appNavigatorKey().get())
            return;
        const l10n::AppLocalizations &texts = l10n::catalogueOf(this);
        ui::SnackBar bar;
        bar.text = texts.serverSlowOrUnavailable();
        bar.durationMs = kSnackBarMs;
        bar.closeLabel = texts.close();
        bar.action = ui::SnackBarAction{texts.tryOtherServer(), [this] {
                                            ui::startDetached(this, switchServerFromPrompt(),
                                                              "Server switch from the prompt failed: ");
                                        }};
        messenger->show(std::move(bar));
    });
}

QCoro::Task<void> ServerTroubleReaction::switchServerFromPrompt()
{
    QPointer<ServerTroubleReaction> self(this);
    // Runs whatever the stored preference is, because the user asked for the move. A failure is
    // reported here and does not lead to another offer.
    const bool switched = co_await m_registry.switchToHealthyServer(m_session.token());
    if (!self)
        co_return;
    const l10n::AppLocalizations &texts = l10n::catalogueOf(this);
    showOutcome(switched ? texts.serverRegionChanged() : texts.selectedServerUnavailable());
}

void ServerTroubleReaction::showOutcome(const QString &text)
{
    ui::Messenger *messenger = ui::appMessengerKey().get();
    if (messenger && ui::appNavigatorKey().get())
        messenger->showText(text, kSnackBarMs);
}

} // namespace shell
