/*
 * Provides the contents of two coin dialogs: a picker that ticks coins from a catalogue within the
 * free slots, and a form for typing one symbol with suggestions. Neither saves anything itself;
 * they emit signals, and the owner reports back through setSaving() and showRefusal(). In the
 * picker, user actions change the set of ticked symbols and refresh() then derives every widget
 * state from it, so the checkboxes are never the source of truth. In the form, each text change
 * issues a new ticket and restarts a delay, and a lookup may show its result only while its ticket
 * is still current.
 */
#include "dashboard/my_coins_dialogs.h"

#include "core/one_shot_timer.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace dashboard {

namespace coin_dialogs {

// Select All asks for the next state of its own cycle instead of changing itself.
class SelectAllBox : public QCheckBox {
public:
    std::function<void(Qt::CheckState)> onRequest;

protected:
    // The base implementation is left out on purpose of the cycle: the box keeps its look until
    // refresh() sets the state that follows from the ticked symbols.
    void nextCheckState() override
    {
        if (onRequest)
            onRequest(nextSelectAllState(checkState()));
    }
};

// Used for display only; the ticked set, the catalogue and the signals hold the bare symbol, "BTC"
// and not "BTC/USDT".
QString pairText(const QString &symbol) { return symbol + QStringLiteral("/USDT"); }

} // namespace coin_dialogs

using namespace coin_dialogs;

QValidator::State UpperCaseValidator::validate(QString &input, int &) const
{
    // The line edit takes over the changed input, so typed letters turn into capitals. Returning
    // Acceptable for everything means that no text is refused here.
    input = input.toUpper();
    return Acceptable;
}

QStringList normalizedCatalog(const QStringList &symbols)
{
    QStringList out = symbols;
    std::sort(out.begin(), out.end());
    // std::unique removes only neighbouring duplicates, so the sort has to come first: ETH, BTC,
    // ETH becomes BTC, ETH, ETH and then BTC, ETH.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The cycle is unchecked, checked, partial, unchecked. The result is only a request to
// applySelectAll(); what the box shows afterwards comes from selectAllState().
Qt::CheckState nextSelectAllState(Qt::CheckState shown)
{
    switch (shown) {
    case Qt::Unchecked: return Qt::Checked;
    case Qt::Checked: return Qt::PartiallyChecked;
    case Qt::PartiallyChecked: return Qt::Unchecked;
    }
    return Qt::Unchecked;
}

// ---- Catalog picker -----------------------------------------------------------------------------

CoinCatalogPicker::CoinCatalogPicker(CatalogPickerSetup setup, QWidget *parent)
    : ui::Screen(parent), m_setup(std::move(setup))
{
    setObjectName(QString::fromLatin1(kPicker) + QStringLiteral("-content"));
    // With no free slot the limit notice is shown from the start, as no tick is possible. An empty
    // catalogue has no notice to show.
    m_limitReached = m_setup.freeSlots == 0 && !m_setup.catalog.isEmpty();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingM);

    // An empty catalogue gets a message in place of the search, rows and add button. Those members
    // then stay unset, which is why later methods test m_search, m_busy or m_rowsColumn first.
    if (m_setup.catalog.isEmpty()) {
        m_message = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kMessage));
        m_message->setWordWrap(true);
        column->addWidget(m_message, 1, Qt::AlignTop);
    } else {
        m_search = ui::keyed(new QLineEdit, QString::fromLatin1(kSearch));
        m_search->setValidator(new UpperCaseValidator(m_search));
        m_search->setMinimumHeight(ui::kControlHeight);
        ui::setLeadingIcon(m_search, QStringLiteral("search"));
        column->addWidget(m_search);

        auto *allRow = new QHBoxLayout;
        auto *selectAll = new SelectAllBox;
        selectAll->setTristate(true);
        selectAll->onRequest = [this](Qt::CheckState requested) { applySelectAll(requested); };
        m_selectAll = ui::keyed(static_cast<QCheckBox *>(selectAll), QString::fromLatin1(kSelectAll));
        allRow->addWidget(m_selectAll);
        allRow->addStretch();
        m_count = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), QString::fromLatin1(kCount));
        allRow->addWidget(m_count);
        column->addLayout(allRow);

        m_limitCard = ui::keyed(new ui::Card, QString::fromLatin1(kLimitNotice));
        m_limitCard->setTone(ui::Tone::Error);
        m_limitNotice = ui::label(ui::TextRole::BodySmall);
        m_limitNotice->setWordWrap(true);
        m_limitCard->body()->addWidget(m_limitNotice);
        column->addWidget(m_limitCard);

        m_noData = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kNoData));
        m_noData->setAlignment(Qt::AlignCenter);
        column->addWidget(m_noData, 1);

        auto *scroll = new QScrollArea;
        m_scroll = scroll;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        ui::setStyleProperty(scroll, "role", QStringLiteral("plain"));
        m_rows = new QWidget;
        m_rowsColumn = new QVBoxLayout(m_rows);
        m_rowsColumn->setContentsMargins(0, 0, 0, 0);
        m_rowsColumn->setSpacing(ui::kSpacingXs);
        // The stretch stays the last item of the column for good and keeps the rows at the top;
        // rebuildRows() relies on it being there.
        m_rowsColumn->addStretch();
        scroll->setWidget(m_rows);
        column->addWidget(scroll, 1);
        connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildRows(); });
    }

    auto *buttons = new QHBoxLayout;
    if (m_setup.manageCompanyCoins) {
        m_requestCoin = ui::keyed(ui::textButton(), QString::fromLatin1(kRequestCoin));
        m_requestCoin->setAutoDefault(false);
        buttons->addWidget(m_requestCoin);
        connect(m_requestCoin, &QPushButton::clicked, this, [this] {
            const QString filter = filterText();
            // An empty search is passed on as "no symbol" instead of an empty text, so the
            // receiver can tell the two apart.
            Q_EMIT requestCoinRequested(filter.isEmpty() ? std::nullopt : std::optional<QString>(filter));
        });
    }
    buttons->addStretch();
    m_cancel = ui::keyed(ui::textButton(), QString::fromLatin1(kCancel));
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &CoinCatalogPicker::cancelRequested);
    if (!m_setup.catalog.isEmpty()) {
        m_busy = ui::keyed(new ui::BusyRing(ui::kSmallIconSize), QString::fromLatin1(kSaving));
        buttons->addWidget(m_busy);
        m_add = ui::keyed(ui::filledButton(), QString::fromLatin1(kAddSelected));
        m_add->setDefault(true);
        buttons->addWidget(m_add);
        connect(m_add, &QPushButton::clicked, this, [this] {
            // Checked again at the click, whatever the button's look. The old refusal is removed
            // before the signal, so that a new one set by the receiver is not wiped. The busy
            // state is started by setSaving(), not here.
            if (!m_ticked.isEmpty() && m_setup.hasToken && !m_saving) {
                m_refusal->clear();
                m_refusal->hide();
                Q_EMIT addRequested(m_ticked);
            }
        });
    }
    m_refusal = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Error), QString::fromLatin1(kRefusal));
    m_refusal->setWordWrap(true);
    m_refusal->hide();
    column->addWidget(m_refusal);
    column->addLayout(buttons);
    // The rows are built only now because rebuildRows() ends in refresh(), which uses the cancel,
    // busy and add widgets created above.
    if (m_search)
        rebuildRows();
    applyTextsAndStyle();
}

void CoinCatalogPicker::showRefusal(const QString &text, const QStringList &added)
{
    // After a partly successful save, the coins that went through lose their tick and use up a
    // slot. With 3 free slots, A, B and C ticked and A added, 2 slots and the ticks on B and C
    // remain, ready for another try. Symbols that were not ticked do not count, so a repeated one
    // cannot take two slots.
    for (const QString &symbol : added) {
        if (m_ticked.remove(symbol))
            m_setup.freeSlots = std::max(0, m_setup.freeSlots - 1);
    }
    m_refusal->setText(text);
    m_refusal->setVisible(!text.isEmpty());
    // A refusal also ends the busy state, so the owner needs no extra setSaving(false).
    m_saving = false;
    refresh();
}

QString CoinCatalogPicker::refusal() const { return m_refusal->text(); }

QString CoinCatalogPicker::filterText() const { return m_search ? m_search->text().trimmed().toUpper() : QString(); }

void CoinCatalogPicker::setSaving(bool saving)
{
    m_saving = saving;
    refresh();
}

void CoinCatalogPicker::toggleSymbol(const QString &symbol, bool tick)
{
    if (m_saving)
        return;
    if (tick) {
        if (m_ticked.contains(symbol))
            return;
        // The limit is checked against the ticked set, which includes symbols hidden by the
        // search. With 2 free slots and 2 ticks a third is refused; the clicked box has already
        // changed itself, and refresh() sets it back.
        if (int(m_ticked.size()) < m_setup.freeSlots)
            m_ticked.insert(symbol);
        else
            m_limitReached = true;
    } else {
        m_ticked.remove(symbol);
        // Removing a tick makes room again, so the limit notice goes away.
        m_limitReached = false;
    }
    refresh();
}

void CoinCatalogPicker::applySelectAll(Qt::CheckState requested)
{
    if (m_saving)
        return;
    if (requested == Qt::Unchecked) {
        m_ticked.clear();
        m_limitReached = false;
    } else {
        // From the whole catalog in its order, whatever the search shows.
        QStringList untouched;
        for (const QString &symbol : m_setup.catalog)
            if (!m_ticked.contains(symbol))
                untouched << symbol;
        // Clamped because a negative number of places must not enter the comparison below. With 2
        // places and A, B, C unticked, A and B are ticked, and as 3 is more than 2 the limit
        // notice appears.
        const int places = std::max(0, placesLeft());
        for (int i = 0; i < std::min(places, int(untouched.size())); ++i)
            m_ticked.insert(untouched.at(i));
        m_limitReached = untouched.size() > places;
    }
    refresh();
}

Qt::CheckState CoinCatalogPicker::selectAllState() const
{
    if (m_ticked.isEmpty())
        return Qt::Unchecked;
    // Compares with the whole catalogue, not the visible rows, so a search does not change the
    // state of the box.
    const bool all = std::all_of(m_setup.catalog.begin(), m_setup.catalog.end(),
                                 [this](const QString &s) { return m_ticked.contains(s); });
    return all ? Qt::Checked : Qt::PartiallyChecked;
}

void CoinCatalogPicker::rebuildRows()
{
    if (!m_rowsColumn)
        return;
    // Has to be read before the rows are deleted; afterwards there is no focused row left to
    // recognise, and the keyboard focus could not be handed to the search field.
    const bool hadFocus = m_rows->isAncestorOf(focusWidget());
    // Stops at one item to spare the stretch. takeAt() hands over the layout item but not its
    // widget, so both are deleted. Deleting at once, rather than later, also keeps old rows out of
    // the findChildren() call in refresh().
    while (m_rowsColumn->count() > 1) {
        QLayoutItem *item = m_rowsColumn->takeAt(0);
        delete item->widget();
        delete item;
    }
    const QString filter = filterText();
    int at = 0;
    for (const QString &symbol : m_setup.catalog) {
        if (!filter.isEmpty() && !symbol.contains(filter))
            continue;
        auto *box = ui::keyed(new QCheckBox(pairText(symbol)), QString::fromLatin1(kRowPrefix) + symbol);
        // The label shows the pair, so the bare symbol is stored on the box for refresh() to look
        // up.
        box->setProperty("symbol", symbol);
        // Uses clicked, which only a user action emits. The setChecked() calls in refresh()
        // therefore do not come back into toggleSymbol().
        connect(box, &QCheckBox::clicked, this, [this, symbol](bool checked) { toggleSymbol(symbol, checked); });
        m_rowsColumn->insertWidget(at++, box);
    }
    if (hadFocus && m_search)
        m_search->setFocus();
    refresh();
}

void CoinCatalogPicker::refresh()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The ring and the add button are created together, so one test covers both. They swap places
    // while saving.
    if (m_busy) {
        m_busy->setVisible(m_saving);
        m_add->setVisible(!m_saving);
        m_add->setText(l.catalogAddSelected(int(m_ticked.size())));
        m_add->setEnabled(!m_ticked.isEmpty() && m_setup.hasToken);
    }
    m_cancel->setEnabled(!m_saving);
    if (m_requestCoin)
        m_requestCoin->setEnabled(!m_saving);
    if (!m_search)
        return;
    m_selectAll->setCheckState(selectAllState());
    // With no free slot and no tick there is nothing to select or clear, so the box is disabled.
    m_selectAll->setEnabled(!m_saving && !(m_setup.freeSlots < 1 && m_ticked.isEmpty()));
    m_count->setText(l.catalogSelectedCount(int(m_ticked.size()), placesLeft()));
    m_limitCard->setVisible(m_limitReached);
    const bool noPlace = placesLeft() < 1;
    int shown = 0;
    for (QCheckBox *box : m_rows->findChildren<QCheckBox *>()) {
        const QString symbol = box->property("symbol").toString();
        const bool ticked = m_ticked.contains(symbol);
        box->setChecked(ticked);
        // When the places run out, unticked rows are locked but ticked ones stay usable; otherwise
        // the user could not give up one coin for another.
        box->setEnabled(!m_saving && (ticked || !noPlace));
        ++shown;
    }
    m_noData->setVisible(shown == 0);
    m_scroll->setVisible(shown > 0);
}

void CoinCatalogPicker::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // A catalogue error takes precedence; without one, an empty catalogue is reported as all coins
    // being added already.
    if (m_message)
        m_message->setText(m_setup.catalogError.value_or(l.catalogAllAdded()));
    if (m_search) {
        m_search->setPlaceholderText(l.myCoinsSearchHint());
        m_selectAll->setText(l.myCoinsSelectAll());
        m_limitNotice->setText(l.coinLimitReached(m_setup.coinLimit) + QLatin1Char(' ') + l.catalogUntickHint());
        m_noData->setText(l.noDataFound());
    }
    if (m_requestCoin)
        m_requestCoin->setText(l.widgetKindRequestCoin());
    m_cancel->setText(l.cancel());
    // The add button and the counter contain numbers, so their texts are set in refresh() and have
    // to be renewed after a language change.
    refresh();
}

void CoinCatalogPicker::restyle()
{
    if (m_requestCoin)
        m_requestCoin->setIcon(ui::materialIcon(QStringLiteral("comment"), ui::theme().colors().primary));
}

// ---- Custom coin dialog -------------------------------------------------------------------------

CustomCoinDialog::CustomCoinDialog(SuggestionSource suggestions, bool hasToken, timing::TimerFactory timers, QWidget *parent)
    : ui::Screen(parent), m_source(std::move(suggestions)), m_hasToken(hasToken), m_timers(std::move(timers))
{
    setObjectName(QString::fromLatin1(kDialog) + QStringLiteral("-content"));
    // A caller can supply its own timer through the factory; without one a Qt one-shot timer is
    // used.
    m_delay = m_timers ? m_timers() : timing::makeQtOneShotTimer();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    m_label = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    column->addWidget(m_label);
    m_field = ui::keyed(new QLineEdit, QString::fromLatin1(kField));
    m_field->setValidator(new UpperCaseValidator(m_field));
    m_field->setMinimumHeight(ui::kControlHeight);
    m_field->setMinimumWidth(ui::kFormWidth * 3 / 4);
    // Brings the field's key presses to eventFilter(), which steers the list from there. The list
    // itself takes no focus, so typing is not interrupted.
    m_field->installEventFilter(this);
    m_label->setBuddy(m_field);
    column->addWidget(m_field);
    m_list = ui::keyed(new QListWidget, QString::fromLatin1(kSuggestions));
    m_list->setMaximumHeight(kSuggestionListMaxHeight);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->hide();
    column->addWidget(m_list);
    m_refusal = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Error), QString::fromLatin1(kRefusal));
    m_refusal->setWordWrap(true);
    m_refusal->hide();
    column->addWidget(m_refusal);
    column->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = ui::keyed(ui::textButton(), QString::fromLatin1(kCancel));
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    m_busy = ui::keyed(new ui::BusyRing(ui::kSmallIconSize), QString::fromLatin1(kSaving));
    m_busy->hide();
    buttons->addWidget(m_busy);
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    m_save->setAutoDefault(false);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    connect(m_field, &QLineEdit::textChanged, this, &CustomCoinDialog::onTextChanged);
    // text() returns a copy, which matters because pickSuggestion() clears the list and with it
    // the clicked item.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { pickSuggestion(item->text()); });
    connect(m_cancel, &QPushButton::clicked, this, &CustomCoinDialog::cancelRequested);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_saving)
            return;
        showRefusal(QString());
        Q_EMIT saveRequested(m_symbolText);
    });
    // textEdited comes only from user input, so typing removes an old refusal while a setText()
    // from code leaves it in place.
    connect(m_field, &QLineEdit::textEdited, this, [this] { showRefusal(QString()); });
    m_field->setFocus();
    applyTextsAndStyle();
}

CustomCoinDialog::~CustomCoinDialog()
{
    // Stops a lookup that is still waiting for its delay from starting after the dialog is gone.
    if (m_delay)
        m_delay->cancel();
}

QStringList CustomCoinDialog::suggestions() const
{
    QStringList out;
    // isHidden() tells whether the list itself was hidden. isVisible() would also be false
    // whenever the dialog is not on screen.
    if (m_list->isHidden())
        return out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

void CustomCoinDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setVisible(!saving);
    m_busy->setVisible(saving);
}

void CustomCoinDialog::showRefusal(const QString &text)
{
    m_refusal->setText(text);
    m_refusal->setVisible(!text.isEmpty());
}

QString CustomCoinDialog::refusal() const { return m_refusal->text(); }

void CustomCoinDialog::pickSuggestion(const QString &symbol)
{
    // setText() runs onTextChanged() at once when the text differs, which starts a new lookup. The
    // cancel and the fresh ticket must therefore follow it, or the list would open again after the
    // pick. The symbol is set by hand because an unchanged text emits no signal.
    m_field->setText(symbol);
    m_symbolText = symbol.trimmed().toUpper();
    m_delay->cancel();
    m_suggestions.next();
    showSuggestions({});
}

void CustomCoinDialog::onTextChanged(const QString &text)
{
    const QString typed = text.trimmed().toUpper();
    m_symbolText = typed;
    // A new ticket is drawn before the early return, so clearing the field also makes a lookup
    // that is already running worthless.
    const ui::Generation::Ticket request = m_suggestions.next();
    m_delay->cancel();
    if (typed.isEmpty() || !m_hasToken || !m_source) {
        showSuggestions({});
        return;
    }
    QPointer<CustomCoinDialog> self(this);
    // Each change restarts the delay, so quick typing of B, BT, BTC leads to one lookup, for BTC.
    // The guarded pointer covers a dialog destroyed before the timer fires.
    m_delay->start(kSuggestionDelay, [self, typed, request] {
        if (self)
            ui::startDetached(self.data(), self->askSuggestions(typed, request), "Coin suggestions failed: ");
    });
}

// The text is taken by value because the coroutine can outlive the timer callback that started it.
QCoro::Task<void> CustomCoinDialog::askSuggestions(QString text, ui::Generation::Ticket request)
{
    if (!request)
        co_return;
    QStringList found;
    try {
        found = co_await m_source(text);
    } catch (...) {
        // A failed lookup counts as no suggestions; the user can still type the symbol and save
        // it.
        found.clear();
    }
    if (!request)
        co_return;  // typed on, picked, or closed meanwhile
    showSuggestions(found);
}

void CustomCoinDialog::showSuggestions(const QStringList &symbols)
{
    m_list->clear();
    m_list->addItems(symbols);
    m_list->setVisible(!symbols.isEmpty());
    // The first row is preselected, so Enter can pick it without an arrow key.
    if (!symbols.isEmpty())
        m_list->setCurrentRow(0);
}

bool CustomCoinDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool open = !m_list->isHidden() && m_list->count() > 0;
        if (open && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            const int step = key->key() == Qt::Key_Down ? 1 : -1;
            // The selection stops at both ends instead of wrapping: in a list of 3 with row 2
            // selected, Down asks for 3 and is clamped to 2.
            m_list->setCurrentRow(std::clamp(m_list->currentRow() + step, 0, m_list->count() - 1));
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter picks the highlighted suggestion; it never saves.
            if (open && m_list->currentItem())
                pickSuggestion(m_list->currentItem()->text());
            // The key is consumed even with the list closed, so it does not travel on to the
            // surrounding dialog.
            return true;
        }
        // The first Escape closes only the list. With the list closed the key takes the normal
        // route.
        if (open && key->key() == Qt::Key_Escape) {
            showSuggestions({});
            return true;
        }
    }
    return ui::Screen::eventFilter(watched, event);
}

void CustomCoinDialog::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_label->setText(l.myCoinsSymbolColumn());
    m_field->setPlaceholderText(l.customCoinHint());
    m_field->setAccessibleName(l.myCoinsSymbolColumn());
    m_cancel->setText(l.cancel());
    m_save->setText(l.save());
}

void CustomCoinDialog::restyle() {}

} // namespace dashboard
