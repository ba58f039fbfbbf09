/*
 * Builds and paints the forecast card of one coin. The constructor adds the heading and, in view
 * 0, the summary panels; the rest comes from addDetails, which runs directly in views 1 and 2 and
 * through an expansion tile in view 0, both only in full mode. addDetails lays out the parts
 * common to the views and then branches by view. Whether any shown record is published is settled
 * first, because it decides which panels appear and the border colour. Open and closed states are
 * read from the input and reported back through its callbacks.
 */
#include "analytics/forecasts/forecast_card.h"

#include "analytics/forecasts/forecast_card_rows.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_metrics_table.h"
#include "analytics/forecasts/forecast_panels.h"
#include "analytics/forecasts/forecast_record_rows.h"
#include "analytics/forecasts/forecast_evidence_rows.h"
#include "analytics/forecasts/forecast_baseline_rows.h"
#include "analytics/forecasts/forecast_research_rows.h"
#include "analytics/forecasts/forecast_reliability_rows.h"
#include "analytics/forecasts/forecast_trade_risk_rows.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/window_watch.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace analytics {

namespace forecast_card_parts {

constexpr double kHalf = 0.5;

// Takes the colour by value, so the theme's own colour is left as it is. The alpha runs from 0 to
// 1.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

// Gathers what the row builders need, with the colour scheme and theme as they are at the call.
// Methods make their own context because a tile may ask for its content later than the constructor
// ran.
ForecastCardContext contextFor(const QWidget *card, const ForecastCardInput &input)
{
    return ForecastCardContext{l10n::catalogueOf(card), settings::currentMarketColorScheme(), ui::theme().colors(),
                               input.zone, input.zoneName, input.fullMode, input.horizons};
}

} // namespace forecast_card_parts

ForecastDetailsCard::ForecastDetailsCard(const QString &symbol, ForecastCardInput input, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_input(std::move(input))
{
    using namespace forecast_card_parts;
    setObjectName(QStringLiteral("forecast-record:") + symbol);
    // Must be set before any panel is added: addDetails and borderColor both depend on it.
    m_hasShadow = anyPublished(m_input.shown);
    // The texts' sizes depend on whether the window is compact.
    new ui::WindowSizeWatch(
        this, [](QSize size) { return ui::isCompactLayout(size) ? 1 : 0; }, [this] { refreshForecastTextScale(this); });
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    column->setSpacing(ui::kSpacingS);
    auto *heading = ui::label(ui::TextRole::BodyStrong, symbol);
    // Plain text keeps a symbol with markup characters from being read as rich text.
    heading->setTextFormat(Qt::PlainText);
    column->addWidget(heading);
    // Views 1 and 2 have no summary and no expander: in full mode the details follow the heading
    // at once, otherwise the card is the heading alone.
    if (m_input.viewIndex != 0) {
        if (m_input.fullMode)
            addDetails(column);
        return;
    }
    const ForecastCardContext context = contextFor(this, m_input);
    column->addWidget(horizonComparisonPanel(symbol + QStringLiteral(":summary"), forecastSummaryTitle(symbol, t),
                                             QStringLiteral("insights"), m_input.horizons,
                                             forecastSummaryRows(m_input.shown, m_input.all, context), t));
    column->addWidget(forecastNote(t.forecastSummaryNote()));
    // Direction probabilities are shown only when a shown record is published; the summary above
    // appears either way.
    if (m_hasShadow) {
        column->addWidget(horizonComparisonPanel(symbol + QStringLiteral(":probabilities"), t.forecastProbabilitiesTitle(),
                                                 QStringLiteral("percent"), m_input.horizons,
                                                 directionProbabilityRows(symbol, m_input.shown, context), t));
        column->addWidget(forecastNote(t.forecastProbabilityRemark(), false, QStringLiteral("forecast-probability-remark:") + symbol));
    }
    if (!m_input.fullMode)
        return;
    // The tile gets a builder instead of finished widgets and hands it the layout to fill. The
    // builder uses the card itself, so it must not be run after the card is gone; the tile lives
    // in the card's layout and goes with it.
    m_expander = new ForecastExpansionTile(symbol + QStringLiteral(":forecast-details-expand"), t.forecastDetailsTitle(),
                                           t.forecastDetailsSubtitle(), [this](QVBoxLayout *children) { addDetails(children); },
                                           m_input.detailsOpen);
    // The card only reports the change. An owner that wants the tile to stay open when it makes a
    // new card has to keep the value and pass it in as detailsOpen.
    connect(m_expander, &ForecastExpansionTile::toggled, this, [this](bool open) {
        if (m_input.onDetailsToggled)
            m_input.onDetailsToggled(open);
    });
    column->addWidget(m_expander);
}

// Adds the detail panels to the given layout, which is the card's own column in views 1 and 2 and
// the tile's in view 0. The order of the calls is the order on screen. Readiness, reliability,
// baselines, context and research can appear without a published record; what follows them cannot.
void ForecastDetailsCard::addDetails(QVBoxLayout *column)
{
    using namespace forecast_card_parts;
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    const ForecastCardContext context = contextFor(this, m_input);
    const int view = m_input.viewIndex;
    const QString &symbol = m_symbol;
    // In view 1 with a published record this panel is left out, because addTradeRisks adds one
    // with the same id when it finds no books. At most one readiness panel is made that way.
    if (view != 1 || !m_hasShadow) {
        const QString title = view == 1 ? symbol + QStringLiteral(" · ") + t.forecastReadinessCaption() : t.forecastReadinessCaption();
        column->addWidget(horizonComparisonPanel(symbol + QStringLiteral(":readiness"), title, QStringLiteral("visibility"),
                                                 m_input.horizons, readinessRows(m_input.shown, m_input.all, context), t));
    }
    addReliability(column);
    addShadowBaselines(column);
    if (view == 0) {
        // Takes the first context found in the order of allOrder and looks at all records, not
        // only the shown ones. A null result leaves the whole panel out.
        if (const ForecastHigherContext *frames = firstHigherTimeframeContext(m_input.all, m_input.allOrder)) {
            auto *content = new QWidget;
            auto *inner = new QVBoxLayout(content);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->setSpacing(ui::kSpacingS);
            const QString id = symbol + QStringLiteral(":context");
            // The columns here are three fixed time frames and not the card's horizons, so the
            // table is made directly instead of through horizonComparisonPanel. The context rows
            // have to keep to the same three columns.
            auto *table = new ForecastMetricsTable(MetricsTableModel{id, t.forecastCardMetric(),
                                                                     {QStringLiteral("1w"), QStringLiteral("1d"), QStringLiteral("12h")},
                                                                     higherTimeframeContextRows(*frames, context)});
            table->setAccessibleName(t.forecastContextTitle());
            inner->addWidget(table);
            // One record with as-of context inputs is enough to choose the note about inputs.
            inner->addWidget(forecastNote(anyAsOfContextInputs(m_input.all) ? t.forecastContextNoteInputs()
                                                                            : t.forecastContextNoteDescriptive()));
            // The holder exists only for the space above the panel. Its widgets are made without a
            // parent and get their owner when they are added to a layout.
            auto *holder = new QWidget;
            auto *margin = new QVBoxLayout(holder);
            margin->setContentsMargins(0, ui::kSpacingS, 0, 0);
            margin->addWidget(forecastPanel(id, t.forecastContextTitle(), content, QStringLiteral("calendar_view_week")));
            column->addWidget(holder);
        }
    }
    // Comes before the check for published records, so historical research is shown even when
    // there is no forecast to validate.
    if (view == 2)
        addResearch(column);
    // From here on the panels describe published records. View 2 ends with validation and view 1
    // with trade risks, which leaves prices, timing and the drift warning to view 0.
    if (!m_hasShadow)
        return;
    if (view == 2)
        return addValidation(column);
    if (view == 1)
        return addTradeRisks(column);
    column->addWidget(horizonComparisonPanel(symbol + QStringLiteral(":prices"), t.forecastPriceEstimatesTitle(),
                                             QStringLiteral("price_change"), m_input.horizons,
                                             priceEstimateRows(m_input.shown, context), t));
    column->addWidget(horizonComparisonPanel(symbol + QStringLiteral(":timing"), t.forecastTimingTitle(), QStringLiteral("schedule"),
                                             m_input.horizons, dataTimingRows(m_input.shown, context), t));
    if (anyPublishedDriftWarning(m_input.shown))
        column->addWidget(forecastNote(t.forecastDriftNote(), true, symbol + QStringLiteral(":drift-warning")));
}

// Runs in each view but adds nothing, notes included, when no shown record has reliability data.
// Only view 2 passes true to reliabilityRows.
void ForecastDetailsCard::addReliability(QVBoxLayout *column)
{
    using namespace forecast_card_parts;
    if (!anyReliability(m_input.shown))
        return;
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    const ForecastCardContext context = contextFor(this, m_input);
    column->addWidget(horizonComparisonPanel(m_symbol + QStringLiteral(":reliability"), t.forecastReliabilityTitle(),
                                             QStringLiteral("fact_check"), m_input.horizons,
                                             reliabilityRows(m_input.shown, context, m_input.viewIndex == 2), t));
    column->addWidget(forecastNote(t.forecastReliabilityNote()));
    column->addWidget(forecastNote(t.forecastBandNote()));
}

// Makes a tile whose open state belongs to the owner of the card: it is asked for by key at
// creation and reported under the same key on each toggle. The key must therefore be stable and
// unique per section, or sections would share a state.
ForecastExpansionTile *ForecastDetailsCard::sectionTile(const QString &key, const QString &title, const QString &subtitle,
                                                        std::function<void(QVBoxLayout *)> build)
{
    // Without a callback the section starts closed.
    const bool open = m_input.sectionOpen ? m_input.sectionOpen(key) : false;
    auto *tile = new ForecastExpansionTile(key, title, subtitle, std::move(build), open);
    // The key is captured by value because the connection lasts longer than this call.
    connect(tile, &ForecastExpansionTile::toggled, this, [this, key](bool now) {
        if (m_input.onSectionToggled)
            m_input.onSectionToggled(key, now);
    });
    return tile;
}

void ForecastDetailsCard::addShadowBaselines(QVBoxLayout *column)
{
    using namespace forecast_card_parts;
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    const ForecastCardContext context = contextFor(this, m_input);
    // Not const, since the rows of each book are moved out below. The book choice is passed in
    // every view, but shadowBaselineSection applies it only in view 1.
    ShadowBaselineSection section =
        shadowBaselineSection(m_symbol, m_input.shown, context, m_input.viewIndex, m_input.choices.book);
    // The live-book note is shown only together with at least one book.
    if (section.books.isEmpty())
        return;
    if (!section.liveNote.isEmpty())
        column->addWidget(forecastNote(section.liveNote, section.liveNoteWarning));
    column->addWidget(forecastNote(t.forecastBaselineGeneralNote()));
    for (ShadowBaselineBook &book : section.books) {
        // Two different names for one book: for symbol ABC and book b1 the panel and table use
        // ABC:baseline:b1, while the open state is kept under forecast-baseline:ABC:b1. Changing
        // the second form loses the states an owner has stored.
        const QString id = m_symbol + QStringLiteral(":baseline:") + book.key;
        const QString key = QStringLiteral("forecast-baseline:") + m_symbol + QLatin1Char(':') + book.key;
        MetricsTableModel model{id, t.forecastCardMetric(), {}, std::move(book.rows)};
        // One label per horizon in the order of the input, the same horizons the rows were built
        // for, so that headings and cells line up.
        for (int h : m_input.horizons)
            model.columnLabels << horizonLabel(h);
        // The rows are already computed; only the table widget waits for the builder. The builder
        // owns its model and passes it on unchanged, so it does not depend on the local section
        // and can run again.
        auto *tile = sectionTile(key, t.forecastGroupMatched(), QString(), [model = std::move(model), id](QVBoxLayout *children) {
            auto *table = new ForecastMetricsTable(model);
            table->setProperty(kForecastElementKey, QStringLiteral("forecast-comparison:") + id);
            children->addWidget(table);
        });
        auto *holder = new QWidget;
        auto *margin = new QVBoxLayout(holder);
        margin->setContentsMargins(0, ui::kSpacingS, 0, 0);
        // The live book is marked by its own icon and the primary colour as accent; other books
        // get no accent.
        margin->addWidget(forecastPanel(id, book.title, tile, book.live ? QStringLiteral("radio_button_checked") : QStringLiteral("shield"),
                                        book.live ? std::optional<QColor>(ui::theme().colors().primary) : std::nullopt));
        column->addWidget(holder);
    }
}

void ForecastDetailsCard::addResearch(QVBoxLayout *column)
{
    using namespace forecast_card_parts;
    // Research is read from the reply as a whole and not from the single records, so without a
    // reply there is nothing to show.
    if (!m_input.reply)
        return;
    const ForecastCardContext context = contextFor(this, m_input);
    ResearchSection section = historicalResearchSection(m_symbol, m_input.reply->researchFor(m_symbol), context);
    if (section.children.isEmpty())
        return;
    // The builder gets its own copy of the horizons and takes over the children, as the locals of
    // this method are gone when the tile runs it later. The texts are looked up inside it for the
    // same reason.
    const QList<int> horizons = m_input.horizons;
    auto build = [children = std::move(section.children), horizons, this](QVBoxLayout *inner) {
        const l10n::AppLocalizations &t = l10n::catalogueOf(this);
        for (const ResearchElement &e : children) {
            // An element is a note, a panel over the card's horizons, or a panel whose table
            // brings its own columns. A note is drawn as a warning only for the Warning kind.
            if (e.kind != ResearchElement::Kind::Panel) {
                inner->addWidget(forecastNote(e.text, e.kind == ResearchElement::Kind::Warning));
            } else if (e.perHorizon) {
                inner->addWidget(horizonComparisonPanel(e.id, e.title, e.icon, horizons, e.table.rows, t));
            } else {
                auto *holder = new QWidget;
                auto *margin = new QVBoxLayout(holder);
                margin->setContentsMargins(0, ui::kSpacingS, 0, 0);
                auto *table = new ForecastMetricsTable(e.table);
                table->setAccessibleName(e.title);
                margin->addWidget(forecastPanel(e.id, e.title, table, e.icon));
                inner->addWidget(holder);
            }
        }
    };
    auto *tile = sectionTile(QStringLiteral("forecast-research:") + m_symbol + QStringLiteral(":expanded"), section.title,
                             section.subtitle, std::move(build));
    tile->setObjectName(m_symbol + QStringLiteral(":research-expand"));
    auto *holder = new QWidget;
    auto *margin = new QVBoxLayout(holder);
    margin->setContentsMargins(0, ui::kSpacingS, 0, 0);
    margin->addWidget(tile);
    column->addWidget(holder);
}

// Lays out the evidence of view 2 from the held-out result through the walk-forward folds to the
// current and rolling forward results. Called only when a shown record is published.
void ForecastDetailsCard::addValidation(QVBoxLayout *column)
{
    using namespace forecast_card_parts;
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    const ForecastCardContext context = contextFor(this, m_input);
    const QString &symbol = m_symbol;
    // All panels here share icon and horizons, so only the id suffix, the title and the rows vary.
    // The suffix follows the symbol and must differ per panel.
    const auto panel = [&](const QString &id, const QString &title, QList<MetricsTableRow> rows) {
        column->addWidget(horizonComparisonPanel(symbol + id, title, QStringLiteral("fact_check"), m_input.horizons,
                                                 std::move(rows), t));
    };
    column->addWidget(forecastNote(t.forecastCalibrationNote()));
    if (anyPreRefitScope(m_input.shown))
        column->addWidget(forecastNote(t.forecastPreRefitNote()));
    panel(QStringLiteral(":held-out"), t.forecastHeldOutTitle(), evidenceProcessingSection(m_input.shown, ForecastEvidenceKind::Validation, context));
    // The largest fold count over the horizons decides how many panels there are, so a horizon
    // with fewer folds still appears in the later ones.
    const int folds = maxWalkForwardFolds(m_input.shown, m_input.horizons);
    // Folds are numbered from 1 in ids and titles but indexed from 0 in the data: with 3 folds, n
    // runs 1 to 3 and the index passed is 0 to 2. With no folds the loop adds nothing.
    for (int n = 1; n <= folds; ++n)
        panel(QStringLiteral(":fold:") + QString::number(n), t.forecastFoldTitle(n),
              evidenceProcessingSection(m_input.shown, ForecastEvidenceKind::Validation, context, false, n - 1));
    panel(QStringLiteral(":current"), t.forecastCurrentForwardTitle(),
          evidenceProcessingSection(m_input.shown, ForecastEvidenceKind::ForwardValidation, context, true));
    // The rolling panel needs at least one record with a forward policy; its title names the
    // window from windowDays.
    if (anyForwardPolicy(m_input.shown))
        panel(QStringLiteral(":rolling"), t.forecastRollingForwardTitle(windowDays()),
              evidenceProcessingSection(m_input.shown, ForecastEvidenceKind::ForwardPolicyValidation, context, true));
    column->addWidget(forecastNote(t.forecastDependentOutcomesNote()));
}

// Collects copies of the shown records in horizon order and leaves the choice of the window to
// rollingWindowDays. The reply's own window goes along as a second source, or an empty figure
// without a reply.
int ForecastDetailsCard::windowDays() const
{
    QList<ForecastRecord> records;
    for (int h : m_input.horizons) {
        // A horizon without an entry and one stored as null both give null here and are skipped.
        if (const ForecastRecord *r = m_input.shown.value(h, nullptr))
            records.append(*r);
    }
    return rollingWindowDays(records, m_input.reply ? m_input.reply->validationWindowDays : ForecastFigure{});
}

void ForecastDetailsCard::addTradeRisks(QVBoxLayout *column)
{
    using namespace forecast_card_parts;
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    const ForecastCardContext context = contextFor(this, m_input);
    const QString &symbol = m_symbol;
    // One value serves both the rows and the scope note, so the two cannot name different windows.
    const int days = windowDays();
    const QList<TradeRiskBook> books = tradeRiskBooks(symbol, m_input.shown, m_input.all, m_input.choices, context, days);
    // Without books the readiness panel takes their place; addDetails left it out for this case,
    // so view 1 is not left without an explanation.
    if (books.isEmpty()) {
        column->addWidget(horizonComparisonPanel(symbol + QStringLiteral(":readiness"),
                                                 symbol + QStringLiteral(" · ") + t.forecastReadinessCaption(),
                                                 QStringLiteral("visibility"), m_input.horizons,
                                                 readinessRows(m_input.shown, m_input.all, context), t));
        column->addWidget(forecastNote(t.forecastNoOpenTrades()));
        return;
    }
    column->addWidget(forecastNote(t.forecastRollingScopeNote(days)));
    column->addWidget(forecastNote(t.forecastRollingSamplesNote()));
    for (const TradeRiskBook &book : books)
        column->addWidget(horizonComparisonPanel(symbol + QStringLiteral(":book:") + book.key,
                                                 symbol + QStringLiteral(" · ") + book.label, QStringLiteral("shield"),
                                                 m_input.horizons, book.rows, t));
}

// The missing published record is tested first, so the caution border also wins in view 1. Worked
// out at each paint, it follows a change of theme.
QColor ForecastDetailsCard::borderColor() const
{
    using namespace forecast_card_parts;
    const ui::ColorScheme &c = ui::theme().colors();
    if (!m_hasShadow)
        return withAlpha(cautionColor(c), kHalf);
    if (m_input.viewIndex == 1)
        return withAlpha(c.primary, kHalf);
    return c.outlineVariant;
}

// Paints only the background and border over the full widget; the panels are child widgets and
// draw themselves on top.
void ForecastDetailsCard::paintEvent(QPaintEvent *)
{
    const ui::ColorScheme &c = ui::theme().colors();
    QPainter p(this);
    ui::paintRoundedBox(p, QRectF(rect()), {c.surfaceContainerLow, borderColor(), ui::kRadiusL});
}

} // namespace analytics
