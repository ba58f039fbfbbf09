/*
 * Shows the forecast model registry to administrators and subadministrators as a column of
 * collapsible cards, one per symbol. The first showing, the refresh button and the refresh key all
 * lead to one coroutine, which fetches the reply, stores it and rebuilds the column. The column is
 * a pure function of the stored reply, the loading and failed flags, the session, the language and
 * the theme, so a change to any of them is shown by building it anew. Loads can overlap, and a
 * ticket lets only the newest one write its result.
 */
#include "analytics/forecasts/forecast_registry_page.h"

#include "analytics/forecasts/forecast_api.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_registry_rules.h"
#include "api/api_client.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "ui/async.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/bar_button.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/painted_text.h"
#include "widget_kit/candle_times.h"

#include <QKeySequence>
#include <QLabel>
#include <QLayoutItem>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace analytics {
namespace {

using L = l10n::AppLocalizations;

// Registry texts include strings from the reply, so the label is held to plain text; otherwise Qt
// could take markup-like content for rich text. Wrapping keeps long lines inside the card.
QLabel *registryLine(const QString &text, ui::TextRole role = ui::TextRole::BodySmall, ui::Tone tone = ui::Tone::Normal)
{
    QLabel *line = ui::label(role, text, tone);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    return line;
}

QLabel *centredLine(const QString &text, const char *key)
{
    QLabel *line = ui::keyed(registryLine(text, ui::TextRole::Body, ui::Tone::Muted), QString::fromLatin1(key));
    line->setAlignment(Qt::AlignCenter);
    return line;
}

// Empties the column for a rebuild. Deleting a layout item does not delete its widget, so the
// widget is scheduled separately and goes when control returns to the event loop; spacings and
// stretches have no widget and end with the item.
void clearColumn(QVBoxLayout *column)
{
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// A collapsed card whose header (the bold symbol over its badges) opens and closes the details.
class RegistrySymbolCard : public ui::Card {
public:
    // Adds the given badges and details to the card's body, which makes them its children. The
    // header is a checkable button, so its checked state is the only record of whether the card is
    // open, and mouse and keyboard take the same path.
    RegistrySymbolCard(const QString &symbol, QWidget *badges, QWidget *details)
    {
        m_header = ui::keyed(new QToolButton, QString::fromLatin1(ForecastRegistryScreen::kCardHeader));
        m_header->setText(symbol);
        m_header->setAutoRaise(true);
        m_header->setCheckable(true);
        m_header->setFocusPolicy(Qt::StrongFocus);
        m_header->setToolButtonStyle(Qt::ToolButtonTextOnly);
        QFont bold = m_header->font();
        bold.setWeight(QFont::Bold);
        m_header->setFont(bold);
        body()->addWidget(m_header, 0, Qt::AlignLeft);
        body()->addWidget(badges);
        body()->addWidget(details);
        // Hidden to match the unchecked header. The toggled signal reports changes only, so the
        // starting state has to be set by hand.
        details->setVisible(false);
        // The details widget is the context of the connection, so the lambda can't run after that
        // widget is destroyed.
        QObject::connect(m_header, &QToolButton::toggled, details, [details](bool open) {
            details->setVisible(open);
            // The rows' layouts measured their items while they were hidden (a hidden badge takes
            // no room in a flow): measure again now that they show.
            if (open) {
                for (QLayout *layout : details->findChildren<QLayout *>())
                    layout->invalidate();
                // Tells the card's own layout that the size wanted by the details has changed,
                // once the layouts inside have dropped their cached sizes.
                details->updateGeometry();
            }
        });
    }
    QToolButton *m_header;
};

} // namespace

// Builds the fixed frame once: title, refresh button and an empty column. What the column holds
// comes later from rebuild(), and nothing is requested until the screen is first shown.
ForecastRegistryScreen::ForecastRegistryScreen(const auth::SessionState &session, api::ApiClient &client, QWidget *parent)
    : ui::Screen(parent), m_session(session), m_client(client)
{
    setObjectName(QStringLiteral("ForecastRegistryScreen"));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = scaffold.bar()->titleLabel();
    m_refresh = ui::barButton(kRefresh);
    scaffold.bar()->addAction(m_refresh);
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    // Gaps are added one by one in rebuild(), so a default spacing would add to them.
    m_column->setSpacing(0);
    scaffold.addScrollBody(m_content);
    connect(m_refresh, &QToolButton::clicked, this, &ForecastRegistryScreen::refresh);
    auto *f5 = new QShortcut(QKeySequence::Refresh, this);
    // The key works wherever the focus is within the window. It does not pass through the button,
    // so it can start a load even while the button is disabled.
    f5->setContext(Qt::WindowShortcut);
    connect(f5, &QShortcut::activated, this, &ForecastRegistryScreen::refresh);
    // Has to follow the creation of the title, button and column, because retranslate() and
    // restyle() write to them and both rebuild.
    applyTextsAndStyle();
    ui::onFirstShow(this, [this] {
        ui::startDetached(this, loadForecastRegistry(), "Unable to load the forecast registry: ");
    });
}

// The one test for access, used for the request, the refresh button and the content, so the three
// can't disagree.
bool ForecastRegistryScreen::mayView() const
{
    return m_session.isAdmin() || m_session.isSubadmin();
}

void ForecastRegistryScreen::refresh()
{
    ui::startDetached(this, loadForecastRegistry(), "Unable to refresh the forecast registry: ");
}

// Runs one load from request to rebuilt column. It may be started again before an earlier run has
// ended; results are then taken from the latest run only.
QCoro::Task<void> ForecastRegistryScreen::loadForecastRegistry()
{
    // Members are refused by the backend as well; nothing is asked on their behalf.
    if (!mayView() || !m_session.hasToken())
        co_return;
    // Taken before the wait, so that a later call makes this one stale. The flag and the rebuild
    // after it show the loading state at once.
    const ui::Generation::Ticket ticket = m_loads.next();
    m_loading = true;
    rebuild();
    // The screen can be destroyed while the request is under way, so members may be touched after
    // the wait only once this pointer has been tested.
    QPointer<ForecastRegistryScreen> self(this);
    try {
        ForecastRegistryReply reply = co_await fetchForecastRegistry(m_client, m_session.timezone());
        // A stale run leaves without clearing the loading flag, because the flag now belongs to
        // the newer run. The pointer is tested first, before anything of the screen is used.
        if (!self || !ticket)
            co_return;
        m_data = std::move(reply);
        m_failed = false;
    } catch (const std::exception &) {
        if (!self || !ticket)
            co_return;
        // The earlier reply is left in place, so after a failed refresh the old cards stay and the
        // unavailable text appears only if there was never a reply.
        m_failed = true;
    }
    m_loading = false;
    rebuild();
}

// The title and tooltip are set in place, while the column's texts are fixed when its widgets are
// made and therefore need a rebuild.
void ForecastRegistryScreen::retranslate()
{
    const L &l = l10n::catalogueOf(this);
    m_title->setText(l.forecastRegistry());
    m_refresh->setToolTip(l.refresh());
    m_refresh->setAccessibleName(l.refresh());
    rebuild();
}

// The icon is drawn in a colour of the current theme, so it is made again, and the badges pick up
// their colours in the rebuild.
void ForecastRegistryScreen::restyle()
{
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), ui::theme().colors().onSurface));
    rebuild();
}

// Throws the column away and builds the one state that applies. The cards are new each time, so
// any that were open come back closed.
void ForecastRegistryScreen::rebuild()
{
    const L &l = l10n::catalogueOf(this);
    clearColumn(m_column);
    m_refresh->setEnabled(!m_loading);
    m_refresh->setVisible(mayView());
    if (!mayView()) {
        m_column->addStretch();
        m_column->addWidget(centredLine(l.administratorAccessRequired(), kGate));
        m_column->addStretch();
        // Leaves before any registry data is read, so a reply loaded under earlier rights is not
        // shown once the session loses them.
        return;
    }
    m_column->addWidget(registryLine(l.forecastRegistryExplanation(), ui::TextRole::BodySmall, ui::Tone::Muted));
    m_column->addSpacing(ui::kSpacingSPlus);
    const QList<ForecastRegistryEntry> symbols = m_data ? m_data->entries : QList<ForecastRegistryEntry>{};
    // The ring appears only for a load with nothing to show yet; during a refresh the existing
    // cards stay in view and only the button is disabled.
    if (m_loading && !m_data) {
        m_column->addSpacing(ui::kSpacingXxl);
        m_column->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading)), 0, Qt::AlignCenter);
    } else if (m_failed && !m_data) {
        m_column->addWidget(centredLine(l.unavailable(), kUnavailable));
    } else if (!symbols.isEmpty()) {
        // The counts are those sent with the reply, not sums over the cards below. The reply is
        // known to exist here, because the list can be non-empty only if it does.
        m_column->addWidget(ui::keyed(registryLine(l.forecastRegistryCounts(QString::number(m_data->promising), QString::number(m_data->drift),
                                                                           QString::number(m_data->horizons)),
                                                   ui::TextRole::BodyStrong),
                                      QString::fromLatin1(kCounts)));
        m_column->addSpacing(ui::kSpacingS);
        for (const ForecastRegistryEntry &entry : symbols) {
            m_column->addWidget(symbolCard(entry));
            m_column->addSpacing(ui::kSpacingS);
        }
    } else {
        m_column->addWidget(centredLine(l.forecastRegistryEmpty(), kEmpty));
    }
    // Takes up the remaining height, so the content stays at the top.
    m_column->addStretch();
}

// Prepares the two parts of a card, a row of badges that is visible at all times and the details
// under the header. The details are built in full here although they start hidden.
QWidget *ForecastRegistryScreen::symbolCard(const ForecastRegistryEntry &entry)
{
    const L &l = l10n::catalogueOf(this);
    // The colours are read while building, so a card keeps them until the next rebuild.
    const RegistryColors colors = registryColors(settings::currentMarketColorScheme(), ui::theme().colors());
    const QString &symbol = entry.symbol;
    const QList<ForecastRegistryHorizon> &horizons = entry.horizons;

    auto *badges = new QWidget;
    auto *flow = new ui::FlowLayout(badges, 6, ui::kSpacingXs);
    flow->setContentsMargins(0, ui::kSpacingXs, 0, 0);
    for (const ForecastRegistryHorizon &horizon : horizons) {
        const std::optional<int> minutes = horizon.minutes;
        // A promising horizon shows its quality, any other the candidate model it uses. One of 60
        // minutes thus reads as its horizon label, a dot and one of these texts; without minutes a
        // dash takes the label's place.
        const QString what = horizon.promising ? modelQualityText(QStringLiteral("PROMISING"), l) : candidateModelText(horizon.variant, l);
        flow->addWidget(new ui::ToneBadge((minutes ? horizonLabel(*minutes) : QStringLiteral("—")) + QStringLiteral(" · ") + what,
                                          registryBadgeColor(horizon, colors), true));
    }

    auto *details = new QWidget;
    auto *column = new QVBoxLayout(details);
    column->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, ui::kSpacingM);
    column->setSpacing(0);
    // An empty text means there is no usable training time, and a dash then fills its place in the
    // sentence.
    const QString trained = widget_kit::dateTimeText(entry.trainedAt, m_session.timezone());
    column->addWidget(registryLine(l.forecastRegistryActiveLine(entry.activeVersion,
                                                                trained.isEmpty() ? QStringLiteral("—") : trained)));
    column->addSpacing(ui::kSpacingS);
    for (const ForecastRegistryHorizon &horizon : horizons)
        column->addWidget(horizonBlock(horizon));
    column->addSpacing(ui::kSpacingXs);
    column->addWidget(registryLine(l.forecastRegistryRecentVersions(), ui::TextRole::BodyStrong));
    for (const ForecastRegistryVersion &version : entry.versions)
        column->addWidget(registryLine(registryVersionLine(version, l, m_session.timezone())));
    column->addSpacing(ui::kSpacingXsPlus);
    column->addWidget(registryLine(l.forecastRegistryEvents(), ui::TextRole::BodyStrong));
    // Only the events have a text for an empty list; without versions the heading above stands
    // alone.
    if (entry.events.isEmpty())
        column->addWidget(registryLine(l.forecastRegistryNoEvents()));
    for (const ForecastRegistryEvent &event : entry.events)
        column->addWidget(registryLine(registryEventLine(event, l, m_session.timezone())));

    auto *card = new RegistrySymbolCard(symbol, badges, details);
    // The symbol is part of the object name, so each card can be found by its symbol.
    card->setObjectName(QString::fromLatin1(kCardPrefix) + symbol);
    return card;
}

// Lays out one horizon inside the details: a line of name and badges, then the lines present for
// every horizon, then up to three that appear only when there is something to report.
QWidget *ForecastRegistryScreen::horizonBlock(const ForecastRegistryHorizon &horizon)
{
    const L &l = l10n::catalogueOf(this);
    const RegistryColors colors = registryColors(settings::currentMarketColorScheme(), ui::theme().colors());
    const std::optional<int> minutes = horizon.minutes;
    const QString &drift = horizon.driftStatus;
    const bool promising = horizon.promising;

    auto *block = new QWidget;
    // Without minutes the name is the bare prefix, so it no longer tells such blocks apart.
    block->setObjectName(QString::fromLatin1(kHorizonPrefix) + (minutes ? QString::number(*minutes) : QString()));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, ui::kSpacingSPlus);
    column->setSpacing(0);

    auto *head = new QWidget;
    auto *flow = new ui::FlowLayout(head, 6, ui::kSpacingXs);
    flow->setContentsMargins(0, 0, 0, 0);
    auto *name = new ui::PaintedText((minutes ? horizonLabel(*minutes) : QStringLiteral("—")) + QStringLiteral(" · ")
                                     + candidateModelText(horizon.variant, l));
    name->setTextStyle(ui::textStyle(ui::TextRole::Body).px, QFont::Bold);
    flow->addWidget(name);
    // The text comes from the quality code but the colour from the promising flag, whereas the
    // drift badge takes both from the drift status.
    flow->addWidget(new ui::ToneBadge(modelQualityText(horizon.quality, l),
                                      promising ? colors.promising : colors.secondary, true));
    flow->addWidget(new ui::ToneBadge(driftStatusText(drift, l), driftStatusColor(drift, colors), true));
    column->addWidget(head);

    column->addWidget(registryLine(l.forecastRegistrySkill(horizon.brierSkill, horizon.maeSkill)));
    column->addWidget(registryLine(l.forecastRegistryTargets(horizon.trainCount, horizon.calibrationCount, horizon.heldOutCount)));
    // An empty list has a meaning of its own, that the model used candles alone, so it is put into
    // words and not left blank.
    const QStringList &inputs = horizon.inputs;
    column->addWidget(registryLine(
        l.forecastRegistryInputs(inputs.isEmpty() ? l.forecastRegistryCandlesOnly() : inputs.join(QStringLiteral(", ")))));
    // Present only for a horizon that carries a version it was kept from.
    if (horizon.retainedFrom)
        column->addWidget(registryLine(l.forecastRegistryKeptFrom(*horizon.retainedFrom)));
    const QStringList failing = registryFailingChecks(horizon, l);
    if (!failing.isEmpty())
        column->addWidget(registryLine(l.forecastRegistryFailingChecks(failing.join(QStringLiteral(" · ")))));
    const QStringList &drifted = horizon.driftedFeatures;
    if (!drifted.isEmpty()) {
        // Painted text is used here because the line takes the colour of the drift status, the
        // same as the drift badge above.
        auto *line = new ui::PaintedText(driftStatusText(drift, l) + QStringLiteral(": ") + drifted.join(QStringLiteral(", ")));
        line->setTextStyle(ui::textStyle(ui::TextRole::BodySmall).px);
        line->setColor(driftStatusColor(drift, colors));
        // Limits the height of a long feature list, so one horizon can't push the others far down.
        line->setMaxLines(8);
        column->addWidget(line);
    }
    return block;
}

} // namespace analytics
