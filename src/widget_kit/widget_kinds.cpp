/*
 * Holds the table of everything the dashboard can host and turns an id into a live widget. The
 * table is filled in the constructor, and titles, registration and creation all look ids up
 * through find(), so an id outside it can be neither registered nor created. create() prefers a
 * registered factory and otherwise builds the placeholder below, which behaves as a full hosted
 * widget: it takes new host parameters, limits its height and reports the end of loading. Titles
 * are stored as functions of the catalogue, so a change of language only needs them called again.
 */
#include "widget_kit/widget_kinds.h"

#include "l10n/catalogue.h"
#include "ui/after_frame.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"
#include "widget_kit/dashboard_sections.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace widget_kit {

namespace widget_kind_table {

using Texts = l10n::AppLocalizations;

// The result of sectionId() serves both as the kind's id and as the key of its title, so the two
// cannot drift apart. The lambda holds its own copy of the string because it is called after this
// function has returned.
WidgetKind sectionWidget(const char *id, const char *icon)
{
    const QString sid = sectionId(id);
    return WidgetKind{sid, WidgetKindGroup::Section, QString::fromLatin1(icon),
                      [sid](const Texts &t) { return sectionTitle(t, sid); }};
}

// Stores a pointer to a member function of the catalogue rather than a text, so the title comes
// from whichever catalogue is passed at the time of the call.
WidgetKind titled(const char *id, WidgetKindGroup group, const char *icon, QString (Texts::*title)() const)
{
    return WidgetKind{QString::fromLatin1(id), group, QString::fromLatin1(icon),
                      [title](const Texts &t) { return (t.*title)(); }};
}

// For a kind with its own id that borrows a section's title: the open trades card is found under
// "open_trades", while its title is looked up for the section kOpenTrades.
WidgetKind titledAsSection(const char *id, WidgetKindGroup group, const char *icon, const char *section)
{
    const QString sid = sectionId(section);
    return WidgetKind{QString::fromLatin1(id), group, QString::fromLatin1(icon),
                      [sid](const Texts &t) { return sectionTitle(t, sid); }};
}

std::vector<WidgetKind> knownKinds()
{
    using namespace section;
    using G = WidgetKindGroup;
    // The order here is the order in which kinds() and ids() report. Ids must be unique: find()
    // stops at the first match, so a second entry with the same id could not be reached.
    return {
        // The analysis widgets of the sections and of their workspace views.
        sectionWidget(kStrategySignals, "track_changes"),
        sectionWidget(kPriceCandlestick, "candlestick_chart"),
        sectionWidget(kMarketConfirmation, "fact_check"),
        sectionWidget(kMultiSourceConfirmation, "rule_folder"),
        sectionWidget(kScannerIntelligence, "hub"),
        sectionWidget(kScannerSignalAnalysis, "stacked_line_chart"),
        sectionWidget(kScannerSignals, "radar"),
        sectionWidget(kPriceOiAnalysis, "query_stats"),
        sectionWidget(kTrendTracker, "monitor_heart"),
        sectionWidget(kMarketPulse, "public"),
        sectionWidget(kSignalHistory, "multiline_chart"),
        sectionWidget(kMacdShadowBooks, "compare_arrows"),
        sectionWidget(kLeverageFlush, "water_drop"),
        sectionWidget(kMarketForecast, "online_prediction"),
        sectionWidget(kTrendsInfo, "table_chart"),
        // Pages.
        titledAsSection(kind::kMarketConfirmationPage, G::Page, "fact_check", kMarketConfirmation),
        titled(kind::kSignalTables, G::Page, "table_chart", &Texts::widgetKindSignalTables),
        titled(kind::kUsersAdmin, G::Page, "people", &Texts::users),
        titled(kind::kCompanyCoins, G::Page, "monetization_on", &Texts::widgetKindCompanyCoins),
        titled(kind::kRequestCoin, G::Page, "comment", &Texts::widgetKindRequestCoin),
        titled(kind::kTelegramSubscription, G::Page, "send", &Texts::telegramTrendInfo),
        titled(kind::kMyCoins, G::Page, "monetization_on", &Texts::widgetKindMyCoins),
        titled(kind::kRecordDetails, G::Page, "article", &Texts::widgetKindRecordDetails),
        titled(kind::kRecentAlerts, G::Page, "notifications", &Texts::recentAlertsTitle),
        // Cards.
        titled(kind::kRsiDivergenceAlertCard, G::Card, "ssid_chart", &Texts::widgetKindRsiDivergenceAlerts),
        titledAsSection(kind::kMarketBriefView, G::Card, "space_dashboard", kOverview),
        titled(kind::kMarketBriefSummary, G::Card, "explore", &Texts::widgetKindMarketBriefSummary),
        titledAsSection(kind::kOpenTradesCard, G::Card, "admin_panel_settings", kOpenTrades),
        titledAsSection(kind::kTodayPnlCard, G::Card, "summarize", kDailyReport),
    };
}

} // namespace widget_kind_table

WidgetKinds::WidgetKinds() : m_kinds(widget_kind_table::knownKinds()) {}

// The returned pointer refers into m_kinds. No method changes that vector after construction, so
// the pointer stays good while the registry exists.
const WidgetKind *WidgetKinds::find(const QString &id) const
{
    for (const WidgetKind &k : m_kinds)
        if (k.id == id)
            return &k;
    return nullptr;
}

QStringList WidgetKinds::ids(WidgetKindGroup group) const
{
    QStringList out;
    for (const WidgetKind &k : m_kinds)
        if (k.group == group)
            out << k.id;
    return out;
}

// An unknown id comes back unchanged as its own title.
QString WidgetKinds::title(const QString &id, const l10n::AppLocalizations &texts) const
{
    const WidgetKind *k = find(id);
    return k ? k->title(texts) : id;
}

bool WidgetKinds::registerFactory(const QString &id, Factory factory)
{
    // An empty function is refused like an unknown id: once stored, it would make create() throw
    // std::bad_function_call instead of falling back to the placeholder.
    if (!find(id) || !factory)
        return false;
    // Registering an id again replaces its factory; widgets built earlier are unaffected.
    m_factories.insert(id, std::move(factory));
    return true;
}

HostedWidget *WidgetKinds::create(const QString &id, const HostedWidgetParams &params, QWidget *parent) const
{
    const WidgetKind *k = find(id);
    if (!k)
        return nullptr;
    const auto factory = m_factories.constFind(id);
    // The factory's result is passed on as it is, so a null from it reaches the caller and does
    // not bring up the placeholder.
    if (factory != m_factories.constEnd())
        return (*factory)(*k, params, parent);
    return new WidgetPlaceholder(*k, params, parent);
}

// ---- The placeholder ----------------------------------------------------------------------------

WidgetPlaceholder::WidgetPlaceholder(const WidgetKind &kind, const HostedWidgetParams &params, QWidget *parent)
    : ui::Screen(parent), m_kind(kind), m_params(params)
{
    setObjectName(keyOf(kind.id));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    // Only pages get a back button. For sections and cards m_back stays null, which is why
    // retranslate() and restyle() test it.
    if (kind.group == WidgetKindGroup::Page) {
        m_back = ui::textButton();
        m_back->setObjectName(QString::fromLatin1(kBack));
        column->addWidget(m_back, 0, Qt::AlignLeft);
        connect(m_back, &QPushButton::clicked, this, [this] {
            // Read at the click, so a callback replaced through setHostParams() takes effect
            // without connecting again.
            if (m_params.onBack)
                m_params.onBack();
        });
    }
    auto *card = new ui::Card;
    m_card = card;
    auto *row = new QHBoxLayout;
    row->setSpacing(ui::kSpacingS);
    m_icon = new QLabel;
    m_icon->setFixedSize(ui::kIconSize, ui::kIconSize);
    row->addWidget(m_icon);
    m_title = ui::label(ui::TextRole::SectionTitle);
    m_title->setWordWrap(true);
    row->addWidget(m_title, 1);
    card->body()->addLayout(row);
    m_message = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    m_message->setWordWrap(true);
    card->body()->addWidget(m_message);
    column->addWidget(card);
    // The stretch takes up the spare height of a page and keeps the card at the top.
    if (kind.group == WidgetKindGroup::Page)
        column->addStretch();
    applyHeight();
    // Has to stay below the creation of the labels: retranslate() and restyle() use m_title,
    // m_message and m_icon without a null check.
    applyTextsAndStyle();
    // Nothing loads: the host hears once that loading has ended.
    if (m_params.onLoadingChanged) {
        // Put off so that the host is not called from inside the constructor, before it has
        // received the widget. The inner test is needed because setHostParams() may have cleared
        // the callback by then.
        ui::afterFrame(this, [this] {
            if (m_params.onLoadingChanged)
                m_params.onLoadingChanged(false);
        });
    }
}

void WidgetPlaceholder::setHostParams(const HostedWidgetParams &params)
{
    // Replaces the whole set, callbacks included. The lambdas read m_params when they run, so the
    // height is the only thing to work out again.
    m_params = params;
    applyHeight();
}

void WidgetPlaceholder::applyHeight()
{
    if (m_kind.group == WidgetKindGroup::Page)
        return;
    // Zero or less means no limit: 300 caps the widget at 300 pixels, while 0 sets Qt's largest
    // size and so also lifts an earlier cap.
    setMaximumHeight(m_params.availableHeight > 0 ? m_params.availableHeight : QWIDGETSIZE_MAX);
}

void WidgetPlaceholder::retranslate()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    m_title->setText(m_kind.title ? m_kind.title(t) : m_kind.id);
    m_message->setText(t.widgetNotAvailableYet());
    if (m_back)
        m_back->setText(t.back());
}

void WidgetPlaceholder::restyle()
{
    // The colour is drawn into the pixmaps, so a new theme needs them rendered again.
    const QColor colour = ui::theme().colors().primary;
    m_icon->setPixmap(ui::materialIcon(m_kind.iconName, colour, ui::kIconSize).pixmap(ui::kIconSize, ui::kIconSize));
    if (m_back)
        m_back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), colour, ui::kSmallIconSize));
}

} // namespace widget_kit
