/*
 * Holds what the widget shows and reloads it when the window or the sort changes. start() takes
 * the shared symbol, follows its source and launches the restore of the stored choices, which
 * hands over to loadAgreement() as its last step. A load copies the current choices, and its
 * answer replaces the whole reply or sets the error text. Selections change the field first, then
 * notify, then save and reload where the choice needs it. m_life decides whether the object still
 * counts as mounted and which load is the latest, so the methods ask it before they act.
 */
#include "analytics/agreement/agreement_state.h"

#include "analytics/agreement/agreement_api.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "ui/async.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/pair_symbols.h"
#include "widget_kit/preference_scope.h"

#include <QDebug>

#include <algorithm>

namespace analytics {

namespace {

const QString kAll = QStringLiteral("ALL");

} // namespace

SourceAgreementState::SourceAgreementState(SourceAgreementServices services, QObject *parent)
    : ui::Notifier(parent), m_services(std::move(services))
{
}

SourceAgreementState::~SourceAgreementState() { dispose(); }

platform::PreferenceStore &SourceAgreementState::store() const
{
    return m_services.preferences ? *m_services.preferences : platform::preferences();
}

// With a session the name is scoped to its user, so it has to be worked out at each use and not
// kept.
QString SourceAgreementState::key(const char *name) const
{
    const QString plain = QString::fromLatin1(name);
    return m_services.session ? widget_kit::userScopedPrefKey(*m_services.session, plain) : plain;
}

void SourceAgreementState::start(Host host)
{
    if (!m_life.start())
        return;
    m_host = std::move(host);
    // Taken over ahead of the restore, so the filter already fits the shared coin while the
    // restore waits. No notification follows here; the widget refreshes itself after start().
    if (const widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol.data(); shared && shared->symbol())
        m_symbol = *shared->symbol();
    listenTo(m_host.sharedSymbol.data());
    ui::startDetached(this, restorePreferences(), "Error loading Source Agreement preferences: ");
}

void SourceAgreementState::setHost(Host host)
{
    // A false result ends here and leaves the filter and the listener as they were.
    if (!m_life.keepHost(m_host, std::move(host)))
        return;
    listenTo(m_host.sharedSymbol.data());
    const widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol.data();
    // A source without a coin resets the filter to "ALL" until restoreChoices() puts the stored
    // symbol in.
    m_symbol = shared && shared->symbol() ? *shared->symbol() : kAll;
    notifyListeners();
    ui::startDetached(this, restorePreferences(), "Error loading Source Agreement preferences: ");
}

void SourceAgreementState::listenTo(widget_kit::SharedSymbolSource *source)
{
    m_life.follow(source, [this] { onSharedSymbolChanged(); });
}

void SourceAgreementState::onSharedSymbolChanged()
{
    if (const std::optional<QString> coin = m_life.movedCoin(m_symbol)) {
        m_symbol = *coin;
        notifyListeners();
    }
}

QCoro::Task<void> SourceAgreementState::restorePreferences()
{
    // Another shared coin restores the choices again: the earlier start-up stops where it waits.
    QPointer<widget_kit::SharedSymbolSource> source = m_host.sharedSymbol;
    widget_kit::SymbolState::StartUp steps;
    steps.sharedSymbol = source;
    // The QPointer is read when the step runs: a source destroyed in the meantime arrives as null,
    // which restoreChoices() accepts.
    steps.restore = [this, source] { restoreChoices(source.data()); };
    steps.restoreFailure = "Error loading Source Agreement preferences: ";
    steps.load = [this] { return loadAgreement(); };
    return m_life.runStartUp(std::move(steps));
}

void SourceAgreementState::restoreChoices(widget_kit::SharedSymbolSource *source)
{
    platform::PreferenceStore &prefs = store();
    const QString stored = prefs.getString(key(kAgreementSymbolPref)).value_or(kAll);
    if (source)
        source->setSharedSymbolIfUnset(stored);
    // The stored number is taken as it is, since the offered windows may not be known yet;
    // selectedWindow() settles later what to mark.
    m_windowHours = int(prefs.getInt(key(kAgreementWindowPref)).value_or(kAgreementDefaultWindow));
    m_sort = prefs.getString(key(kAgreementSortPref)).value_or(QString::fromLatin1(kAgreementDefaultSort));
    // Read after the stored symbol was offered to the source, so the coin the source then holds
    // wins; the stored one serves when there is no source or it has none.
    m_symbol = source && source->symbol() ? *source->symbol() : stored;
    m_showLegend = prefs.getBool(key(kAgreementLegendPref)).value_or(true);
    notifyListeners();
}

// Writes the window, the sort and the legend flag together. The symbol is not among them:
// selectSymbol() passes it to shareChosenCoin() instead. A failed write is logged and the choice
// stays in effect for this widget.
void SourceAgreementState::savePreferences()
{
    if (!m_life.isMounted())
        return;
    try {
        store().writeValues({{key(kAgreementWindowPref), json::Value(qint64(m_windowHours))},
                             {key(kAgreementSortPref), json::str(m_sort)},
                             {key(kAgreementLegendPref), json::Value(m_showLegend)}});
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("Error saving Source Agreement preferences: ") + QString::fromUtf8(error.what());
    }
}

void SourceAgreementState::setLoading(bool loading)
{
    if (!m_life.setWhileMounted(m_loading, loading))
        return;
    notifyListeners();
    // The host hears of the change after the listeners; its callback may be empty.
    if (m_host.onLoadingChanged)
        m_host.onLoadingChanged(loading);
}

// Does nothing before start(), whose restore ends with a load of its own; an earlier request would
// go out with the default window and sort.
void SourceAgreementState::load()
{
    if (!m_life.isMounted() || !m_life.started())
        return;
    ui::startDetached(this, loadAgreement(), "Error fetching source agreement: ");
}

QCoro::Task<void> SourceAgreementState::loadAgreement()
{
    // Only the latest load ends the busy state: an earlier one that answers late changes nothing.
    const ui::Generation::Ticket ticket = m_life.nextLoad();
    ui::BusyScope busy(ticket, [this](bool on) { setLoading(on); });
    api::ApiClient *client = m_services.client;
    // Checked after the ticket is taken, so a load without a token still supersedes an earlier one
    // that is waiting.
    const QString token = m_services.session ? m_services.session->token() : QString();
    if (token.isEmpty() || !client)
        return widget_kit::SymbolState::nothingToLoad(std::move(busy));
    // The session needs no null check here: without one the token is empty and the method has
    // returned.
    const QString timezone = m_services.session->timezone();
    // The request works on copies of the sort, time zone and window, so a selection made while it
    // waits does not alter it; that selection starts a newer load.
    return ui::runLoad(
        std::move(busy), ticket, "Error fetching source agreement: ",
        [client, sort = m_sort, timezone, window = m_windowHours] { return fetchSourceAgreement(*client, sort, timezone, window); },
        [this](json::Object reply) {
            // Each reply becomes a new shared record. Rows handed out earlier point into the old
            // one, which lives on while a holder keeps its handle.
            m_reply = std::make_shared<const SourceAgreementReply>(readSourceAgreementReply(reply));
            m_errorText.reset();
            notifyListeners();
        },
        [this](const std::exception &failure) {
            // The previous reply stays, so rows already loaded remain on show after a failed
            // reload.
            m_errorText = QString::fromUtf8(failure.what());
            notifyListeners();
        });
}

// Runs twice when the widget goes away: once from its destructor and once from this object's own.
void SourceAgreementState::dispose()
{
    m_life.dispose();
}

// The pointers lead into the current reply; a caller that keeps them past the next load must hold
// replyHandle() as well.
std::vector<const SourceAgreementRow *> SourceAgreementState::allRows() const
{
    std::vector<const SourceAgreementRow *> rows;
    if (m_reply)
        for (const SourceAgreementRow &row : m_reply->rows)
            rows.push_back(&row);
    return rows;
}

// Compares the display pair and not the symbol as sent, so a row without a pair shows up under
// "ALL" alone.
std::vector<const SourceAgreementRow *> SourceAgreementState::shownRows() const
{
    std::vector<const SourceAgreementRow *> rows = allRows();
    if (m_symbol == kAll)
        return rows;
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](const SourceAgreementRow *row) { return row->pair != m_symbol; }),
               rows.end());
    return rows;
}

QStringList SourceAgreementState::symbols() const
{
    QStringList out;
    for (const SourceAgreementRow *row : allRows()) {
        const QString &pair = row->pair;
        if (!pair.isEmpty() && !out.contains(pair))
            out.append(pair);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The extra symbol goes to the end, outside the sorted order: rows for BTC/USDT and ETH/USDT with
// SOL/USDT selected give those three in that order. Without it the pick would have no option for
// its own value.
QStringList SourceAgreementState::symbolOptions() const
{
    QStringList out = symbols();
    if (m_symbol != kAll && !out.contains(m_symbol))
        out.append(m_symbol);
    return out;
}

// With 12 stored and 1, 6, 24 offered this gives 1, while m_windowHours stays 12 and goes on being
// requested until the user picks.
int SourceAgreementState::selectedWindow() const
{
    const QList<int> choices = windowChoices();
    return choices.contains(m_windowHours) ? m_windowHours : choices.first();
}

QString SourceAgreementState::selectedSort() const
{
    const QStringList choices = sortChoices();
    return choices.contains(m_sort) ? m_sort : choices.first();
}

void SourceAgreementState::selectSymbol(const QString &symbol)
{
    if (!m_life.isMounted() || symbol.isEmpty())
        return;
    // Brought to the display form that shownRows() compares with; text that gives no pair is kept
    // as it came.
    const QString chosen = widget_kit::formatPairSymbol(std::optional<QString>(symbol)).value_or(symbol);
    if (chosen == m_symbol)
        return;
    // Changed before the coin is shared, so that a change coming back through
    // onSharedSymbolChanged() is compared with the new symbol.
    m_symbol = chosen;
    notifyListeners();
    widget_kit::SymbolState::shareChosenCoin(m_host, chosen);
}

// The current sort returns early, so a control that repeats its value neither saves nor requests
// again. The rows are put in order by the backend, hence the reload.
void SourceAgreementState::selectSort(const QString &sort)
{
    if (!m_life.isMounted() || sort.isEmpty() || sort == m_sort)
        return;
    m_sort = sort;
    notifyListeners();
    savePreferences();
    load();
}

void SourceAgreementState::selectWindow(int hours)
{
    // Compared with the requested window, not the marked one: with 12 requested and 1 marked,
    // picking 1 still counts as a change.
    if (!m_life.isMounted() || hours == m_windowHours)
        return;
    m_windowHours = hours;
    notifyListeners();
    savePreferences();
    load();
}

// No reload: the flag affects drawing alone.
void SourceAgreementState::toggleLegend()
{
    if (!m_life.isMounted())
        return;
    m_showLegend = !m_showLegend;
    notifyListeners();
    savePreferences();
}

void SourceAgreementState::applyReplyForTest(SourceAgreementReply reply)
{
    m_reply = std::make_shared<const SourceAgreementReply>(std::move(reply));
    m_errorText.reset();
    // Set directly, so the host's onLoadingChanged is not called.
    m_loading = false;
    notifyListeners();
}

} // namespace analytics
