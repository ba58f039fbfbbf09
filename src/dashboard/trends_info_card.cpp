/*
 * Shows one of three views (the table selector, the open trades or the daily report) and keeps it
 * in step with the page state. Each change of the state runs refresh(), which works out the
 * permitted tabs, the view and the table list, and rebuilds only the parts that differ from what
 * is displayed. A chosen tab is written to the state, and refresh() reads it back from there. The
 * trade views come from the widget registry and reach the state through an adapter, which must
 * outlive them. A chosen table opens as a detail page.
 */
#include "dashboard/trends_info_card.h"

#include "core/json.h"
#include "core/json_coercion.h"
#include "dashboard/dashboard_page_state.h"
#include "dashboard/section_cards.h"
#include "widget_kit/trades_tab.h"
#include "l10n/catalogue.h"
#include "settings/widgets/widget_guide.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/label.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/column_labels.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace dashboard {

namespace trends_info_parts {
constexpr int kSelectorMinWidth = 72;
constexpr int kSelectorMaxWidth = 240;
constexpr char kGenericTableKind[] = "generic_table";

// The page state as the trade views of the card see it.
class PageTradesTab : public widget_kit::TradesTab {
public:
    // Holds a reference and caches nothing: each getter reads the state at the moment of the call,
    // so the state must outlive the adapter.
    explicit PageTradesTab(DashboardPageState &state) : m_state(state) {}
    ui::Notifier &changes() override { return m_state; }
    const QList<widget_kit::OpenTradeRow> &openTrades() const override { return m_state.openTradeRows(); }
    bool openTradesLoading() const override { return m_state.openTradesLoading(); }
    QString openTradesSortColumn() const override { return m_state.openTrades().sortKey(); }
    bool openTradesSortAscending() const override { return m_state.openTrades().sortAscending(); }
    void sortOpenTradesBy(const QString &column) override
    {
        // The sort runs inside the state's update() rather than directly on the trades, because
        // the state is also the notifier that changes() hands to the views.
        m_state.update([&] { m_state.openTrades().sortOpenTradesBy(column); });
    }
    void reloadOpenTrades() override
    {
        // The hook is optional; without it a reload does nothing.
        if (m_state.hooks().loadOpenTrades)
            ui::startDetached(&m_state, m_state.hooks().loadOpenTrades(), "Error loading open trades: ");
    }
    const std::optional<widget_kit::PnlReport> &dailyReport() const override { return m_state.dailyReport(); }
    bool dailyReportLoading() const override { return m_state.dailyReportLoading(); }
    bool showTotalPnl() const override { return m_state.showTotalPnl(); }
    void setShowTotalPnl(bool shown) override { m_state.setShowTotalPnl(shown); }
    void showDetailPage(const QString &kind, EmbeddedBuilder buildEmbedded, std::function<QWidget *()> buildFullScreen) override
    {
        // No widget is made here. The page carries the two builders, moved in, for whoever shows
        // it.
        auto page = std::make_shared<DashboardDetailPage>();
        page->kind = kind;
        page->buildEmbedded = std::move(buildEmbedded);
        page->buildFullScreen = std::move(buildFullScreen);
        m_state.showDetailPage(std::move(page));
    }

private:
    DashboardPageState &m_state;
};

} // namespace trends_info_parts

void openGenericTable(DashboardPageState &state, const widget_kit::WidgetKinds &kinds, const QWidget *context, const QString &id)
{
    using namespace trends_info_parts;
    if (id.isEmpty())
        return;
    QString name;
    for (const GenericTableEntry &table : state.genericTables()) {
        if (table.id == id) {
            name = table.name;
            break;
        }
    }
    // The plain name is the fallback for the label, and the id the fallback for the name: an id
    // "t1" missing from the state's tables is passed on with "t1" as its text, so the title is not
    // left blank.
    const QString title = widget_kit::columnLabelOr(context, id, name.isEmpty() ? id : name);
    auto page = std::make_shared<DashboardDetailPage>();
    page->kind = QString::fromLatin1(kGenericTableKind);
    // The builders run after this function has returned, so they hold a pointer to the registry,
    // which must outlive the page, and copies of the id and title. The title therefore keeps the
    // language it was opened in.
    const widget_kit::WidgetKinds *registry = &kinds;
    // The table browser: the registry's signal tables page, opened on this table.
    page->buildEmbedded = [registry, id, title](std::function<void()> onBack, std::function<void()> onOpenFullScreen) {
        widget_kit::HostedWidgetParams params;
        params.initialSymbol = id;
        params.viewState = QVariantMap{{QStringLiteral("table"), id}, {QStringLiteral("title"), title},
                                       {QStringLiteral("embedded"), true}};
        params.onBack = std::move(onBack);
        // Adapts the two callback shapes: the widget passes a QVariant that the page's callback
        // does not take, so it is dropped. The check matters because calling an empty
        // std::function throws.
        params.onOpenFullScreen = [onOpenFullScreen](const QVariant &) {
            if (onOpenFullScreen)
                onOpenFullScreen();
        };
        widget_kit::HostedWidget *w = registry->create(QString::fromLatin1(widget_kit::kind::kSignalTables), params);
        // create() may return null; the builder then returns null as well, and its caller has to
        // cope with that.
        return w ? w->widget() : nullptr;
    };
    // The full-screen variant gets neither a back nor a full-screen callback, and its view state
    // says it is not embedded.
    page->buildFullScreen = [registry, id, title]() {
        widget_kit::HostedWidgetParams params;
        params.fullScreen = true;
        params.viewState = QVariantMap{{QStringLiteral("table"), id}, {QStringLiteral("title"), title},
                                       {QStringLiteral("embedded"), false}};
        widget_kit::HostedWidget *w = registry->create(QString::fromLatin1(widget_kit::kind::kSignalTables), params);
        return w ? w->widget() : nullptr;
    };
    state.showDetailPage(std::move(page));
}

TrendsInfoCard::TrendsInfoCard(DashboardPageState &state, const widget_kit::WidgetKinds &kinds,
                               std::function<void(const QString &)> openTable, QWidget *parent)
    : ui::Screen(parent), m_state(state), m_kinds(kinds), m_openTable(std::move(openTable)),
      m_tradesTab(std::make_unique<trends_info_parts::PageTradesTab>(state))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Without a callback from the caller, a chosen table opens as a detail page of this card's own
    // state.
    if (!m_openTable) {
        m_openTable = [this](const QString &id) { openGenericTable(m_state, m_kinds, this, id); };
    }
    connect(&m_state, &ui::Notifier::changed, this, &TrendsInfoCard::refresh);
    // If the state is not mounted yet this builds nothing, and the card stays empty until a change
    // finds it mounted.
    refresh();
    applyTextsAndStyle();
}

TrendsInfoCard::~TrendsInfoCard()
{
    // The hosted view goes first: it holds the trades interface.
    delete m_view;
    m_view = nullptr;
}

void TrendsInfoCard::refresh()
{
    if (!m_state.mounted())
        return;
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    QList<WorkspaceTab> tabs;
    // The table view is the default, and a remembered view counts only if its tab is permitted
    // now. If the state still says kPnl but the subadmin gate no longer passes, no tab matches and
    // the table view is shown.
    QString view = widget_kit::sectionId(widget_kit::view::kRecords);
    if (m_state.canSeeOpenTrades()) {
        tabs << WorkspaceTab{widget_kit::sectionId(widget_kit::view::kRecords), QStringLiteral("table_chart"), t.sectionTrendsInfo()}
             << WorkspaceTab{widget_kit::sectionId(widget_kit::view::kOpenTrades), QStringLiteral("admin_panel_settings"), t.sectionOpenTrades()};
        if (m_state.passesSubadminTradeGate())
            tabs << WorkspaceTab{widget_kit::sectionId(widget_kit::view::kPnl), QStringLiteral("calendar_month"), t.sectionDailyReport()};
        for (const WorkspaceTab &tab : tabs) {
            if (tab.id == m_state.trendsInfoView())
                view = tab.id;
        }
    }
    QStringList ids;
    for (const WorkspaceTab &tab : tabs)
        ids << tab.id + QLatin1Char('/') + tab.title;
    // Ids and titles both go into the signature, as in "a/X,b/Y", so a change of permissions or of
    // language updates the tabs, while other state changes leave them alone.
    const QString signature = ids.join(QLatin1Char(','));
    if (signature != m_tabsSignature) {
        m_tabsSignature = signature;
        if (tabs.isEmpty()) {
            delete m_tabs;
            m_tabs = nullptr;
        } else {
            if (!m_tabs) {
                m_tabs = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kTabs));
                m_tabs->setContentsMargins(0, 0, 0, ui::kSpacingS);
                connect(m_tabs, &ui::SegmentedChoice::changed, this,
                        [this](const QVariant &v) { m_state.setTrendsInfoView(v.toString()); });
                // Index 0 keeps the tabs above the view even when they are first permitted after a
                // view was already added to the column.
                m_column->insertWidget(0, m_tabs);
            }
            // New titles (another language) relabel the same choice; the focus stays where it was.
            QList<ui::SegmentOption> options;
            for (const WorkspaceTab &tab : tabs)
                options.append({tab.id, tab.iconName, tab.title});
            m_tabs->setOptions(options);
        }
    }
    // Set on every refresh, since the view can change while the set of tabs stays the same.
    if (m_tabs)
        m_tabs->setSelected(view);
    // An unchanged view is kept, so a state change does not throw away the widget the user is
    // working in.
    if (view != m_shownView)
        showView(view);

    // The selector exists only in the table view, and showView() makes and clears it together with
    // m_progress and m_selectorField, so this one check covers all three.
    if (m_selector) {
        const bool loading = m_state.tablesLoading();
        m_progress->setVisible(loading);
        m_selectorField->setVisible(!loading);
        QStringList tableIds;
        QList<ui::MenuEntry> entries;
        for (const GenericTableEntry &table : m_state.genericTables()) {
            const QString &id = table.id;
            const QString &name = table.name;
            // An entry needs both texts.
            if (id.isEmpty() || name.isEmpty())
                continue;
            entries.append({id, widget_kit::columnLabelOr(this, id, name), true, QStringLiteral("trends-info-table:") + id});
            // The signature uses the displayed label, not the raw name: "t1=Trends" changes when
            // only the translation does, and the menu is then filled again.
            tableIds << id + QLatin1Char('=') + entries.last().text;
        }
        const QString tablesSignature = tableIds.join(QLatin1Char(','));
        if (tablesSignature != m_tablesSignature) {
            m_tablesSignature = tablesSignature;
            m_selector->setItems(entries);
        }
    }
}

void TrendsInfoCard::showView(const QString &view)
{
    // Deleting the view deletes its children too, so the pointers to them are cleared with it;
    // refresh() and retranslate() test them for null. Clearing the tables signature makes the
    // calling refresh() fill the new selector even when the table list itself has not changed.
    delete m_view;
    m_view = nullptr;
    m_hosted = nullptr;
    m_title = nullptr;
    m_guide = nullptr;
    m_progress = nullptr;
    m_selector = nullptr;
    m_selectorField = nullptr;
    m_tablesSignature.clear();
    m_shownView = view;
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    if (view != QLatin1String(widget_kit::view::kRecords)) {
        SectionBuildPhase phase;
        widget_kit::HostedWidgetParams params;
        params.tradesTab = m_tradesTab.get();
        // refresh() passes only the three known view ids, so whatever is neither the table view
        // nor kPnl here is the open trades view.
        m_hosted = m_kinds.create(QString::fromLatin1(view == QLatin1String(widget_kit::view::kPnl) ? widget_kit::kind::kTodayPnlCard
                                                                                        : widget_kit::kind::kOpenTradesCard),
                                  params);
        // If the registry returns null, a bare widget stands in, so the column still gets a view
        // and m_view is set.
        m_view = m_hosted ? m_hosted->widget() : new QWidget;
        m_column->addWidget(m_view);
        return;
    }
    m_view = ui::keyed(new QWidget, QString::fromLatin1(kRecords));
    auto *column = new QVBoxLayout(m_view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    auto *titleRow = new QHBoxLayout;
    m_title = ui::label(ui::TextRole::SectionTitle, t.sectionTrendsInfo());
    // With the width hint ignored, a long title cannot force the card wider; the stretch gives it
    // the space the guide button leaves.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(m_title, 1);
    m_guide = new settings::WidgetGuideButton(QStringLiteral("trends-info"), t.sectionTrendsInfo());
    titleRow->addWidget(m_guide);
    column->addLayout(titleRow);

    auto *card = new ui::Card;
    auto *row = new QHBoxLayout;
    row->setSpacing(ui::kSpacingL);
    auto *icon = new QLabel;
    icon->setPixmap(ui::materialIcon(QStringLiteral("table_chart"), ui::theme().colors().primary, ui::kIconSize)
                        .pixmap(ui::kIconSize, ui::kIconSize));
    row->addWidget(icon);
    m_progress = ui::keyed(new QProgressBar, QString::fromLatin1(kTablesLoading));
    // An empty range makes Qt show a busy indicator instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    row->addWidget(m_progress, 1);
    m_selector = ui::keyed(new ui::CompactDropdown, QString::fromLatin1(kTableSelector));
    m_selector->setHint(t.selectAnalysisView());
    m_selector->setOnChanged([this](const QVariant &value) {
        if (m_openTable)
            m_openTable(value.toString());
    });
    m_selectorField = new ui::CompactDropdownField(m_selector, trends_info_parts::kSelectorMinWidth,
                                                   trends_info_parts::kSelectorMaxWidth, t.selectAnalysisView());
    // The field and the progress bar share the row with equal stretch; refresh() shows one and
    // hides the other, depending on whether the tables are loading.
    row->addWidget(m_selectorField, 1, Qt::AlignLeft);
    card->body()->addLayout(row);
    column->addWidget(card);
    m_column->addWidget(m_view);
}

void TrendsInfoCard::retranslate()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    // These widgets are null while a trade view is shown, hence the checks.
    if (m_title)
        m_title->setText(t.sectionTrendsInfo());
    if (m_guide)
        m_guide->setTitle(t.sectionTrendsInfo());
    if (m_selector) {
        m_selector->setHint(t.selectAnalysisView());
        ui::setPlainToolTip(m_selector, t.selectAnalysisView());
    }
    // The tab titles and the tables' names follow the language too (their signatures change).
    refresh();
}

} // namespace dashboard
