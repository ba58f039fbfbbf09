/*
 * Shows either the list of shadow books or the list of their trades as a paged, sortable and
 * filterable table inside a hosted card or a full-screen page. User input edits the view state
 * held by m_state, whose changed signal runs rebuild, which filters the rows, picks the page and
 * refreshes the filter bar and table. Both are guarded by signature strings, so widgets are made
 * anew only when what they show differs. ShadowTableModel supplies text, colours and row keys,
 * while rebuildTable lays real widgets over some cells and carries them across model resets. The
 * constructor must create the state first, then the widgets, then the texts, and only then the
 * first rebuild.
 */
#include "signals/shadow_books/shadow_books_view.h"

#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "platform/services.h"
#include "settings/widgets/pagination_bar.h"
#include "settings/widgets/widget_guide.h"
#include "settings/widgets/widget_status_header.h"
#include "signal_vocabulary/label_formatters.h"
#include "signal_vocabulary/shadow_book_labels.h"
#include "signals/shadow_books/shadow_book_dialogs.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/themed_menu_frame.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/card_height.h"
#include "widget_kit/column_labels.h"
#include "widget_kit/hosted_frame.h"
#include "widget_kit/signed_value_color.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <climits>

namespace sig {
namespace shadow_view_parts {

using L = l10n::AppLocalizations;

constexpr int kChartButtonSize = 16;

// The table's horizontal bar follows sideways scrolling only: a vertical wheel over it is
// left to the page around the table.
class HorizontalOnlyWheel : public QObject {
public:
    using QObject::QObject;

protected:
    // Ignoring the event and still returning true keeps the scroll bar from acting on it while Qt
    // passes it on to the parent widget. A wheel step with deltas x 0 and y 120 is turned away, x
    // 120 and y 0 scrolls the table, and equal amounts also go to the bar because the comparison
    // is strict.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            if (qAbs(wheel->angleDelta().y()) > qAbs(wheel->angleDelta().x())) {
                wheel->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// S sorts the table by the column of its current cell, as a tap on that header would.
class SortKey : public QObject {
public:
    // The table is also the QObject parent, so the filter is destroyed together with the table it
    // points to.
    SortKey(QTableView *table, std::function<void(int)> sort) : QObject(table), m_table(table), m_sort(std::move(sort)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // S with Shift, Ctrl or another modifier passes through, as does S while no cell is
            // current, since there is then no column to sort by.
            if (key->key() == Qt::Key_S && key->modifiers() == Qt::NoModifier && m_table->currentIndex().isValid()) {
                m_sort(m_table->currentIndex().column());
                // Consuming the key keeps it from the table's own type-ahead search, which would
                // otherwise move the current row.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView *m_table;
    std::function<void(int)> m_sort;
};

// The order here is the column order of the books table, so it must match the order of the cells
// in each row from buildShadowBookCells and the column constants used with them. The length of the
// list also becomes the model's column count.
QStringList bookHeaders(const L &l)
{
    return {l.shadowBook(),       l.shadowProfiles(),  l.shadowTrades(), l.shadowOpen(),          l.shadowClosed(),
            l.shadowTotalWin(),   l.shadowTotalLoss(), l.shadowWinRate(), l.shadowNetR(),          l.shadowAvgR(),
            l.shadowNetRAfterCosts(), l.shadowLateness(), l.shadowDetails()};
}

// Follows the same ordering rule as bookHeaders, for the cells from buildShadowTradeCells. The sl
// and tp headings come from the shared column labels, which need a widget as context.
QStringList tradeHeaders(const L &l, const QWidget *context)
{
    return {l.shadowSymbol(),      l.shadowTimeframe(), l.shadowDirection(),
            l.shadowBook(),        l.shadowEntryTime(), l.shadowEntryPrice(),
            widget_kit::columnLabel(context, QStringLiteral("sl")),
            widget_kit::columnLabel(context, QStringLiteral("tp")),
            l.shadowStatus(),      l.shadowExitPrice(), l.shadowExitTime(),
            l.shadowExitReason(),  l.shadowResultR(),   l.shadowLateness()};
}

// The property of a cell widget the view keeps for the next page: the table's reset hides it
// instead of deleting it.
constexpr char kKeptCellProperty[] = "shadowKeptCell";

// A model reset makes the table release each index widget through its delegate, and the stock
// delegate deletes it. This one leaves marked widgets alive, so rebuildTable can place them again,
// and whoever marks a widget takes over deleting it.
class KeptCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (editor && editor->property(kKeptCellProperty).toBool())
            return;
        QStyledItemDelegate::destroyEditor(editor, index);
    }
};

// Marks the widget and hands it back, so the call can be nested inside setIndexWidget.
// dropKeptCells takes the mark off again.
QWidget *keptCell(QWidget *cell)
{
    cell->setProperty(kKeptCellProperty, true);
    return cell;
}

// A cell the table covers with a widget of its own (its text stays for assistive technology).
bool widgetCell(bool trades, int column)
{
    // The trades table covers its symbol column only, while the books table covers the first
    // column and the details column.
    return trades ? column == kShadowTradeSymbolColumn : column == 0 || column == kShadowBookDetailsColumn;
}

} // namespace shadow_view_parts

// ---- Model -------------------------------------------------------------------------------------

ShadowTableModel::ShadowTableModel(QObject *parent) : QAbstractTableModel(parent) {}

// Swaps the whole page inside one reset, so no view can read new headers against old cells. Each
// row needs at least as many cells as there are headers, because data checks the column against
// the header count alone, and rowKeys needs one entry per row. The reset also detaches the table's
// index widgets, so the caller has to place them again afterwards.
void ShadowTableModel::setPage(bool trades, QStringList headers, std::vector<QString> rowKeys,
                               std::vector<std::vector<ShadowCell>> cells)
{
    beginResetModel();
    m_trades = trades;
    m_headers = std::move(headers);
    m_rowKeys = std::move(rowKeys);
    m_cells = std::move(cells);
    endResetModel();
}

int ShadowTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_cells.size());
}

int ShadowTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ShadowTableModel::data(const QModelIndex &index, int role) const
{
    using namespace shadow_view_parts;
    // Checks against the page held now, so an index that lies beyond a shorter new page gives an
    // empty value instead of reading past the vectors.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const ShadowCell &c = cell(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        // A covered cell gives no display text, since it would otherwise be painted underneath the
        // widget.
        return widgetCell(m_trades, index.column()) ? QVariant() : QVariant(c.text);
    case Qt::AccessibleTextRole:
        return c.text;
    case Qt::ToolTipRole:
        return c.tooltip.isEmpty() ? QVariant() : QVariant(ui::plainToolTip(c.tooltip));
    case Qt::ForegroundRole: {
        // A tone without a colour of its own yields an invalid QColor; the empty value returned
        // then leaves the text in the table's normal colour.
        const QColor color = rToneColor(c.tone);
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (isNumericShadowColumn(m_trades, index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case RowKeyRole:
        // The key names the row independently of its position, which lets rebuildTable find the
        // current row again after a sort or a new page.
        return m_rowKeys.at(size_t(index.row()));
    default:
        return {};
    }
}

QVariant ShadowTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_headers.at(section);
    // Uses the same numeric test as the cells, so a heading lines up with the values under it.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(
            (isNumericShadowColumn(m_trades, section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

// ---- View --------------------------------------------------------------------------------------

MacdShadowBooksView::MacdShadowBooksView(ShadowBooksServices services, const widget_kit::HostedWidgetParams &params,
                                         QWidget *parent)
    : HostedFrameWidget(kShadowViewKey, params, parent), m_services(std::move(services))
{
    using L = l10n::AppLocalizations;
    // Passes pointers to the catalogue's methods rather than finished strings.
    setHeaderTextIds({&L::shadowTitle, &L::shadowSubtitle, &L::shadowOpenFullScreen, &L::shadowRefresh});
    // api and session are dereferenced unchecked, so both must be set. Preferences may be null,
    // and the platform's own are used then.
    m_state = std::make_unique<MacdShadowBooksState>(*m_services.api, *m_services.session,
                                                     m_services.preferences ? *m_services.preferences : platform::preferences());
    // Connected before the widgets exist; rebuild returns at once while m_table is still null.
    connect(m_state.get(), &ui::Notifier::changed, this, &MacdShadowBooksView::rebuild);
    bool lastLoading = false;
    // Reports only the moments when loading starts or stops, although changed also fires for other
    // edits. lastLoading is captured by value in a mutable lambda, so the connection keeps its own
    // copy from one signal to the next and starts from false.
    connect(m_state.get(), &ui::Notifier::changed, this, [this, lastLoading]() mutable {
        if (m_state->loading() == lastLoading)
            return;
        lastLoading = m_state->loading();
        if (auto report = m_frame->params().onLoadingChanged) {
            const bool loading = lastLoading;
            // The value is copied for the delayed call, so the host hears the state of this
            // transition even if loading changes again before the callback runs.
            ui::afterFrame(this, [report, loading] { report(loading); });
        }
    });
    // The order matters: applyTexts and applyForm use widgets that buildSkeleton creates, and
    // rebuild fills them from the state.
    buildSkeleton();
    applyTexts();
    applyForm();
    rebuild();
}

MacdShadowBooksView::~MacdShadowBooksView()
{
    m_state->dispose();
}

// Judges by the width of the window, not of the view, so a narrow card in a wide window does not
// count as compact.
bool MacdShadowBooksView::compact() const
{
    const QWidget *w = window();
    return (w ? w->width() : width()) < kShadowCompactWidth;
}

// The form depends on the window's size, and before the view was placed in its parent window() was
// the view itself, so it is worked out again when shown.
void MacdShadowBooksView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyForm();
}

// The first hand-over starts the state, with a saved view if the host passes one. Later ones load
// only when they bring a new tick, and leave filters, sorting and page alone.
void MacdShadowBooksView::handHost(const widget_kit::HostHandOver &handOver)
{
    if (!handOver.first) {
        if (handOver.newTick)
            startLoad();
        return;
    }
    const QVariant &viewState = m_frame->params().viewState;
    std::optional<ShadowBooksViewState> initial;
    // canConvert alone would also accept another type that merely has a conversion; comparing the
    // type id admits an exact ShadowBooksViewState and nothing else. Anything else leaves initial
    // empty.
    if (viewState.canConvert<ShadowBooksViewState>() && viewState.userType() == qMetaTypeId<ShadowBooksViewState>())
        initial = viewState.value<ShadowBooksViewState>();
    // Must come before the search text is read below, because that text is taken from the state's
    // view and not from initial.
    ui::startDetached(this, m_state->start(initial), "Error loading MACD shadow books: ");
    // The copy's box shows the search it starts from, trimmed and in lower case.
    m_search->setText(m_state->view().searchText);
}

// New parameters can carry another available height, which decides the card's height outside full
// screen.
void MacdShadowBooksView::setHostParams(const widget_kit::HostedWidgetParams &params)
{
    m_frame->setHostParams(params);
    applyForm();
}

// Makes the next rebuild renew the filters and the table even when the data is unchanged. The
// table's signature holds no texts or colours, so without this its labels and icons would stay as
// they were. Both built signatures contain separators, so neither can equal the cleared one. Kept
// cells go as well, since reusing them would bring the old texts back. This does not rebuild by
// itself.
void MacdShadowBooksView::clearCaches()
{
    m_filterSignature.clear();
    m_tableSignature.clear();
    dropKeptCells();
    applyTexts();
}

// The counterpart of the first hand-over: a snapshot stored here is what handHost accepts as its
// starting view.
QVariant MacdShadowBooksView::viewState() const
{
    return QVariant::fromValue(m_state->snapshotViewState());
}

bool MacdShadowBooksView::isFullScreenCopy() const { return m_frame->fullScreen(); }

void MacdShadowBooksView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyForm();
}

// Shared by the refresh button, both retry buttons, new ticks and changes of the book filter.
void MacdShadowBooksView::startLoad()
{
    ui::startDetached(this, m_state->loadShadowBooks(), "Error fetching MACD shadow books: ");
}

// The one route by which this class edits filters, sorting, paging and the list shown. The time
// window is the exception, as it goes through selectShadowWindow.
void MacdShadowBooksView::change(const std::function<void(ShadowBooksViewState &)> &edit)
{
    m_state->changeView(edit);
}

// Call it after change, not before: a rebuild that stays on the same list puts the earlier
// sideways position back.
void MacdShadowBooksView::scrollTableToStart()
{
    if (m_table)
        m_table->horizontalScrollBar()->setValue(0);
}

// Opens the trades of one book, from a link in the table or from the details dialog. The trade
// filters are cleared so that an earlier symbol or status choice does not hide that book's trades;
// the filters of the books list and the search text stay.
void MacdShadowBooksView::selectShadowBook(const QString &bookKey)
{
    if (bookKey.isEmpty())
        return;
    // Compared before the edit, since view() holds the new key afterwards. The book filter is the
    // one drop-down choice that needs fresh data, so choosing the same book again only switches
    // the list.
    const bool differs = bookKey != m_state->view().bookFilter;
    change([&](ShadowBooksViewState &v) {
        v.showTrades = true;
        v.bookFilter = bookKey;
        v.symbolFilter.clear();
        v.timeframeFilter.clear();
        v.directionFilter.clear();
        v.statusFilter.clear();
        v.pageIndex = 0;
    });
    scrollTableToStart();
    if (differs)
        startLoad();
}

// Each list remembers its own sort column and direction, so switching between them loses neither.
// The page returns to the first because a new order puts other rows on the current one.
void MacdShadowBooksView::onShadowColumnSort(int column, bool ascending)
{
    change([&](ShadowBooksViewState &v) {
        if (v.showTrades) {
            v.tradesSortColumn = column;
            v.tradesSortAscending = ascending;
        } else {
            v.booksSortColumn = column;
            v.booksSortAscending = ascending;
        }
        v.pageIndex = 0;
    });
}

// Fits margins, card height and filter folding to the window's size. It runs on show, on resize
// and on new host parameters, so it must stay cheap and repeatable.
void MacdShadowBooksView::applyForm()
{
    if (!m_content)
        return;
    const QWidget *w = window();
    const QSize screen = w ? w->size() : size();
    if (m_frame->fullScreen()) {
        const bool landscape = screen.width() > screen.height();
        m_content->setContentsMargins(0, landscape ? kShadowFullScreenLandscapeGap : 0, 0, 0);
        // INT_MAX lies above any real width, so in a low full-screen window the filter bar counts
        // as narrow however wide it is, leaving the height to the table.
        m_filterBar->setBreakpoint(screen.height() < kShadowFoldedBelowHeight ? INT_MAX : ui::kFilterBarBreakpoint);
    } else {
        const bool narrow = screen.width() < kShadowCompactWidth;
        const int room = m_frame->params().availableHeight;
        // Zero or a negative height means the host gave no limit, which is passed on as an empty
        // optional rather than as a height of 0.
        const std::optional<int> available = room > 0 ? std::optional<int>(room) : std::nullopt;
        const int body = widget_kit::fitCardHeight(screen.width(), available,
                                                  narrow ? kShadowCardMinimumCompact : kShadowCardMinimum,
                                                  widget_kit::kCardTitleRowReserve);
        m_frame->fitCard(body);
        m_filterBar->setBreakpoint(ui::kFilterBarBreakpoint);
    }
}

// Creates the widgets that live as long as the view. Words come later from applyTexts and data
// from rebuild; the drop-downs are left out because rebuildFilters makes them on demand.
void MacdShadowBooksView::buildSkeleton()
{
    using namespace shadow_view_parts;
    const L &l = l10n::catalogueOf(this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *inner = new QWidget;
    root->addWidget(new ui::ThemedMenuFrame(inner), 1);

    auto *contentHost = new QWidget;
    m_content = new QVBoxLayout(contentHost);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(ui::kSpacingS);
    // The full-screen page has no title row of its own.
    widget_kit::HostedHeader *header = nullptr;
    // In full screen header stays null and is passed on like that, which is why rebuild asks the
    // frame for a header before using it.
    if (!m_frame->fullScreen()) {
        header = new widget_kit::HostedHeader(
            {{}, {}, {}, QString::fromLatin1(kShadowFullScreenKey), QString::fromLatin1(kShadowRefreshKey), {}});
        header->setSubtitleStyle(ui::TextRole::BodySmall, ui::kSpacingXxs);
        header->setButtonAlignment(Qt::AlignTop);
        header->setOpenFullScreenIcon(QStringLiteral("fullscreen"));
        header->addButton(settings::newWidgetGuideButton(QString::fromLatin1(kShadowGuideId), l.shadowTitle()));
        header->setOnRefresh([this] { startLoad(); });
    }
    widget_kit::HostedForm form;
    form.cardPadding = QMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    m_frame->place(inner, header, contentHost, form);

    // View switch.
    m_viewSwitch = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kShadowViewSwitchKey));
    // A value equal to the current list is dropped, so the selection that rebuild sets to match
    // the state cannot come back as an edit and reset the page.
    connect(m_viewSwitch, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        const bool trades = value.toBool();
        if (trades == m_state->view().showTrades)
            return;
        change([trades](ShadowBooksViewState &v) {
            v.showTrades = trades;
            v.pageIndex = 0;
        });
        scrollTableToStart();
    });
    m_viewSwitch->setFitsLabels(true);
    m_content->addWidget(m_viewSwitch);

    // Filter bar: drop-downs (rebuilt when their choices change), the window chips, the search
    // box and "Clear filters" (kept, so typing keeps the focus).
    m_filterBar = ui::keyed(new ui::CollapsibleFilterBar, QString::fromLatin1(kShadowFilterBarKey));
    m_controls = new QWidget;
    m_controlsFlow = new ui::FlowLayout(m_controls, ui::kSpacingS, ui::kSpacingS);
    m_windowChips = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kShadowWindowKey));
    // The window is chosen through the state's own asynchronous call instead of change. Choosing
    // the window already in use does nothing.
    connect(m_windowChips, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        const qint64 days = value.toLongLong();
        if (days != m_state->view().windowDays)
            ui::startDetached(this, m_state->selectShadowWindow(days), "Error fetching MACD shadow books: ");
    });
    m_search = ui::keyed(new QLineEdit, QString::fromLatin1(kShadowSearchKey));
    m_search->setFixedWidth(kShadowSearchWidth);
    m_search->setClearButtonEnabled(false);
    ui::setLeadingIcon(m_search, QStringLiteral("search"));
    // textEdited fires for typing only, not for setText or clear, so code can fill the box without
    // starting a search. The state gets the tidied form while the box keeps what was typed: " Btc
    // " is searched as "btc".
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString search = text.trimmed().toLower();
        change([search](ShadowBooksViewState &v) {
            v.searchText = search;
            v.pageIndex = 0;
        });
    });
    m_clear = ui::keyed(ui::textButton(), QString::fromLatin1(kShadowClearFiltersKey));
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // Read before the filters are emptied, because only a book filter that was really set
        // calls for a new load.
        const bool hadBook = !m_state->view().bookFilter.isEmpty();
        // Clearing the box does not emit textEdited, so the single edit below covers all the
        // filters at once. The time window, sorting, page size and list shown are kept.
        m_search->clear();
        change([](ShadowBooksViewState &v) {
            v.bookFilter.clear();
            v.triggerFilter.clear();
            v.scannerFilter.clear();
            v.activityFilter.clear();
            v.symbolFilter.clear();
            v.timeframeFilter.clear();
            v.directionFilter.clear();
            v.statusFilter.clear();
            v.searchText.clear();
            v.pageIndex = 0;
        });
        if (hadBook)
            startLoad();
    });
    m_filterBar->setControls(m_controls);
    m_content->addWidget(m_filterBar);

    // Status line and divider.
    m_status = widget_kit::addStatusHeader(m_content, QString(), QMargins(), false);
    m_status->setShowLeading(false);
    m_status->setBusy(false);

    // Body.
    m_body = new widget_kit::LoadStack({QString::fromLatin1(kShadowLoadingKey), {}, {}, {}, QString::fromLatin1(kShadowRetryKey)});
    m_body->setOnRetry([this] { startLoad(); }, false);

    m_mainPage = new QWidget;
    auto *main = new QVBoxLayout(m_mainPage);
    main->setContentsMargins(0, ui::kSpacingXs, 0, 0);
    main->setSpacing(ui::kSpacingXs);
    m_liveBookButton = ui::keyed(ui::textButton(), QString::fromLatin1(kShadowLiveBookButtonKey));
    connect(m_liveBookButton, &QPushButton::clicked, this, [this] { openLiveBookDialog(this, *m_state); });
    main->addWidget(m_liveBookButton, 0, Qt::AlignLeft);
    // This retry sits above the table, for a load that failed while an earlier reply is still on
    // show. The retry of m_body covers the case without any reply.
    m_smallRetry = ui::keyed(ui::textButton(), QString::fromLatin1(kShadowRetryKey) + QStringLiteral("-small"));
    connect(m_smallRetry, &QPushButton::clicked, this, &MacdShadowBooksView::startLoad);
    main->addWidget(m_smallRetry, 0, Qt::AlignLeft);

    m_tableStack = new QStackedWidget;
    m_table = ui::keyed(new QTableView, QString::fromLatin1(kShadowBooksTableKey));
    m_model = new ShadowTableModel(m_table);
    m_table->setModel(m_model);
    // Has to be in place before rebuildTable adds cells. With the default delegate the next reset
    // would delete the widgets that m_keptCells expects to reuse.
    m_table->setItemDelegate(new shadow_view_parts::KeptCellDelegate(m_table));
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalScrollBar()->installEventFilter(new shadow_view_parts::HorizontalOnlyWheel(m_table));
    // Shared by header clicks and the S key. The current column flips its direction and another
    // column starts ascending: with column 3 sorted ascending, choosing 3 gives descending and
    // choosing 5 gives column 5 ascending. Columns that cannot be sorted are ignored.
    const auto sortBy = [this](int section) {
        const ShadowBooksViewState &v = m_state->view();
        if (!isSortableShadowColumn(v.showTrades, section))
            return;
        const qint64 current = v.showTrades ? v.tradesSortColumn : v.booksSortColumn;
        const bool ascending = v.showTrades ? v.tradesSortAscending : v.booksSortAscending;
        onShadowColumnSort(section, section == current ? !ascending : true);
    };
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, sortBy);
    m_table->installEventFilter(new shadow_view_parts::SortKey(m_table, sortBy));
    m_tableStack->addWidget(m_table);
    m_message = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kShadowMessageKey));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_tableStack->addWidget(m_message);
    main->addWidget(m_tableStack, 1);

    m_paging = new settings::PaginationBar(
        {QString::fromLatin1(kShadowPagingKey), QString::fromLatin1(kShadowPageSizeKey),
         QString::fromLatin1(kShadowPageSummaryKey), QString::fromLatin1(kShadowPreviousKey),
         QString::fromLatin1(kShadowNextKey)},
        {10, 25, 50});
    connect(m_paging, &settings::PaginationBar::pageSizeChosen, this, [this](int size) {
        change([size](ShadowBooksViewState &v) {
            // The first page is chosen because the old index would point at different rows under a
            // new page size.
            v.pageSize = size;
            v.pageIndex = 0;
        });
    });
    // Counts the filtered rows again and steps from the page that shadowPage reports, not from the
    // stored index, so the step starts at the page the bar displays even if filtering has
    // shortened the list. From page index 1, next stores 2 and previous stores 0. The following
    // rebuild passes the stored index through shadowPage again.
    const auto step = [this](int by) {
        const ShadowBooksViewState &v = m_state->view();
        const L &l = l10n::catalogueOf(this);
        const int n = int(v.showTrades ? filteredShadowRows(m_state->shadowTrades(), v, l).size()
                                       : filteredShadowRows(m_state->shadowBooks(), v, l).size());
        const ShadowPage page = shadowPage(n, v.pageIndex, v.pageSize);
        change([&](ShadowBooksViewState &s) { s.pageIndex = page.page + by; });
    };
    connect(m_paging, &settings::PaginationBar::previousRequested, this, [step] { step(-1); });
    connect(m_paging, &settings::PaginationBar::nextRequested, this, [step] { step(1); });
    main->addWidget(m_paging);
    m_body->addPage(m_mainPage);
    m_content->addWidget(m_body, 1);
}

// Sets whatever depends on language or theme on the lasting widgets, and may be run any number of
// times. Drop-downs, chips and table cells get their texts when they are built.
void MacdShadowBooksView::applyTexts()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The icons are drawn in this colour when they are created, so a theme change needs new icons
    // and not just a repaint.
    const QColor primary = ui::theme().colors().primary;
    {
        // Replacing the options and the selection must not look like a user's choice, so the
        // signals are held back until the block ends.
        const QSignalBlocker block(m_viewSwitch);
        m_viewSwitch->setOptions({{false, QStringLiteral("table_chart"), l.shadowBookPerformance()},
                                  {true, QStringLiteral("receipt_long"), l.shadowRecentTrades()}});
        m_viewSwitch->setSelected(m_state->view().showTrades);
    }
    // Fetched after setOptions, so the tool tip goes to the current buttons; index 1 is the trades
    // option set above.
    const QList<ui::SegmentButton *> segments = m_viewSwitch->segments();
    if (segments.size() == 2)
        segments[1]->setToolTip(l.shadowRecentTradesTip());
    m_filterBar->setTitle(l.shadowFilterAndSort());
    m_search->setPlaceholderText(l.shadowSearchHint());
    m_search->setAccessibleName(l.shadowSearchHint());
    m_clear->setText(l.shadowClearFilters());
    m_clear->setIcon(ui::materialIcon(QStringLiteral("filter_alt_off"), primary, ui::kSmallIconSize));
    m_body->setTexts(l.shadowRetry(), QString());
    m_liveBookButton->setText(l.shadowLiveBook());
    m_liveBookButton->setIcon(ui::materialIcon(QStringLiteral("settings"), primary, ui::kSmallIconSize));
    m_smallRetry->setText(l.shadowRetry());
    m_smallRetry->setIcon(ui::materialIcon(QStringLiteral("refresh"), primary, ui::kSmallIconSize));
}

// Brings every part of the view in line with the state, and runs on each change signal. The row
// vectors hold pointers into the state's own lists, so they are used within this call and not
// stored.
void MacdShadowBooksView::rebuild()
{
    using namespace shadow_view_parts;
    // The flag turns away a nested call, should updating a widget here lead to another change
    // signal.
    if (m_rebuilding || !m_table)
        return;
    m_rebuilding = true;
    const L &l = l10n::catalogueOf(this);
    const ShadowBooksViewState &v = m_state->view();
    const std::vector<ShadowBookRow> &books = m_state->shadowBooks();
    const std::vector<ShadowTradeRow> &trades = m_state->shadowTrades();
    // Taken from the unfiltered list, so the message can tell "nothing there" from "nothing
    // matches the filters".
    const bool listEmpty = v.showTrades ? trades.empty() : books.empty();
    // Only the list of the view shown is filtered.
    const std::vector<const ShadowBookRow *> bookRows =
        v.showTrades ? std::vector<const ShadowBookRow *>{} : filteredShadowRows(books, v, l);
    const std::vector<const ShadowTradeRow *> tradeRows =
        v.showTrades ? filteredShadowRows(trades, v, l) : std::vector<const ShadowTradeRow *>{};
    const size_t rowCount = v.showTrades ? tradeRows.size() : bookRows.size();
    // The row's address serves as its identity in the signature below, whichever list is shown.
    const auto rowAt = [&](size_t i) -> const void * {
        return v.showTrades ? static_cast<const void *>(tradeRows[i]) : static_cast<const void *>(bookRows[i]);
    };
    const bool loading = m_state->loading();

    if (widget_kit::HostedHeader *header = m_frame->header())
        header->setLoading(loading);
    m_viewSwitch->setSelected(v.showTrades);
    // The choices come from the complete lists, so a filter does not shrink the options it could
    // be changed to. Only the count in the summary follows the filters.
    rebuildFilters(shadowBookFilterOptions(books, trades, l), trades, int(rowCount));

    const QString updated = m_state->reply() ? m_state->reply()->lastUpdated.value_or(QString()) : QString();
    m_status->setLastUpdatedText(updated.isEmpty() ? std::nullopt
                                                   : std::optional<QString>(widget_kit::dateTimeSecondsText(updated, m_state->timeZone())));

    // Once there is a reply the content stays on screen through later loads and failures; the full
    // loading and error pages are used only while nothing has arrived. With no reply, no load and
    // no error the content page shows its empty message.
    const bool hasReply = m_state->reply().has_value();
    if (loading && !hasReply)
        m_body->showPage(widget_kit::LoadPage::Loading);
    else if (m_state->loadErrorText() && !hasReply)
        m_body->showPage(widget_kit::LoadPage::Error);
    else
        m_body->showPage(widget_kit::LoadPage::Content);
    // Needs both a known live book and an administrator's session.
    m_liveBookButton->setVisible(m_state->liveBook().has_value() && m_services.session->isAdmin());
    m_smallRetry->setVisible(m_state->loadErrorText().has_value());

    if (rowCount == 0) {
        m_message->setText(listEmpty ? l.shadowNoTradesYet() : l.shadowNoRowsMatch());
        m_tableStack->setCurrentWidget(m_message);
    } else {
        m_tableStack->setCurrentWidget(m_table);
    }
    // The table is built anew only when what it shows changed (not for the loading flag, the
    // live-book chooser or a search that leaves the page as it was), so a focused row keeps its
    // focus.
    const ShadowPage shownPage = shadowPage(int(rowCount), v.pageIndex, v.pageSize);
    // Joins the reply's revision, the list, the sort column, the direction and the addresses of
    // the page's rows. Revision 7 with the books list sorted ascending by column 2 begins
    // "7|0|2|1|". The revision is needed because a new reply may put different rows at the same
    // addresses.
    QString tableSignature = QString::number(m_state->replyRevision()) + QLatin1Char('|') + QString::number(v.showTrades)
                             + QLatin1Char('|') + QString::number(v.showTrades ? v.tradesSortColumn : v.booksSortColumn)
                             + QLatin1Char('|') + QString::number(v.showTrades ? v.tradesSortAscending : v.booksSortAscending)
                             + QLatin1Char('|');
    // Only the rows of the visible page count, so a filter that changes other pages leaves this
    // table untouched.
    for (int i = shownPage.begin; i < shownPage.end; ++i)
        tableSignature += QString::number(quintptr(rowAt(size_t(i))), 16) + QLatin1Char(',');
    if (tableSignature != m_tableSignature) {
        // Stored before building, so the signature and the table's content change together.
        m_tableSignature = tableSignature;
        rebuildTable(bookRows, tradeRows);
    }
    // Page indexes count from 0 in the state and from 1 in the bar, so stored index 2 appears as
    // page 3. This runs even when the table is kept, as the total may have changed.
    m_paging->setPaging(int(v.pageSize), shownPage.page + 1, shownPage.lastPage + 1, shownPage.total, true);
    // A return added anywhere above, after the flag is set, would leave it set and block all later
    // rebuilds.
    m_rebuilding = false;
}

// Describes the filters of the current list as data, compares their signature with the last one
// and rebuilds the controls only on a difference.
void MacdShadowBooksView::rebuildFilters(const ShadowOptions &bookOptions, const std::vector<ShadowTradeRow> &trades,
                                         int rowCount)
{
    using namespace shadow_view_parts;
    const L &l = l10n::catalogueOf(this);
    const ShadowBooksViewState &v = m_state->view();
    // Set before the signature check, because the row count is not part of the signature and
    // changes with every search.
    m_filterBar->setSummary(shadowFilterSummary(v.windowDays, rowCount, l));

    // One drop-down as data. The id goes into object names and the signature, and the member
    // pointer lets a single handler write whichever filter of the view state the entry stands for.
    struct Filter {
        const char *id;
        QString label;
        QString current;
        ShadowOptions options;
        QString ShadowBooksViewState::*field;
    };
    std::vector<Filter> filters;
    // The book filter is offered in both lists; the others depend on which one is shown.
    filters.push_back({"book", l.shadowBook(), v.bookFilter, bookOptions,
                       &ShadowBooksViewState::bookFilter});
    if (!v.showTrades) {
        filters.push_back({"trigger", l.shadowTrigger(), v.triggerFilter,
                           {{QStringLiteral("cross"), shadowTriggerLabel(QStringLiteral("cross"), l)},
                            {QStringLiteral("slope_turn"), shadowTriggerLabel(QStringLiteral("slope_turn"), l)}},
                           &ShadowBooksViewState::triggerFilter});
        filters.push_back({"scanner", l.shadowScannerMode(), v.scannerFilter,
                           {{QStringLiteral("agree"), shadowScannerLabel(false, l)},
                            {QStringLiteral("not_opposed"), shadowScannerLabel(true, l)}},
                           &ShadowBooksViewState::scannerFilter});
        filters.push_back({"activity", l.shadowStatus(), v.activityFilter,
                           {{QStringLiteral("active"), l.shadowActive()},
                            {QStringLiteral("inactive"), l.shadowNotRunning()},
                            {QStringLiteral("live"), l.shadowLive()}},
                           &ShadowBooksViewState::activityFilter});
    } else {
        // Symbols and timeframes are gathered from the loaded trades, while direction and status
        // offer fixed choices.
        filters.push_back({"symbol", l.shadowSymbol(), v.symbolFilter, distinctTradeValues(trades, &ShadowTradeRow::symbolOption),
                           &ShadowBooksViewState::symbolFilter});
        filters.push_back({"timeframe", l.shadowTimeframe(), v.timeframeFilter,
                           distinctTradeValues(trades, &ShadowTradeRow::timeframeOption), &ShadowBooksViewState::timeframeFilter});
        filters.push_back({"direction", l.shadowDirection(), v.directionFilter,
                           {{QStringLiteral("LONG"), formatDirection(l, SignalValue(QStringLiteral("LONG")))},
                            {QStringLiteral("SHORT"), formatDirection(l, SignalValue(QStringLiteral("SHORT")))}},
                           &ShadowBooksViewState::directionFilter});
        filters.push_back({"status", l.shadowStatus(), v.statusFilter,
                           {{QStringLiteral("open"), l.shadowOpen()}, {QStringLiteral("closed"), l.shadowClosed()}},
                           &ShadowBooksViewState::statusFilter});
    }
    const std::vector<qint64> windows = m_state->windowChoices();
    // If the state's window is not among the choices, the first choice is shown as selected
    // without changing the state: with 7, 30 and 90 on offer and 14 stored, 7 is marked. With no
    // choices nothing is selected.
    const bool windowHeld = std::find(windows.begin(), windows.end(), v.windowDays) != windows.end();
    const std::optional<qint64> selectedWindow =
        windowHeld ? std::optional<qint64>(v.windowDays) : (windows.empty() ? std::nullopt : std::optional<qint64>(windows.front()));

    // The window quick pick of the folded bar.
    ui::QuickPickSpec window;
    window.field = QStringLiteral("window");
    window.label = l.shadowTimeWindow();
    // The quick pick carries the days as text, unlike the chips, which carry numbers. Its callback
    // therefore parses the value back and ignores anything that is not a number.
    window.value = selectedWindow ? QVariant(QString::number(*selectedWindow)) : QVariant();
    for (qint64 days : windows)
        window.options.append({QString::number(days), l.shadowDays(int(days))});
    // The callbacks are stored in other widgets and may be called when the view is gone; the
    // guarded pointer turns such a call into a no-op.
    QPointer<MacdShadowBooksView> self(this);
    window.onSelected = [self](const QVariant &value) {
        if (!self)
            return;
        bool ok = false;
        const qint64 days = value.toString().toLongLong(&ok);
        if (ok)
            ui::startDetached(self.data(), self->m_state->selectShadowWindow(days), "Error fetching MACD shadow books: ");
    };

    // Holds the window, its choices and each filter's current value and options. Labels are
    // included, so a changed language counts as a difference. The control characters 0x1f and 0x1e
    // separate value from label and option from option, so neighbouring texts cannot run together
    // into the same string.
    QString signature = QString::number(v.windowDays) + QLatin1Char('|');
    for (qint64 days : windows)
        signature += QString::number(days) + QLatin1Char(',');
    for (const Filter &f : filters) {
        signature += QLatin1Char('|') + QLatin1String(f.id) + QLatin1Char(':') + f.current + QLatin1Char('=');
        for (const auto &[value, label] : f.options)
            signature += value + QChar(0x1f) + label + QChar(0x1e);
    }
    // Leaving here keeps the present drop-downs, with their focus or open menu, through reloads
    // that bring no new choices.
    if (signature == m_filterSignature)
        return;
    m_filterSignature = signature;
    m_filterBar->setQuickItems({window});

    // Empty the flow, keeping the kept controls.
    while (QLayoutItem *item = m_controlsFlow->takeAt(0))
        delete item;
    // A drop-down may be running its own handler: it leaves the tree at once and goes later.
    for (const QPointer<QWidget> &old : m_dropdowns) {
        // The pointer is null if the widget has been destroyed elsewhere. Detaching it at once
        // also keeps the old drop-down from being found beside its replacement under m_controls.
        if (old) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
    }
    m_dropdowns.clear();

    for (const Filter &f : filters) {
        auto *dropdown = new ui::CompactDropdown;
        dropdown->setObjectName(QString::fromLatin1(kShadowFilterPrefix) + QLatin1String(f.id) + QLatin1Char(':') + f.current);
        QList<ui::MenuEntry> items;
        for (const auto &[value, label] : shadowFilterOptionList(f.current, f.options, l.shadowAll()))
            items.append({QVariant(value.isNull() ? QStringLiteral("") : value), label, true,
                          QString::fromLatin1(kShadowFilterPrefix) + QLatin1String(f.id) + QStringLiteral("-option-") + value});
        dropdown->setItems(items);
        dropdown->setValue(QVariant(f.current.isNull() ? QStringLiteral("") : f.current));
        dropdown->setAccessibleName(f.label);
        // The book filter differs from the rest in two ways: it may grow wider, and a change of it
        // starts a load.
        const bool book = QLatin1String(f.id) == QLatin1String("book");
        QString ShadowBooksViewState::*field = f.field;
        // The change below can rebuild the filters and so replace the very drop-down whose handler
        // is running. Its delayed deletion keeps the captures alive until the handler ends. The
        // member pointer is copied because the filters vector is local to rebuildFilters.
        dropdown->setOnChanged([self, field, book](const QVariant &value) {
            if (!self || !value.isValid())
                return;
            const QString chosen = value.toString();
            // Compared before the edit, which overwrites the old value.
            const bool differs = self->m_state->view().*field != chosen;
            self->change([&](ShadowBooksViewState &s) {
                s.*field = chosen;
                s.pageIndex = 0;
            });
            if (book && differs)
                self->startLoad();
        });
        auto *fieldBox = new ui::CompactDropdownField(dropdown, kShadowFilterMinWidth,
                                                      book ? kShadowBookFilterMaxWidth : kShadowFilterMaxWidth, f.label);
        // The filter's label above its drop-down.
        auto *captioned = new QWidget;
        auto *column = new QVBoxLayout(captioned);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(ui::kSpacingXxs);
        column->addWidget(ui::label(ui::TextRole::Caption, f.label, ui::Tone::Muted));
        column->addWidget(fieldBox, 0, Qt::AlignLeft);
        // Remembers the outermost widget, so removing it later takes the caption and the drop-down
        // along.
        m_dropdowns.push_back(captioned);
        m_controlsFlow->addWidget(captioned);
    }

    QList<ui::SegmentOption> chips;
    for (qint64 days : windows)
        chips.append({QVariant(days), QString(), l.shadowDays(int(days))});
    {
        // Without the blocker, marking the selected chip here could be taken for a choice and
        // start a window change in the middle of a rebuild.
        const QSignalBlocker block(m_windowChips);
        m_windowChips->setOptions(chips);
        m_windowChips->setSelected(selectedWindow ? QVariant(*selectedWindow) : QVariant());
    }
    // The chips take the width of their labels in the flow.
    int chipsWidth = 0;
    // Adds up the preferred widths of the buttons, so it must follow setOptions: three buttons of
    // 48 pixels give 144.
    for (const ui::SegmentButton *b : m_windowChips->findChildren<ui::SegmentButton *>())
        chipsWidth += b->sizeHint().width();
    m_windowChips->setFixedWidth(chipsWidth);
    // The kept controls were taken out of the layout along with the old drop-downs, so they are
    // added again, last, to come after the new ones.
    m_controlsFlow->addWidget(m_windowChips);
    m_controlsFlow->addWidget(m_search);
    m_controlsFlow->addWidget(m_clear);
    m_controls->updateGeometry();
}

// Gives up ownership of the kept cells, for data or texts that no longer match them.
void MacdShadowBooksView::dropKeptCells()
{
    // Cells on the page stay with the table until its next reset; the hidden ones go now.
    for (const KeptCells &kept : std::as_const(m_keptCells))
        for (QWidget *w : {kept.first.data(), kept.details.data()})
            if (w) {
                // With the mark gone, KeptCellDelegate lets the table delete the widget at its
                // next reset. A hidden one has already been released by the table, so no reset
                // would reach it.
                w->setProperty(shadow_view_parts::kKeptCellProperty, false);
                if (w->isHidden())
                    w->deleteLater();
            }
    m_keptCells.clear();
    // Marks the store as belonging to no reply, so that rebuildTable does not compare it as
    // current.
    m_keptRevision = -1;
}

// Replaces the page in a fixed order: note the current row and scroll position, build the cells,
// reset the model, place old or new widgets, delete the leftovers, size the table, then restore
// row and position. Building widgets is the costly part, so those whose row stays on the page are
// moved instead of recreated.
void MacdShadowBooksView::rebuildTable(const std::vector<const ShadowBookRow *> &books,
                                       const std::vector<const ShadowTradeRow *> &tradeList)
{
    using namespace shadow_view_parts;
    const L &l = l10n::catalogueOf(this);
    const ShadowBooksViewState &v = m_state->view();
    const bool trades = v.showTrades;
    const ShadowPage page = shadowPage(int(trades ? tradeList.size() : books.size()), v.pageIndex, v.pageSize);

    // Must be read before setPage, because the reset clears the current index.
    const QString currentKey = m_table->currentIndex().isValid()
                                   ? m_table->currentIndex().data(ShadowTableModel::RowKeyRole).toString()
                                   : QString();
    const int scroll = m_table->horizontalScrollBar()->value();
    // Also read before the reset, while the model still describes the old page. The sideways
    // position carries over only within the same list, and only if that list had rows.
    const bool sameView = m_model->trades() == trades && m_model->rowCount() > 0;

    std::vector<QString> keys;
    std::vector<std::vector<ShadowCell>> cells;
    std::vector<ShadowBookCells> bookRows;
    std::vector<ShadowTradeCells> tradeRows;
    for (int i = page.begin; i < page.end; ++i) {
        if (trades) {
            ShadowTradeCells t = buildShadowTradeCells(*tradeList[size_t(i)], l, m_state->timeZone());
            keys.push_back(QString::fromLatin1(kShadowTradeKeyPrefix) + t.id);
            // Copied into the model's data first; the struct itself is then moved into tradeRows,
            // since the widget step needs its id, symbol and timeframe.
            cells.emplace_back(t.cells.begin(), t.cells.end());
            tradeRows.push_back(std::move(t));
        } else {
            ShadowBookCells b = buildShadowBookCells(*books[size_t(i)], l);
            keys.push_back(QString::fromLatin1(kShadowBookKeyPrefix) + b.bookKey);
            cells.emplace_back(b.cells.begin(), b.cells.end());
            bookRows.push_back(std::move(b));
        }
    }
    m_table->setObjectName(QString::fromLatin1(trades ? kShadowTradesTableKey : kShadowBooksTableKey));
    // The reset hides the kept cells; those of rows that stay come back below, the others go.
    QHash<QString, KeptCells> previous;
    // Kept widgets hold labels and records from one reply, so they are reused only while the
    // revision is unchanged, as after sorting, filtering or paging. For another reply
    // dropKeptCells unmarks them, and it has to do so before the reset, which then deletes them.
    if (m_keptRevision == m_state->replyRevision())
        previous = std::move(m_keptCells);
    else
        dropKeptCells();
    // A hash that was moved from has no promised content, so it is emptied before new entries go
    // in.
    m_keptCells.clear();
    m_keptRevision = m_state->replyRevision();
    // A copy, because keys is moved into the model on the next line while the loop below still
    // needs them.
    const std::vector<QString> rowKeys = keys;
    m_model->setPage(trades, trades ? tradeHeaders(l, this) : bookHeaders(l), std::move(keys), std::move(cells));
    const int sortColumn = int(trades ? v.tradesSortColumn : v.booksSortColumn);
    const bool ascending = trades ? v.tradesSortAscending : v.booksSortAscending;
    // Only draws the arrow: the rows arrive sorted, and setting it does not emit sectionClicked,
    // so no new sort begins.
    m_table->horizontalHeader()->setSortIndicator(sortColumn, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);

    const ui::ColorScheme &colors = ui::theme().colors();
    const int shown = page.end - page.begin;
    for (int r = 0; r < shown; ++r) {
        const QString &rowKey = rowKeys[size_t(r)];
        // The entry may exist while its widget has been destroyed, so the guarded pointers are
        // tested too. A book row needs both of its widgets; with one missing it is built anew.
        if (const auto kept = previous.constFind(rowKey); kept != previous.constEnd() && kept->first
            && (trades || kept->details)) {
            // setIndexWidget also shows the widget again, which the reset had hidden.
            m_table->setIndexWidget(m_model->index(r, trades ? kShadowTradeSymbolColumn : 0), kept->first);
            if (!trades)
                m_table->setIndexWidget(m_model->index(r, kShadowBookDetailsColumn), kept->details);
            m_keptCells.insert(rowKey, *kept);
            // What remains in previous after the loop is deleted, so a reused row has to be taken
            // out. If the page goes from A, B, C to B, D, then B moves, D is built, and A and C
            // are deleted.
            previous.remove(rowKey);
            continue;
        }
        if (trades) {
            const ShadowTradeCells &t = tradeRows[size_t(r)];
            auto *cell = ui::keyed(new QWidget, QString::fromLatin1(kShadowTradeKeyPrefix) + t.id);
            auto *row = new QHBoxLayout(cell);
            row->setContentsMargins(ui::kSpacingS, 0, ui::kSpacingXs, 0);
            row->setSpacing(ui::kSpacingXs);
            // The text is repeated in a label because the model gives no display text for this
            // column.
            row->addWidget(ui::label(ui::TextRole::Body, t.cells[0].text));
            // The chart button is optional in two ways: the factory may be unset, and it may
            // return null for a given symbol.
            if (!t.symbol.isEmpty() && m_services.makeChartButton)
                if (QWidget *chart = m_services.makeChartButton(t.symbol, t.timeframe, kChartButtonSize))
                    row->addWidget(chart);
            row->addStretch(1);
            m_table->setIndexWidget(m_model->index(r, kShadowTradeSymbolColumn), keptCell(cell));
            // Trade rows have no details widget, so the second pointer stays empty.
            m_keptCells.insert(rowKey, {cell, {}});
        } else {
            const ShadowBookCells &b = bookRows[size_t(r)];
            auto *cell = ui::keyed(new QWidget, QString::fromLatin1(kShadowBookKeyPrefix) + b.bookKey);
            cell->setFixedWidth(kShadowBookCellWidth);
            auto *column = new QVBoxLayout(cell);
            column->setContentsMargins(ui::kSpacingS, ui::kSpacingXs, ui::kSpacingS, ui::kSpacingXs);
            column->setSpacing(ui::kSpacingXxs);
            auto *link = new ShadowBookLink(b.bookKey, b.label, false);
            connect(link, &ShadowBookLink::activated, this, &MacdShadowBooksView::selectShadowBook);
            column->addWidget(link);
            // The two badges are independent and stacked, so a book can carry both.
            if (b.live)
                column->addWidget(shadowBadge(l.shadowLive(), colors.primary), 0, Qt::AlignLeft);
            if (b.notRunning)
                column->addWidget(shadowBadge(l.shadowNotRunning(), colors.outline), 0, Qt::AlignLeft);
            m_table->setIndexWidget(m_model->index(r, 0), keptCell(cell));

            QToolButton *details = widget_kit::flatIconButton(QString::fromLatin1(kShadowDetailsPrefix) + b.bookKey,
                                              QStringLiteral("info_outline"), l.shadowDetails());
            // Copied by value: the pointer leads into the state's list, which a later load can
            // replace while this button is still on screen.
            const ShadowBookRow record = *books[size_t(page.begin + r)];
            connect(details, &QToolButton::clicked, this, [this, record] {
                // The dialog holds the callback, so it gets a guarded pointer and does nothing
                // once the view is gone.
                QPointer<MacdShadowBooksView> self(this);
                openShadowBookDetails(this, record, [self](const QString &key) {
                    if (self)
                        self->selectShadowBook(key);
                });
            });
            // An index widget fills its cell, so the holder's layout is what keeps the button
            // centred at its own size.
            auto *holder = new QWidget;
            auto *h = new QHBoxLayout(holder);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(details, 0, Qt::AlignCenter);
            m_table->setIndexWidget(m_model->index(r, kShadowBookDetailsColumn), keptCell(holder));
            m_keptCells.insert(rowKey, {cell, holder});
        }
    }
    // These rows left the page. The reset hid their widgets without deleting them, and this is the
    // last place that knows them. Deletion is delayed because a click inside one of them may have
    // led here.
    for (const KeptCells &gone : std::as_const(previous))
        for (QWidget *w : {gone.first.data(), gone.details.data()})
            if (w)
                w->deleteLater();
    // The order counts: the fixed book column overrides the measured width, and rows are measured
    // last, when the widths and the cell widgets are final.
    m_table->resizeColumnsToContents();
    if (trades)
        m_table->setColumnWidth(kShadowTradeBookColumn, kShadowBookCellWidth);
    else
        m_table->setColumnWidth(0, kShadowBookCellWidth + 2 * ui::kSpacingXs);
    m_table->resizeRowsToContents();

    // Finds the earlier current row by key, wherever sorting has put it, and makes its first cell
    // current. If the row is not on this page, none becomes current.
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (!currentKey.isEmpty() && m_model->rowKey(r) == currentKey) {
            m_table->setCurrentIndex(m_model->index(r, 0));
            break;
        }
    }
    // Comes last because the scroll range depends on the column widths, and because making the
    // first column current can itself scroll the table sideways.
    if (sameView)
        m_table->horizontalScrollBar()->setValue(scroll);
}

} // namespace sig
