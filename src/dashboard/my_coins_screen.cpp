/*
 * Builds the page that lists a user's coins and runs its add and delete flows as coroutines around
 * dialogs. The list data lives in MyCoinsScreenState: controls call into it, its changed signal
 * leads to rebuild(), and rebuild() replaces what stands below the search row. The constructor has
 * to create the state, the bar buttons and the search field before texts and colours are applied,
 * because retranslate() and restyle() use those controls and end in rebuild(). A flow can outlast
 * the screen or its dialog, so guarded pointers are tested after a wait before either is touched.
 */
#include "dashboard/my_coins_screen.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "dashboard/my_coins_dialogs.h"
#include "dashboard/my_coins_state.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/dialog_answer_row.h"
#include "ui/dialogs.h"
#include "ui/first_show.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/bar_button.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/layout_reset.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "widget_kit/column_labels.h"
#include "widget_kit/widget_kinds.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dashboard {

namespace my_coins_view {

constexpr int kCheckColumnWidth = 24;
// Compared with the width of the whole window, not of the page, and strictly: 599 gives the narrow
// table, 600 the wide one.
constexpr int kNarrowWidth = 600;
constexpr int kNarrowSymbolHeadingWidth = 110;
constexpr int kNarrowColumnSpacing = 12;
constexpr int kNarrowMargin = 8;

} // namespace my_coins_view

using namespace my_coins_view;

QString assetClassLabel(const l10n::AppLocalizations &l, const UserCoin &coin)
{
    // Trimmed as well as upper-cased, so " fx " becomes "FX" and finds its label, while an empty
    // code falls through to the dash.
    const QString code = coin.assetClass.trimmed().toUpper();
    if (code == u"CRYPTO") return l.assetClassCrypto();
    if (code == u"STOCK") return l.assetClassStock();
    if (code == u"COMMODITY") return l.assetClassCommodity();
    if (code == u"INDEX") return l.assetClassIndex();
    if (code == u"PRE_IPO") return l.assetClassPreIpo();
    if (code == u"FX") return l.assetClassFx();
    if (code == u"OTHER") return l.assetClassOther();
    return QStringLiteral("—");
}

QString removedCoinLine(const l10n::AppLocalizations &l, const RemovedUserCoin &removed)
{
    const QString &symbol = removed.symbol;
    const QString &source = removed.source;
    // The source is matched exactly as it stands, with no trimming or change of case, unlike the
    // asset class above: "binance" would take the reason branch below.
    if (source == u"BINANCE")
        return l.myCoinsRemovedBinance(symbol);
    if (source == u"COMPANY")
        return l.myCoinsRemovedCompany(symbol);
    // A reason made only of spaces trims to empty and gets the general line, so the user never
    // sees a sentence with a blank reason.
    const QString reason = removed.reason.trimmed();
    return reason.isEmpty() ? l.myCoinsRemovedOffered(symbol) : l.myCoinsRemovedReason(symbol, reason);
}

MyCoinsScreen::MyCoinsScreen(MyCoinsScreenSetup setup, QWidget *parent) : ui::Screen(parent), m_setup(std::move(setup))
{
    setObjectName(QString::fromLatin1(kScreen));
    QPointer<MyCoinsScreen> self(this);
    // Reads m_setup and not the parameter, which the initialiser list has already moved from. The
    // callbacks let the state show messages and fetch texts without knowing this class.
    m_state = new MyCoinsScreenState(
        MyCoinsScreenState::Setup{
            m_setup.session, m_setup.client,
            [self](const QString &text, int ms) {
                // A message that arrives after the screen is gone is dropped here.
                if (!self)
                    return;
                if (ui::Messenger *messenger = ui::messengerOf(self))
                    messenger->showText(text, ms);
            },
            [self]() -> const l10n::AppLocalizations & {
                return l10n::catalogueOf(self);
            },
            m_setup.timers},
        this);

    ui::PageScaffold scaffold(this, kTitle);
    m_bar = scaffold.bar();
    m_title = m_bar->titleLabel();
    m_deleteSelected = ui::barButton(kDeleteSelected);
    m_add = ui::barButton(kAddCoin);
    m_bar->addAction(m_deleteSelected);
    m_bar->addAction(m_add);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, ui::kSpacingS);
    searchRow->setSpacing(ui::kSpacingXs);
    m_search = ui::keyed(new QLineEdit, QString::fromLatin1(kSearch));
    m_search->setMinimumHeight(ui::kControlHeight);
    ui::setLeadingIcon(m_search, QStringLiteral("search"));
    searchRow->addWidget(m_search, 1);
    m_searchButton = ui::barButton(kSearchButton);
    m_clear = ui::barButton(kClearSearch);
    searchRow->addWidget(m_searchButton);
    searchRow->addWidget(m_clear);
    // Added beside m_content and not inside it, so a rebuild leaves the search field, its cursor
    // and its typed text alone.
    scaffold.column()->addLayout(searchRow);

    m_content = new QWidget;
    m_contentColumn = new QVBoxLayout(m_content);
    m_contentColumn->setContentsMargins(0, 0, 0, 0);
    m_contentColumn->setSpacing(ui::kSpacingS);
    scaffold.addBody(m_content);

    // Each edit reaches the state at once, but nothing is fetched until Enter or a button runs the
    // search, which takes no text argument and relies on this connection.
    connect(m_search, &QLineEdit::textChanged, m_state, &MyCoinsScreenState::setSearchText);
    const auto search = [this] { ui::startDetached(this, m_state->searchFromFirstPage(), "Unable to search My Coins: "); };
    connect(m_search, &QLineEdit::returnPressed, this, search);
    connect(m_searchButton, &QToolButton::clicked, this, search);
    connect(m_clear, &QToolButton::clicked, this, [this, search] {
        // clear() emits textChanged synchronously, so the state already holds the empty text when
        // the search starts on the next line. With an already empty field no signal is sent, yet
        // the search still runs and reloads the first page.
        m_search->clear();
        search();
    });
    connect(m_add, &QToolButton::clicked, this, [this] { ui::startDetached(this, startAddCoin(), "Unable to add a coin: "); });
    connect(m_deleteSelected, &QToolButton::clicked, this, [this] {
        ui::startDetached(this, confirmAndDeleteCoins(m_state->selectedIds()), "Unable to delete coins: ");
    });
    connect(m_state, &ui::Notifier::changed, this, &MyCoinsScreen::rebuild);
    applyTextsAndStyle();
    // Loading waits for the first show, so a page that is created but not displayed yet sends no
    // request.
    ui::onFirstShow(this, [this] {
        m_search->setFocus();
        ui::startDetached(this, m_state->loadMyCoins(), "Unable to load My Coins: ");
    });
}

// The state was given this screen as its parent, so it is still alive here; dispose() runs before
// the members and the base class are torn down.
MyCoinsScreen::~MyCoinsScreen() { m_state->dispose(); }

void MyCoinsScreen::setHostParams(const widget_kit::HostedWidgetParams &params)
{
    m_params = params;
    // Without a host back action the bar keeps the behaviour it already has.
    if (!m_params.onBack)
        return;
    // The lambda looks at m_params when it is clicked and holds no copy of the action, so a later
    // setHostParams() call takes effect. The inner test covers later params whose action is empty.
    m_bar->setOnBack([this] {
        if (m_params.onBack)
            m_params.onBack();
    });
}

void MyCoinsScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_deleteSelected->setToolTip(l.myCoinsDeleteSelected());
    m_deleteSelected->setAccessibleName(l.myCoinsDeleteSelected());
    m_add->setToolTip(l.myCoinsAddCoin());
    m_add->setAccessibleName(l.myCoinsAddCoin());
    m_search->setPlaceholderText(l.myCoinsSearchHint());
    m_searchButton->setToolTip(l.myCoinsSearchHint());
    m_searchButton->setAccessibleName(l.myCoinsSearchHint());
    m_clear->setToolTip(l.clear());
    m_clear->setAccessibleName(l.clear());
    // The texts below the search row are written into the widgets as they are built, so a change
    // of language needs new widgets.
    rebuild();
}

void MyCoinsScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    m_deleteSelected->setIcon(ui::materialIcon(QStringLiteral("delete"), c.error));
    m_add->setIcon(ui::materialIcon(QStringLiteral("add"), c.onSurface));
    m_searchButton->setIcon(ui::materialIcon(QStringLiteral("search"), c.onSurfaceVariant));
    m_clear->setIcon(ui::materialIcon(QStringLiteral("clear"), c.onSurfaceVariant));
    // Icons in the content are painted with the colours of the moment they are built, so a theme
    // change has to build them again.
    rebuild();
}

void MyCoinsScreen::rebuild()
{
    if (!m_state)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    m_title->setText(m_state->privateWatchlist() ? l.myCoinsPrivateTitle() : l.myCoins());
    m_deleteSelected->setVisible(!m_state->selectedIds().isEmpty());

    // The keyboard focus goes back to the control of the same key after the rebuild.
    QWidget *focused = QApplication::focusWidget();
    // The name is copied before the old widgets are taken out of the layout. Focus outside the
    // content, for example in the search field, gives an empty key, and then the focus is not
    // moved at all.
    const QString focusKey = focused && m_content->isAncestorOf(focused) ? focused->objectName() : QString();
    ui::takeAllWidgets(m_contentColumn);

    if (!m_state->removedCoins().isEmpty())
        m_contentColumn->addWidget(buildRemovedNotice());
    if (m_state->privateWatchlist()) {
        auto *banner = ui::keyed(new ui::Card, QString::fromLatin1(kPrivateBanner));
        auto *row = new QHBoxLayout;
        auto *eye = new QLabel;
        eye->setPixmap(ui::materialIcon(QStringLiteral("visibility"), c.primary).pixmap(ui::kIconSize));
        row->addWidget(eye, 0, Qt::AlignTop);
        QLabel *text = ui::label(ui::TextRole::Body, l.myCoinsPrivateBanner());
        text->setWordWrap(true);
        row->addWidget(text, 1);
        banner->body()->addLayout(row);
        auto *holder = new QWidget;
        auto *margins = new QVBoxLayout(holder);
        margins->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, 0);
        margins->addWidget(banner);
        m_contentColumn->addWidget(holder);
    }
    // Shown under the same condition as the table, so there are rows on the page for it to act on.
    if (!m_state->coins().isEmpty() && !m_state->loading()) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, 0);
        QPushButton *selectAll = ui::keyed(ui::textButton(l.myCoinsSelectAll()), QString::fromLatin1(kSelectAll));
        selectAll->setIcon(ui::materialIcon(QStringLiteral("select_all"), c.primary));
        selectAll->setAutoDefault(false);
        connect(selectAll, &QPushButton::clicked, m_state, &MyCoinsScreenState::toggleSelectAll);
        line->addWidget(selectAll);
        line->addStretch();
        m_contentColumn->addWidget(row);
    }
    // Ring, empty text and table each get stretch 1, which hands them the spare height and keeps
    // the footer at the bottom in all three cases.
    if (m_state->loading()) {
        m_contentColumn->addWidget(ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading)), 1, Qt::AlignCenter);
    } else if (m_state->coins().isEmpty()) {
        QLabel *empty = ui::keyed(ui::label(ui::TextRole::Body, l.myCoinsEmpty(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
        m_contentColumn->addWidget(empty, 1, Qt::AlignCenter);
    } else {
        m_contentColumn->addWidget(buildTable(), 1);
    }
    m_contentColumn->addWidget(buildFooter());

    if (!focusKey.isEmpty()) {
        // The control can be missing or disabled now: after deleting coin 42 there is no
        // "my-coins-delete:42", and on the last page Next is disabled. The search field takes the
        // focus then, so keyboard users are not left without one.
        QWidget *again = m_content->findChild<QWidget *>(focusKey);
        (again && again->isEnabled() ? again : static_cast<QWidget *>(m_search))->setFocus();
    }
}

QWidget *MyCoinsScreen::buildRemovedNotice()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *card = ui::keyed(new ui::Card, QString::fromLatin1(kRemovedNotice));
    card->body()->addWidget(ui::label(ui::TextRole::BodyStrong, l.myCoinsRemovedTitle()));
    int i = 0;
    for (const RemovedUserCoin &removed : m_state->removedCoins()) {
        // Lines are keyed by position, starting with "my-coins-removed:0", and not by symbol, so
        // two notices for one symbol still get different keys.
        QLabel *line = ui::keyed(ui::label(ui::TextRole::Body, removedCoinLine(l, removed)),
                                 QString::fromLatin1(kRemovedLinePrefix) + QString::number(i++));
        line->setWordWrap(true);
        card->body()->addWidget(line);
    }
    // The content column has no side margins of its own, because the table sets its own by width;
    // the card therefore needs a holder that supplies them.
    auto *holder = new QWidget;
    auto *margins = new QVBoxLayout(holder);
    margins->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, 0);
    margins->addWidget(card);
    return holder;
}

QWidget *MyCoinsScreen::buildTable()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    // Measured while building, so a new window width shows in the table at the next rebuild.
    const bool narrow = window()->width() < kNarrowWidth;
    QScrollArea *scroll = ui::keyed(ui::plainScrollArea(), QString::fromLatin1(kTable));
    auto *table = new QWidget;
    auto *grid = new QGridLayout(table);
    const int margin = narrow ? kNarrowMargin : ui::kSpacingL;
    grid->setContentsMargins(margin, 0, margin, ui::kSpacingS);
    grid->setHorizontalSpacing(narrow ? kNarrowColumnSpacing : ui::kSpacingXl);
    grid->setVerticalSpacing(ui::kSpacingS);
    grid->setColumnMinimumWidth(0, kCheckColumnWidth);

    QLabel *symbolHeading = ui::label(ui::TextRole::BodyStrong, l.myCoinsSymbolColumn());
    if (narrow) {
        symbolHeading->setWordWrap(true);
        symbolHeading->setMaximumWidth(kNarrowSymbolHeadingWidth);
    }
    grid->addWidget(symbolHeading, 0, 1);
    grid->addWidget(ui::label(ui::TextRole::BodyStrong, l.myCoinsAssetClassColumn()), 0, 2);
    grid->addWidget(ui::label(ui::TextRole::BodyStrong, widget_kit::columnLabel(this, QStringLiteral("action"))), 0, 3);

    // Grid row 0 holds the headings, so coins start at 1. Columns are 0 tick box, 1 symbol, 2
    // asset class and 3 delete button.
    int row = 1;
    for (const UserCoin &coin : m_state->coins()) {
        const std::optional<qint64> &id = coin.id;
        // A coin without an id is still listed, but its tick box and delete button are disabled
        // and unconnected, since selection and deletion both work by id. The optional is tested
        // and not the number, so an id of 0 counts as present.
        const QString idText = id ? QString::number(*id) : QString();
        auto *check = ui::keyed(new QCheckBox, QString::fromLatin1(kRowCheckPrefix) + idText);
        check->setEnabled(id.has_value());
        check->setChecked(id && m_state->selectedIds().contains(*id));
        const QString &symbol = coin.symbol;
        check->setAccessibleName(symbol + QStringLiteral("/USDT"));
        // Connected after setChecked(), so restoring a tick does not call setSelected() in the
        // middle of a rebuild. The id is captured by value because the loop's reference points
        // into the state's list, which may change before the user clicks.
        if (id)
            connect(check, &QCheckBox::toggled, m_state, [state = m_state, value = *id](bool on) { state->setSelected(value, on); });
        grid->addWidget(check, row, 0, Qt::AlignVCenter);

        auto *symbolCell = new QVBoxLayout;
        symbolCell->setSpacing(ui::kSpacingXxs);
        symbolCell->addWidget(ui::keyed(ui::label(ui::TextRole::BodyStrong, symbol + QStringLiteral("/USDT")),
                                        QString::fromLatin1(kRowSymbolPrefix) + idText));
        if (coin.historyFilling) {
            auto *chip = ui::keyed(new ui::InfoChip(l.myCoinsFillingChip(), c.primary), QString::fromLatin1(kHistoryFilling));
            chip->setChipSize(ui::AppChipSize::Small);
            chip->setTooltip(l.myCoinsFillingTooltip());
            symbolCell->addWidget(chip, 0, Qt::AlignLeft);
        }
        grid->addLayout(symbolCell, row, 1);
        grid->addWidget(ui::keyed(ui::label(ui::TextRole::Body, assetClassLabel(l, coin)),
                                  QString::fromLatin1(kRowAssetPrefix) + idText),
                        row, 2);
        QToolButton *remove = ui::barButton(kDeletePrefix);
        // barButton() got the bare prefix, which would be the same in each row. The id makes it
        // "my-coins-delete:42", the key by which rebuild() can give the focus back to the right
        // row.
        remove->setObjectName(QString::fromLatin1(kDeletePrefix) + idText);
        remove->setIcon(ui::materialIcon(QStringLiteral("delete"), c.error));
        remove->setToolTip(l.myCoinsDeleteCoin());
        remove->setAccessibleName(l.myCoinsDeleteCoin() + QLatin1Char(' ') + symbol);
        remove->setEnabled(id.has_value());
        // Uses the same confirmation as the bulk delete with a set of one id, so the ticked coins
        // play no part in it.
        if (id)
            connect(remove, &QToolButton::clicked, this, [this, value = *id] {
                ui::startDetached(this, confirmAndDeleteCoins({value}), "Unable to delete a coin: ");
            });
        grid->addWidget(remove, row, 3, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }
    // Empty column 4 takes the spare width and keeps the four real columns together on the left.
    // The empty row after the last coin does the same for height: with three coins, row ends at 4
    // and the coins in rows 1 to 3 stay at the top.
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(row, 1);
    scroll->setWidget(table);
    return scroll;
}

QWidget *MyCoinsScreen::buildFooter()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    auto *footer = new ui::Card;
    ui::setStyleProperty(footer, "role", QStringLiteral("card"));
    auto *line = new QHBoxLayout;
    QLabel *total = ui::keyed(ui::label(ui::TextRole::Body, l.myCoinsTotal(m_state->total(), m_state->coinLimit())),
                              QString::fromLatin1(kTotal));
    total->setMinimumWidth(0);
    // With its size hint ignored and no minimum width, the total gives way first in a narrow
    // window, so a long translation does not push the paging buttons out.
    total->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(total, 1);
    QToolButton *previous = ui::barButton(kPrevious);
    previous->setIcon(ui::materialIcon(QStringLiteral("chevron_left"), c.onSurface));
    previous->setToolTip(l.previousPage());
    previous->setAccessibleName(l.previousPage());
    previous->setEnabled(m_state->canGoBack());
    QToolButton *next = ui::barButton(kNext);
    next->setIcon(ui::materialIcon(QStringLiteral("chevron_right"), c.onSurface));
    next->setToolTip(l.nextPage());
    next->setAccessibleName(l.nextPage());
    next->setEnabled(m_state->canGoForward());
    // The page number is read at the click and not captured at build time: on page 3 this asks for
    // page 2.
    connect(previous, &QToolButton::clicked, this, [this] {
        ui::startDetached(this, m_state->goToPage(m_state->page() - 1), "Unable to page My Coins: ");
    });
    connect(next, &QToolButton::clicked, this, [this] {
        ui::startDetached(this, m_state->goToPage(m_state->page() + 1), "Unable to page My Coins: ");
    });
    line->addWidget(previous);
    line->addWidget(ui::keyed(ui::label(ui::TextRole::Body, l.myCoinsPage(m_state->page())), QString::fromLatin1(kPage)));
    line->addWidget(next);
    footer->body()->addLayout(line);
    return footer;
}

// ---- Adding -------------------------------------------------------------------------------------

QCoro::Task<void> MyCoinsScreen::startAddCoin()
{
    // A private watchlist goes to the catalog picker even when custom coins are allowed; the
    // free-text dialog needs both a non-private list and that permission.
    if (m_state->privateWatchlist() || !m_state->allowCustomCoin())
        co_await openCoinCatalogPicker();
    else
        co_await openCustomCoinDialog();
}

QCoro::Task<void> MyCoinsScreen::openCoinCatalogPicker()
{
    QPointer<MyCoinsScreen> self(this);
    const bool hasToken = m_setup.session.hasToken();
    CatalogPickerSetup setup;
    // Without a token no request is made. The picker opens all the same and carries the reason as
    // its catalog error.
    if (!hasToken) {
        setup.catalogError = l10n::catalogueOf(this).noTokenFound();
    } else {
        try {
            // The empty search text asks for the catalog unfiltered, up to kCatalogPickerLimit
            // symbols.
            const QStringList found = co_await searchCoinCatalog(m_setup.client, QString(), kCatalogPickerLimit);
            setup.catalog = normalizedCatalog(found);
        } catch (const std::exception &e) {
            // The failure may arrive after the screen is gone, and the next line uses it to find
            // the language. Otherwise the error does not end the flow: it is shown inside the
            // picker.
            if (!self)
                co_return;
            setup.catalogError = api::localizedErrorMessage(l10n::catalogueOf(this), e);
        }
    }
    if (!self)
        co_return;
    // Read after the catalog request and not before it, so changes to the list during the wait are
    // counted in the places offered.
    setup.freeSlots = m_state->freeSlots();
    setup.coinLimit = m_state->coinLimit();
    setup.manageCompanyCoins = m_state->manageCompanyCoins();
    setup.hasToken = hasToken;
    auto *picker = new CoinCatalogPicker(std::move(setup));
    picker->setFixedWidth(kCatalogPickerWidth);
    // Integer arithmetic, multiplied first to keep the precision: a window 900 high gives 900 * 62
    // / 100 = 558. The height is set once, at opening.
    picker->setFixedHeight(window()->height() * kCatalogPickerHeightPercent / 100);
    // The user can close the picker while an add is still running, so the handlers below go
    // through this guarded pointer and do nothing once it is null.
    QPointer<CoinCatalogPicker> open(picker);
    connect(picker, &CoinCatalogPicker::cancelRequested, picker, [open] {
        if (open)
            ui::popDialog(open);
    });
    connect(picker, &CoinCatalogPicker::addRequested, this, [this, open](const QSet<QString> &symbols) {
        if (!open)
            return;
        // Set before the add starts, so the picker already shows its saving state while the
        // backend is asked.
        open->setSaving(true);
        const auto close = [open] {
            if (open)
                ui::popDialog(open);
        };
        // The added symbols are passed along because an add can stop halfway: with A added and B
        // refused, the picker has to drop A from its ticks and count its place as used.
        const auto refused = [open](const QString &text, const QStringList &added) {
            if (open)
                open->showRefusal(text, added);
        };
        ui::startDetached(this, m_state->addSelectedCatalogCoins(symbols, close, refused), "Unable to add coins: ");
    });
    connect(picker, &CoinCatalogPicker::requestCoinRequested, this, [this, open](const std::optional<QString> &symbol) {
        // The picker is closed first, so the request form does not open on top of it.
        if (open)
            ui::popDialog(open);
        if (m_setup.openRequestCoin)
            m_setup.openRequestCoin(this, symbol);
    });
    ui::DialogOptions options;
    options.title = l10n::catalogueOf(this).myCoinsAddCoin();
    options.objectName = QString::fromLatin1(CoinCatalogPicker::kPicker);
    co_await ui::showDialog(this, picker, options);
}

QCoro::Task<void> MyCoinsScreen::openCustomCoinDialog()
{
    QPointer<MyCoinsScreen> self(this);
    // The suggestion callback holds the client's address and not this screen, so a lookup does not
    // depend on the screen. The client itself has to outlive the dialog.
    api::ApiClient *client = &m_setup.client;
    auto *dialog = new CustomCoinDialog(
        [client](QString text) { return searchCoinCatalog(*client, std::move(text), kCatalogSuggestionLimit); },
        m_setup.session.hasToken(), m_setup.timers);
    QPointer<CustomCoinDialog> open(dialog);
    connect(dialog, &CustomCoinDialog::cancelRequested, dialog, [open] {
        if (open)
            ui::popDialog(open);
    });
    connect(dialog, &CustomCoinDialog::saveRequested, this, [this, open](const QString &text) {
        // Text of spaces alone is ignored before the saving state is set, so the dialog stays
        // usable. Other text is passed on untrimmed.
        if (!open || text.trimmed().isEmpty())
            return;
        open->setSaving(true);
        // One symbol is saved at a time, so there is no partly finished add to report and the list
        // of added symbols is left unnamed.
        const auto refused = [open](const QString &reason, const QStringList &) {
            if (open)
                open->showRefusal(reason);
        };
        // The refusal text and the end of the save travel separately: refused shows the reason,
        // while the last callback gets the result and either closes the dialog or makes it usable
        // again.
        ui::startDetached(this, m_state->saveCustomCoin(text, refused), "Unable to add a coin: ", [open](bool added) {
            if (!open)
                return;
            if (added)
                ui::popDialog(open);
            else
                open->setSaving(false);
        });
    });
    ui::DialogOptions options;
    options.title = l10n::catalogueOf(this).myCoinsAddCoin();
    options.objectName = QString::fromLatin1(CustomCoinDialog::kDialog);
    co_await ui::showDialog(this, dialog, options);
}

// ---- Deleting -----------------------------------------------------------------------------------

QCoro::Task<void> MyCoinsScreen::confirmAndDeleteCoins(QSet<qint64> ids)
{
    // The set is taken by value, so the coroutine keeps its own copy: what is deleted is what the
    // dialog counted, even if the selection changes while the question is open. An empty set ends
    // here without a dialog.
    if (ids.isEmpty())
        co_return;
    QPointer<MyCoinsScreen> self(this);
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingM);
    QLabel *text = ui::keyed(ui::label(ui::TextRole::Body, l.myCoinsDeleteConfirm(int(ids.size()))), QString::fromLatin1(kDeleteText));
    text->setWordWrap(true);
    column->addWidget(text);
    // Tells "follow the link" apart from "cancel", since both close the dialog with a result that
    // does not confirm the delete.
    bool toCompanyCoins = false;
    if (m_state->manageCompanyCoins()) {
        // Our own text with one link; the link's target is not an address.
        const QString link = QStringLiteral("<a href=\"member-coins\" style=\"color:%1; text-decoration: underline;\">%2</a>")
                                 .arg(ui::theme().colors().primary.name(), l.myCoinsMemberCoinsLink().toHtmlEscaped());
        QLabel *note = ui::keyed(ui::label(ui::TextRole::BodySmall), QString::fromLatin1(kOwnListNote));
        note->setTextFormat(Qt::RichText);
        note->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        note->setFocusPolicy(Qt::StrongFocus);
        note->setText(l.myCoinsOwnListNote(link));
        note->setWordWrap(true);
        column->addWidget(note);
        // A button-like handle for the link, so tests and the keyboard reach it by key.
        QPushButton *linkButton = ui::keyed(ui::textButton(l.myCoinsMemberCoinsLink()), QString::fromLatin1(kMemberCoinsLink));
        linkButton->setAutoDefault(false);
        column->addWidget(linkButton, 0, Qt::AlignLeft);
        // Holding the flag by reference works because it lives in the coroutine's frame, which
        // stays in place while showDialog() is awaited.
        const auto follow = [content, &toCompanyCoins] {
            toCompanyCoins = true;
            ui::popDialog(content, QVariant(false));
        };
        // QLabel does not open links itself by default; it emits linkActivated, so the
        // "member-coins" target is never followed as a location.
        connect(note, &QLabel::linkActivated, content, follow);
        connect(linkButton, &QPushButton::clicked, content, follow);
    }
    QPushButton *cancel = ui::keyed(ui::textButton(l.cancel()), QString::fromLatin1(kCancelDelete));
    cancel->setAutoDefault(false);
    QPushButton *confirm = ui::keyed(ui::filledButton(l.myCoinsDelete()), QString::fromLatin1(kConfirmDelete));
    ui::setTone(confirm, ui::Tone::Error);
    // Enter therefore confirms the delete. The other buttons have auto-default turned off, as Qt
    // would otherwise make one of them the dialog's default when it gets the focus.
    confirm->setDefault(true);
    ui::addDialogAnswerRow(column, content, cancel, confirm);

    ui::DialogOptions options;
    options.title = l.myCoinsDeleteCoin();
    options.objectName = QString::fromLatin1(kDeleteDialog);
    const ui::RouteResult result = co_await ui::showDialog(this, content, options);
    if (!self)
        co_return;
    // Tested before the answer: following the link drops the delete, and coming back from the
    // other page does not ask again.
    if (toCompanyCoins) {
        co_await openCompanyCoinsFromMyCoins();
        co_return;
    }
    // A dialog closed without an answer gives an empty result, which counts as no, so nothing is
    // deleted.
    if (result && result->toBool())
        co_await m_state->deleteCoins(ids);
}

QCoro::Task<void> MyCoinsScreen::openCompanyCoinsFromMyCoins()
{
    // The callback is optional; without one the link just closes the confirmation.
    if (!m_setup.openCompanyCoins)
        co_return;
    QPointer<MyCoinsScreen> self(this);
    // The future is kept in a local so that it lives through the wait for the page to close.
    const ui::Future<ui::RouteResult> closed = m_setup.openCompanyCoins(this);
    co_await closed;
    // Coins may have been changed on the other page, so the list is fetched again, provided this
    // screen still exists.
    if (self)
        co_await m_state->loadMyCoins();
}

void registerMyCoinsKinds(widget_kit::WidgetKinds &kinds, MyCoinsScreenSetup services)
{
    // The lambda keeps its own copy of the services, and each page gets another. The copies still
    // refer to the same session and client, which must outlive the registry's factory and the
    // pages it makes.
    kinds.registerFactory(QString::fromLatin1(widget_kit::kind::kMyCoins),
                          [services](const widget_kit::WidgetKind &, const widget_kit::HostedWidgetParams &params,
                                     QWidget *parent) -> widget_kit::HostedWidget * {
                              auto *screen = new MyCoinsScreen(services, parent);
                              // Comes after construction because it works on the page bar, which
                              // the constructor creates.
                              screen->setHostParams(params);
                              return screen;
                          });
}

} // namespace dashboard
