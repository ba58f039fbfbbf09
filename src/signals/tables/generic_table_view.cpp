/*
 * Shows a paged, sortable and searchable table from a SignalTablesState, whose contents the
 * widgets here mirror. Actions that load data go through run() as tasks of the state; its changed
 * signal then calls refresh(), which reads the state again and fills the title, the pickers, the
 * page area and the footer. The grid is refilled only when the page revision, the address of the
 * rows or the columns differ from those last shown, so a change of language, theme or market
 * colours clears m_shownRows first. The constructor builds the widgets before the first refresh(),
 * and loading starts after the first frame. When embedded, a row link stacks another view over the
 * browser, which stays alive underneath.
 */
#include "signals/tables/generic_table_view.h"

#include "auth/session_state.h"
#include "core/json.h"
#include "core/json_coercion.h"
#include "ui/first_show.h"
#include "ui/plain_text.h"
#include "widget_kit/column_labels.h"
#include "l10n/catalogue.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "signals/signals_hooks.h"
#include "signals/tables/signal_table_dialogs.h"
#include "signals/tables/signal_table_grid.h"
#include "widget_kit/widget_kinds.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sig {

namespace table_view_parts {

// Fixed English text, not from the catalogue; run() passes it along with each task.
constexpr char kFailurePrefix[] = "Error fetching data: ";

// Gives a button without icon, tooltip or parent: restyle() sets the icon, retranslate() the
// texts, and the layout it is added to settles the parent. A new button therefore needs a line in
// both of those methods.
QToolButton *iconButton(const char *key)
{
    auto *b = ui::keyed(new QToolButton, QString::fromLatin1(key));
    b->setAutoRaise(true);
    b->setIconSize(QSize(ui::kIconSize, ui::kIconSize));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A member's compact text; empty when missing or null.
QString rowText(const SignalTableRow &row, const char *name)
{
    return row.value(QString::fromLatin1(name)).text();
}

} // namespace table_view_parts

// The column "symbol" gives "trends-search-field:symbol". The same key names the menu entry of a
// column and, while that column is shown, the dropdown itself.
QString GenericTableView::searchFieldKey(const QString &column) { return QStringLiteral("trends-search-field:") + column; }
QString GenericTableView::tablePickKey(const QString &table) { return QStringLiteral("trends-table:") + table; }

// Moves the task into startDetached together with this view and the failure text. The template's
// body is in this file and not in the header, so it can only be instantiated here.
template<typename Task>
void GenericTableView::run(Task task)
{
    ui::startDetached(this, std::move(task), table_view_parts::kFailurePrefix);
}

// The state takes references reached through m_services, so m_services has to stay declared before
// m_state. The state is a QObject child of the view, and the destructor disposes it before the
// base class deletes it. An empty onBack or onOpenFullScreen leaves out the matching button or
// handler.
GenericTableView::GenericTableView(SignalTablesServices services, SignalTablesInputs inputs, std::function<void()> onBack,
                                   std::function<void()> onOpenFullScreen, QWidget *parent)
    : ui::Screen(parent), m_services(std::move(services)), m_inputs(inputs), m_onBack(std::move(onBack)),
      m_onOpenFullScreen(std::move(onOpenFullScreen)),
      m_state(new SignalTablesState(*m_services.api, *m_services.session, inputs, this))
{
    using namespace table_view_parts;
    setObjectName(QStringLiteral("GenericTableView"));
    auto *outerLayout = new QVBoxLayout(this);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->setSpacing(0);
    m_outer = new QStackedWidget;
    outerLayout->addWidget(m_outer);
    m_browser = new QWidget;
    m_outer->addWidget(m_browser);

    m_sync = iconButton(kSync);
    m_refresh = iconButton(kRefresh);
    QVBoxLayout *column = nullptr;
    // Full page or embedded is decided once, here. The full page gets the scaffold's bar and
    // m_home, while m_back, m_full and m_titleRow stay null; embedded, m_home and m_bar stay null.
    // Later code has to test these pointers before use.
    if (!m_state->embedded()) {
        ui::PageScaffold scaffold(m_browser, kTitle, kBack);
        m_bar = scaffold.bar();
        m_title = m_bar->titleLabel();
        // A long title gives way to the actions (cut with an ellipsis, whole in its tooltip).
        m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_home = iconButton(kHome);
        m_bar->addLeading(m_home);
        m_bar->addAction(m_sync);
        m_bar->addAction(m_refresh);
        if (m_onBack)
            m_bar->setOnBack(m_onBack);
        connect(m_home, &QToolButton::clicked, this, [this] {
            if (ui::Navigator *navigator = ui::navigatorOf(this))
                navigator->popUntilFirst();
        });
        column = scaffold.column();
    } else {
        column = new QVBoxLayout(m_browser);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *header = new QHBoxLayout;
        header->setContentsMargins(ui::kSpacingS, ui::kSpacingXs, ui::kSpacingS, ui::kSpacingXs);
        header->setSpacing(ui::kSpacingXs);
        if (m_onBack) {
            m_back = iconButton(kBack);
            connect(m_back, &QToolButton::clicked, this, [this] { m_onBack(); });
            header->addWidget(m_back);
        }
        m_title = ui::keyed(ui::label(ui::TextRole::SectionTitle), QString::fromLatin1(kTitle));
        m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        header->addWidget(m_title, 1);
        m_titleRow = header;
        header->addWidget(m_sync);
        header->addWidget(m_refresh);
        if (m_onOpenFullScreen) {
            m_full = iconButton(kOpenFullScreen);
            connect(m_full, &QToolButton::clicked, this, [this] { m_onOpenFullScreen(); });
            header->addWidget(m_full);
        }
        column->addLayout(header);
    }
    // Once the tables are listed the title becomes a picker of them, in the title's place.
    m_tablePick = new ui::CompactDropdown;
    m_tableFrame = new ui::CompactDropdownField(m_tablePick, kTablePickMinWidth, kTablePickMaxWidth);
    m_tableFrame->setVisible(false);
    // An invalid value means that no table is chosen, as refreshTablePicker() sets for an empty
    // table id, and it loads nothing.
    m_tablePick->setOnChanged([this](const QVariant &value) {
        if (value.isValid())
            run(m_state->selectTable(value.toString()));
    });
    // Puts the picker right after the title, in whichever row holds it. Embedded, the title's
    // parent is m_browser, whose own layout is the outer column: indexOf() there would give -1 and
    // the picker would land at position 0, above the header. That case is therefore ruled out and
    // m_titleRow is used.
    if (auto *row = qobject_cast<QBoxLayout *>(m_title->parentWidget() == m_browser ? nullptr : m_title->parentWidget()->layout()))
        row->insertWidget(row->indexOf(m_title) + 1, m_tableFrame);
    else if (m_titleRow)
        m_titleRow->insertWidget(m_titleRow->indexOf(m_title) + 1, m_tableFrame);

    // eventFilter() cuts the title anew whenever the label's width changes.
    m_title->installEventFilter(this);
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    bodyColumn->setSpacing(ui::kSpacingS);
    m_searchBar = new QWidget;
    // Runs before the event filter is installed on the bar, so a resize cannot reach
    // arrangeSearchBar() before the layout and its four widgets exist.
    buildSearchBar(m_searchBar);
    m_searchBar->installEventFilter(this);
    bodyColumn->addWidget(m_searchBar);

    // The order of the pages matters: 0 is the spinner, 1 the grid, 2 the empty text. refresh()
    // picks the spinner and the empty text by these numbers, so a page inserted between them would
    // show the wrong one.
    m_pages = new QStackedWidget;
    m_loadingPage = ui::keyed(new ui::LoadingState, QString::fromLatin1(kLoading));
    m_loadingPage->setFixedHeight(kPlaceholderHeight);
    auto *loadingHolder = new QWidget;
    auto *lh = new QVBoxLayout(loadingHolder);
    lh->setContentsMargins(0, 0, 0, 0);
    lh->addWidget(m_loadingPage);
    // The stretch keeps the placeholder of fixed height at the top of the page area instead of
    // centred in it.
    lh->addStretch();
    m_pages->addWidget(loadingHolder);
    m_grid = new SignalTableGrid;
    m_pages->addWidget(m_grid);
    m_empty = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFixedHeight(kPlaceholderHeight);
    auto *emptyHolder = new QWidget;
    auto *eh = new QVBoxLayout(emptyHolder);
    eh->setContentsMargins(0, 0, 0, 0);
    eh->addWidget(m_empty);
    eh->addStretch();
    m_pages->addWidget(emptyHolder);
    bodyColumn->addWidget(m_pages, 1);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(ui::kSpacingXs);
    m_total = ui::keyed(ui::label(ui::TextRole::BodySmall), QString::fromLatin1(kTotal));
    footer->addWidget(m_total);
    footer->addStretch();
    m_previous = iconButton(kPrevious);
    m_pageLabel = ui::keyed(ui::label(ui::TextRole::BodySmall), QString::fromLatin1(kPage));
    m_next = iconButton(kNext);
    footer->addWidget(m_previous);
    footer->addWidget(m_pageLabel);
    footer->addWidget(m_next);
    bodyColumn->addLayout(footer);
    column->addWidget(body, 1);

    // The desktop's pull-to-refresh: F5 and the refresh button reload the current page.
    auto *reload = new QAction(this);
    reload->setShortcut(QKeySequence(Qt::Key_F5));
    // F5 acts only while the focus is in this view or one of its children, so other views in the
    // same window keep their own F5.
    reload->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(reload);
    connect(reload, &QAction::triggered, this, [this] { run(m_state->loadSignalTablePage()); });
    connect(m_refresh, &QToolButton::clicked, this, [this] { run(m_state->loadSignalTablePage()); });
    connect(m_sync, &QToolButton::clicked, this, [this] { run(m_state->triggerTrendSummarySync()); });
    connect(m_previous, &QToolButton::clicked, this, [this] { run(m_state->previousPage()); });
    connect(m_next, &QToolButton::clicked, this, [this] { run(m_state->nextPage()); });
    connect(m_grid, &SignalTableGrid::sortRequested, this, [this](const QString &c) { run(m_state->toggleColumnSort(c)); });
    connect(m_grid, &SignalTableGrid::linkActivated, this, &GenericTableView::openRowLink);
    connect(m_grid, &SignalTableGrid::detailsRequested, this,
            [this](const QString &text) { showCellDetails(this, text); });
    connect(m_grid, &SignalTableGrid::copyRequested, this, [this](const QString &text) { copyCellText(this, text); });

    connect(m_state, &ui::Notifier::changed, this, &GenericTableView::refresh);
    connect(m_state, &SignalTablesState::message, this, &GenericTableView::showMessage);
    // setText() emits textChanged but not textEdited, so the text written back here does not
    // return to the state as if it were typed.
    connect(m_state, &SignalTablesState::searchTextReset, this, [this] { m_input->setText(m_state->searchText()); });
    // The scroll bar is moved only while the grid is the page shown.
    connect(m_state, &SignalTablesState::scrollToTopRequested, this, [this] {
        if (m_pages->currentWidget() == m_grid)
            m_grid->verticalScrollBar()->setValue(0);
    });
    // Comes after all widgets are built, since retranslate(), restyle() and refresh() use most of
    // them without a null check.
    applyTextsAndStyle();
    refresh();
    // Waits for the first show because the colour preferences are looked up from the view's place
    // among its parents, which may not be settled during construction.
    ui::onFirstShow(this, [this] {
        // The regime tints follow the market colours of the scope the browser is shown in.
        if (settings::ColorPreferences *prefs = settings::colorPreferencesOf(this)) {
            connect(prefs, &ui::Notifier::changed, this, [this] {
                // New colours leave the revision, rows and columns as they were, so without this
                // refresh() would skip setPage() and the old tints would stay.
                m_shownRows = nullptr;
                refresh();
            });
        }
        // After the first frame: the list of tables and the given table's first page side by side (an
        // unnamed table's first page follows the list).
        QPointer<GenericTableView> self(this);
        // The view can be destroyed between its first show and the end of that frame; the QPointer
        // is then null and nothing is loaded.
        ui::afterFrame(this, [self] {
            if (!self)
                return;
            self->run(self->m_state->loadSignalTableList());
            self->run(self->m_state->loadSignalTablePage());
        });
    });
}

// The base class deletes the state as a child only after the members, m_services among them, are
// gone. Disposing it here happens while they still exist.
GenericTableView::~GenericTableView() { m_state->dispose(); }

// Creates the picker, the box and the two buttons and leaves their placing to arrangeSearchBar().
// Reads the state for the first text, so m_state must exist.
void GenericTableView::buildSearchBar(QWidget *host)
{
    using namespace table_view_parts;
    m_searchLayout = new QGridLayout(host);
    m_searchLayout->setContentsMargins(0, 0, 0, 0);
    m_searchLayout->setHorizontalSpacing(ui::kSpacingS);
    m_searchLayout->setVerticalSpacing(ui::kSpacingXs);
    m_field = new ui::CompactDropdown;
    m_fieldFrame = new ui::CompactDropdownField(m_field, kFieldMinWidth, kFieldMaxWidth);
    m_field->setOnChanged([this](const QVariant &value) { m_state->setSearchField(value.toString()); });
    m_input = ui::keyed(new QLineEdit, QString::fromLatin1(kSearchInput));
    m_input->setClearButtonEnabled(false);
    m_input->setText(m_state->searchText());
    // textEdited reports typing only. The text is stored with each keystroke, while the search
    // itself waits for Return or the button.
    connect(m_input, &QLineEdit::textEdited, this, [this](const QString &text) { m_state->setSearchText(text); });
    connect(m_input, &QLineEdit::returnPressed, this, [this] { run(m_state->submitSearch()); });
    m_search = iconButton(kSearchButton);
    m_clear = iconButton(kClearButton);
    connect(m_search, &QToolButton::clicked, this, [this] { run(m_state->runSearch()); });
    connect(m_clear, &QToolButton::clicked, this, [this] { run(m_state->clearSearch()); });
    // A first guess from the width of the whole view, as the bar has not been laid out yet;
    // eventFilter() corrects it when the bar is resized.
    m_searchWide = !(width() < kWideSearchBar);
    arrangeSearchBar();
}

// Places the four widgets for the current m_searchWide. They are first taken out of the grid,
// which keeps the widgets and their parent and drops only their cells; on the first call there is
// nothing to take out.
void GenericTableView::arrangeSearchBar()
{
    for (QWidget *w : {static_cast<QWidget *>(m_fieldFrame), static_cast<QWidget *>(m_input),
                       static_cast<QWidget *>(m_search), static_cast<QWidget *>(m_clear)})
        m_searchLayout->removeWidget(w);
    if (m_searchWide) {
        // One row: picker, box, the two buttons.
        m_searchLayout->addWidget(m_fieldFrame, 0, 0);
        m_searchLayout->addWidget(m_input, 0, 1);
        m_searchLayout->addWidget(m_search, 0, 2);
        m_searchLayout->addWidget(m_clear, 0, 3);
    } else {
        // Picker and box, and below them the two buttons at the right.
        m_searchLayout->addWidget(m_fieldFrame, 0, 0);
        // The box spans columns 1 to 3, so the buttons in columns 2 and 3 of the next row end at
        // its right edge.
        m_searchLayout->addWidget(m_input, 0, 1, 1, 3);
        m_searchLayout->addWidget(m_search, 1, 2);
        m_searchLayout->addWidget(m_clear, 1, 3);
    }
    // Column 1 takes the spare width in both arrangements: it widens the box, and in two rows it
    // also pushes the buttons to the right.
    m_searchLayout->setColumnStretch(1, 1);
}

// Watches the title and the search bar for resizes and passes the event on to the base class, so
// both widgets still handle it themselves.
bool GenericTableView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::Resize)
        applyTitle();
    if (watched == m_searchBar && event->type() == QEvent::Resize) {
        // One row from 420 px, else the buttons go below the box.
        const bool wide = m_searchBar->width() >= kWideSearchBar;
        // Only crossing the limit moves the widgets: from 419 to 420 px they are placed anew, from
        // 420 to 500 px nothing happens.
        if (wide != m_searchWide) {
            m_searchWide = wide;
            arrangeSearchBar();
        }
    }
    return ui::Screen::eventFilter(watched, event);
}

// Cuts from the whole m_titleText and not from the label's text, so letters come back when the
// label widens. The label's Ignored width policy keeps the new text from asking for another width,
// which would lead to resize after resize. A width of 0 leaves the text uncut.
void GenericTableView::applyTitle()
{
    const int room = m_title->width() > 0 ? m_title->width() : QWIDGETSIZE_MAX;
    m_title->setText(m_title->fontMetrics().elidedText(m_titleText, Qt::ElideRight, room));
    ui::setPlainToolTip(m_title, m_titleText);
}

// Brings every part of the browser in line with the state. It is safe to call repeatedly, as it
// reads the state and costs a grid refill only when the page differs from the one shown.
void GenericTableView::refresh()
{
    const SignalTablesState &s = *m_state;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_titleText = s.tableTitle().isEmpty() ? l.tablesSelectTable() : s.tableTitle();
    applyTitle();
    refreshTablePicker();
    m_sync->setVisible(s.canSyncTrendSummary());
    refreshSearchField();
    // Loading wins over rows: while loading() holds, the spinner covers rows that may still be
    // there. refreshing() instead leaves the page as it is and is only passed to the grid.
    if (s.loading()) {
        m_pages->setCurrentIndex(0);
    } else if (!s.rows().empty()) {
        const QStringList columns = s.visibleColumns();
        // The address alone would miss rows replaced inside the same container, hence the
        // revision; the columns can change on their own. A null m_shownRows never equals the
        // address and so forces a refill. The sort column and direction are not compared: they
        // reach the grid only along with one of these three.
        if (m_shownRequest != quint64(s.pageRevision()) || m_shownRows != &s.rows() || m_shownColumns != columns) {
            m_shownRequest = quint64(s.pageRevision());
            m_shownRows = &s.rows();
            m_shownColumns = columns;
            m_grid->setPage(s.table(), columns, s.rows(), s.sortBy(), s.sortDir());
        }
        m_pages->setCurrentWidget(m_grid);
    } else {
        m_pages->setCurrentIndex(2);
    }
    m_grid->setRefreshing(s.refreshing());
    // A total that is not exact gets a plus sign: 500 shows as "500+".
    m_total->setText(l.tablesTotal(QString::number(s.total()) + (s.totalExact() ? QString() : QStringLiteral("+"))));
    m_pageLabel->setText(l.tablesPage(s.page()));
    // Pages count from 1, so page 1 has no previous one. The next button follows hasMore() and not
    // the total, which may be inexact.
    m_previous->setEnabled(s.page() > 1);
    m_next->setEnabled(s.hasMore());
}

// Rebuilds the column picker from the visible columns. Without columns it is hidden and keeps its
// old entries, which also keeps first() below from running on an empty list.
void GenericTableView::refreshSearchField()
{
    const QStringList columns = m_state->visibleColumns();
    m_fieldFrame->setVisible(!columns.isEmpty());
    if (columns.isEmpty())
        return;
    QList<ui::MenuEntry> entries;
    for (const QString &column : columns)
        entries << ui::MenuEntry{column, widget_kit::columnLabel(this, column), true, searchFieldKey(column)};
    // Without a search field, or with one that is not among the visible columns, the first column
    // shows: with columns "symbol" and "trend" and a field "volume", that is "symbol".
    const QString shown = m_state->searchField() && columns.contains(*m_state->searchField()) ? *m_state->searchField()
                                                                                             : columns.first();
    m_field->setItems(entries);
    m_field->setValue(shown);
    m_field->setObjectName(searchFieldKey(shown));
}

// Swaps title and picker: exactly one of them is meant to be visible, depending on whether the
// state has any tables listed.
void GenericTableView::refreshTablePicker()
{
    const SignalTablesState &s = *m_state;
    const bool listed = !s.tables().empty();
    m_tableFrame->setVisible(listed);
    m_title->setVisible(!listed);
    if (!listed)
        return;
    QList<ui::MenuEntry> entries;
    for (const SignalTableEntry &table : s.tables()) {
        const QString &id = table.id;
        // Entries that are not objects or have no id are left out, as the id is the value given to
        // selectTable().
        if (!table.object || id.isEmpty())
            continue;
        const QString &name = table.name;
        // The label for the id is used where there is one, else the table's name, else the id
        // itself.
        entries << ui::MenuEntry{id, widget_kit::columnLabelOr(this, id, name.isEmpty() ? id : name), true, tablePickKey(id)};
    }
    m_tablePick->setItems(entries);
    m_tablePick->setHint(m_titleText);
    m_tablePick->setValue(s.table().isEmpty() ? QVariant() : QVariant(s.table()));
    m_tablePick->setObjectName(tablePickKey(s.table()));
}

void GenericTableView::showMessage(const QString &text)
{
    // Without a messenger for this view the message is dropped.
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(text, SignalTablesState::kMessageMs);
}

// Does nothing when the host gave no hooks or no openPage, so callers need no check of their own.
void GenericTableView::openFullPage(const QString &kind, const QVariantMap &viewState)
{
    if (m_services.hooks && m_services.hooks->openPage)
        m_services.hooks->openPage(this, kind, viewState);
}

// Takes one of four ways, by the table and by whether the view is embedded. A scanner_summary row
// leads to the filtered signals, other rows to their details; the full page opens a new page for
// either, and the embedded browser calls showLinkedView().
void GenericTableView::openRowLink(int row)
{
    using namespace table_view_parts;
    const SignalTablesState &s = *m_state;
    const int rowIndex = row;
    // An index from outside may not fit the current page: with 25 rows, 0 to 24 pass and -1 or 25
    // are ignored.
    if (rowIndex < 0 || size_t(rowIndex) >= s.rows().size())
        return;
    const SignalTableRow &value = s.rows()[size_t(rowIndex)];
    // This is the symbol as the cell shows it; the record id further down is taken from the row's
    // own value instead.
    const QString symbol = signalTableCellText(l10n::catalogueOf(this), s.table(), QStringLiteral("symbol"), value);
    if (s.table() == QLatin1String(kScannerSummaryTable)) {
        // The scanner signals of that coin, sorted by trend.
        const QString title = l10n::catalogueOf(this).tablesScannerSignals();
        QVariantMap full{{QStringLiteral("table"), QString::fromLatin1(kScannerSignalsTable)},
                         {QStringLiteral("title"), title},
                         {QStringLiteral("filterColumn"), QStringLiteral("symbol")},
                         {QStringLiteral("filterValue"), symbol},
                         {QStringLiteral("embedded"), false}};
        if (!s.embedded()) {
            openFullPage(QString::fromLatin1(widget_kit::kind::kSignalTables), full);
            return;
        }
        // Carries the same filter as the map above, as search field and text, so the embedded list
        // and the full page opened from it show the same coin.
        SignalTablesInputs inputs;
        inputs.table = QString::fromLatin1(kScannerSignalsTable);
        inputs.title = title;
        inputs.searchField = QStringLiteral("symbol");
        inputs.searchText = symbol;
        inputs.embedded = true;
        QPointer<GenericTableView> self(this);
        // Made without a parent; adding it to m_outer in showLinkedView() gives it one. Its
        // callbacks hold a QPointer, so they do nothing once this browser is gone.
        auto *linked = new GenericTableView(
            m_services, inputs, [self] { if (self) self->clearLinkedView(); },
            [self, full] { if (self) self->openFullPage(QString::fromLatin1(widget_kit::kind::kSignalTables), full); });
        showLinkedView(linked);
        return;
    }
    // The row's details, by its id, else its symbol, else an empty id.
    QString recordId = rowText(value, "id");
    if (recordId.isEmpty())
        recordId = rowText(value, "symbol");
    QVariantMap state{{QStringLiteral("table"), s.table()}, {QStringLiteral("recordId"), recordId},
                      {QStringLiteral("embedded"), false}};
    if (!s.embedded()) {
        openFullPage(QString::fromLatin1(widget_kit::kind::kRecordDetails), state);
        return;
    }
    if (!m_services.hooks || !m_services.hooks->makePage)
        return;
    // Two states are needed: the linked view gets "embedded" true, while its full-screen button
    // opens the page with the untouched state, where it is false.
    QVariantMap embeddedState = state;
    embeddedState.insert(QStringLiteral("embedded"), true);
    QPointer<GenericTableView> self(this);
    QWidget *linked = m_services.hooks->makePage(
        QString::fromLatin1(widget_kit::kind::kRecordDetails), embeddedState, [self] { if (self) self->clearLinkedView(); },
        [self, state] { if (self) self->openFullPage(QString::fromLatin1(widget_kit::kind::kRecordDetails), state); });
    // When makePage gives no widget the browser simply stays in view.
    if (linked)
        showLinkedView(linked);
}

// Removes an earlier linked view first, so at most one lies over the browser. The stack takes
// ownership of the new one, and a name the view already has is kept as its key.
void GenericTableView::showLinkedView(QWidget *embedded)
{
    clearLinkedView();
    m_linked = embedded;
    embedded->setObjectName(embedded->objectName().isEmpty() ? QString::fromLatin1(kLinkedView) : embedded->objectName());
    embedded->setProperty("trendsLinkedView", true);
    m_outer->addWidget(embedded);
    m_outer->setCurrentWidget(embedded);
}

// Goes back to the browser and drops the linked view, if there is one; a second call finds
// m_linked null and only selects the browser again.
void GenericTableView::clearLinkedView()
{
    m_outer->setCurrentWidget(m_browser);
    if (m_linked) {
        QWidget *gone = m_linked;
        m_linked = nullptr;
        m_outer->removeWidget(gone);
        // This usually runs from the Back callback of the very view being removed, so deleting it
        // at once would destroy an object whose code is still running. deleteLater() waits for the
        // event loop.
        gone->deleteLater();
    }
}

// Sets each icon button's tooltip and accessible name together, since the buttons carry no text.
// The buttons tested for null exist in only one of the two layouts or depend on a callback.
void GenericTableView::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_sync->setToolTip(l.tablesSyncTrendSummary());
    m_sync->setAccessibleName(l.tablesSyncTrendSummary());
    m_refresh->setToolTip(l.refresh());
    m_refresh->setAccessibleName(l.refresh());
    if (m_home) {
        m_home->setToolTip(l.tablesHome());
        m_home->setAccessibleName(l.tablesHome());
    }
    if (m_back) {
        m_back->setToolTip(l.back());
        m_back->setAccessibleName(l.back());
    }
    if (m_full) {
        m_full->setToolTip(l.panelOpenFullScreen());
        m_full->setAccessibleName(l.panelOpenFullScreen());
    }
    m_field->setLabelText(l.tablesSearchCriteria());
    m_field->setHint(l.tablesSearchCriteria());
    m_field->setTooltipText(l.tablesSearchCriteria());
    m_input->setPlaceholderText(l.tablesSearchCriteria());
    m_search->setToolTip(l.search());
    m_search->setAccessibleName(l.search());
    m_clear->setToolTip(l.clear());
    m_clear->setAccessibleName(l.clear());
    m_previous->setToolTip(l.previousPage());
    m_previous->setAccessibleName(l.previousPage());
    m_next->setToolTip(l.nextPage());
    m_next->setAccessibleName(l.nextPage());
    m_empty->setText(l.tablesNoRecordsFound());
    // Labels and cell texts are in the language.
    m_shownRows = nullptr;
    refresh();
}

// Makes the icons anew in the theme's onSurface colour, as the colour is given when an icon is
// made and would not follow a change of theme.
void GenericTableView::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    const QColor icon = c.onSurface;
    // Embedded, the sync button shows the "sync" icon; on the full page it shows "refresh", beside
    // the reload button's "cached".
    m_sync->setIcon(ui::materialIcon(m_state->embedded() ? QStringLiteral("sync") : QStringLiteral("refresh"), icon));
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("cached"), icon));
    if (m_home)
        m_home->setIcon(ui::materialIcon(QStringLiteral("home"), icon));
    if (m_back)
        m_back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), icon));
    if (m_full)
        m_full->setIcon(ui::materialIcon(QStringLiteral("fullscreen"), icon));
    m_search->setIcon(ui::materialIcon(QStringLiteral("search"), icon));
    m_clear->setIcon(ui::materialIcon(QStringLiteral("clear"), icon));
    m_previous->setIcon(ui::materialIcon(QStringLiteral("chevron_left"), icon));
    m_next->setIcon(ui::materialIcon(QStringLiteral("chevron_right"), icon));
    // The tints follow the theme's brightness.
    m_shownRows = nullptr;
    refresh();
}

} // namespace sig
