/*
 * Builds two dialogs, one with the figures of a single shadow book and one that switches the live
 * book, along with the badge and the clickable book name. Each dialog's content goes into a common
 * scrolling frame with a Close button and is then shown over the calling widget. A switch starts
 * at a button of the chooser's card and runs as a coroutine: it asks for confirmation, lets the
 * state do the work, then reports in the chooser or through the view's messenger. The view, state
 * and chooser can each disappear during a wait, so they are held by guarded pointers and tested
 * again afterwards.
 */
#include "signals/shadow_books/shadow_book_dialogs.h"

#include "api/error_texts.h"
#include "api/form_refusal.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "signal_vocabulary/shadow_book_labels.h"
#include "signals/shadow_books/shadow_book_rows.h"
#include "signals/shadow_books/shadow_books_state.h"
#include "signals/shadow_books/shadow_statistic_texts.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "widget_kit/signed_value_color.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace sig {
namespace shadow_dialog_parts {

using L = l10n::AppLocalizations;

constexpr int kSnackMs = 4000;
// Limits the minimum height that dialogFrame requests for its scroll area.
constexpr int kShadowDialogMaxHeight = 520;

const json::Value *field(const json::Object &o, const char *key)
{
    const json::Value *v = json::find(o, QString::fromLatin1(key));
    return v && !v->is_null() ? v : nullptr;
}

bool isTrue(const json::Object &o, const char *key)
{
    const json::Value *v = field(o, key);
    return v && v->is_bool() && v->get_bool();
}

// "Label value": the label muted, the value semi-bold and in its colour when one is given.
QWidget *labelValueText(const QString &label, const QString &value, const QColor &color = {})
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingXs);
    row->addWidget(ui::label(ui::TextRole::BodySmall, label, ui::Tone::Muted));
    QLabel *v = ui::label(ui::TextRole::BodyStrong, value);
    // An invalid colour, the default, leaves the text role's own colour. Otherwise only the text
    // colour is replaced in a copy of the label's palette.
    if (color.isValid()) {
        QPalette p = v->palette();
        p.setColor(QPalette::WindowText, color);
        v->setPalette(p);
    }
    row->addWidget(v);
    return box;
}

QLabel *smallLine(const QString &text, const QString &key = {})
{
    QLabel *line = ui::label(ui::TextRole::BodySmall, text, ui::Tone::Muted);
    line->setWordWrap(true);
    if (!key.isEmpty())
        line->setObjectName(key);
    return line;
}

// A dialog body under its title that scrolls vertically, `kShadowDialogWidth` wide, with the
// one "Close" action.
QWidget *dialogFrame(const QString &title, QWidget *content, const QString &closeKey, QWidget **closeButton)
{
    const L &l = l10n::catalogueOf(content);
    auto *frame = new QWidget;
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingM);
    column->addWidget(ui::label(ui::TextRole::SectionTitle, title));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::setStyleProperty(scroll, "role", QStringLiteral("plain"));
    // The scroll area takes ownership of the content, so the returned frame owns everything inside
    // it.
    scroll->setWidget(content);
    scroll->setFixedWidth(kShadowDialogWidth);
    // As tall as the content up to a limit; beyond it the content scrolls.
    content->setFixedWidth(kShadowDialogWidth);
    content->adjustSize();
    // Wrapped text gets taller as it gets narrower, so the height is asked for at the dialog's
    // real width. Content without such a rule gives -1, and its size hint decides. A height of 300
    // is used as it is, while 640 is cut to 520 and the rest scrolls.
    const int natural = content->hasHeightForWidth() ? content->heightForWidth(kShadowDialogWidth) : -1;
    scroll->setMinimumHeight(std::min(std::max(natural, content->sizeHint().height()), kShadowDialogMaxHeight));
    column->addWidget(scroll, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *close = ui::keyed(ui::textButton(l.shadowClose()), closeKey);
    // Makes Enter close the dialog when no focused control uses the key itself.
    close->setDefault(true);
    actions->addWidget(close);
    column->addLayout(actions);
    // With the frame as context, the connection ends when the frame is destroyed.
    QObject::connect(close, &QPushButton::clicked, frame, [frame] { ui::popDialog(frame); });
    *closeButton = close;
    return frame;
}

// Asks before a switch; true only for Confirm.
QCoro::Task<bool> confirmSwitch(QPointer<QWidget> over, QString label)
{
    // Both parameters are taken by value because a coroutine outlives the call that started it; a
    // reference to the caller's label could dangle once the dialog is awaited.
    if (!over)
        co_return false;
    const L &l = l10n::catalogueOf(over);
    auto *content = new QWidget;
    content->setFixedWidth(kShadowDialogWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingL);
    column->addWidget(ui::label(ui::TextRole::SectionTitle, l.shadowSwitchLiveBookTitle()));
    QLabel *text = ui::label(ui::TextRole::Body, l.shadowSwitchConfirmText(label));
    text->setWordWrap(true);
    column->addWidget(text);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *cancel = ui::keyed(ui::textButton(l.shadowCancel()), QString::fromLatin1(kLiveBookCancelKey));
    // An auto-default button becomes the default when it gets the focus. Switching that off for
    // Cancel leaves Confirm as the default button.
    cancel->setAutoDefault(false);
    QPushButton *confirm = ui::keyed(ui::filledButton(l.shadowConfirm()), QString::fromLatin1(kLiveBookConfirmKey));
    confirm->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { ui::popDialog(content, QVariant(false)); });
    QObject::connect(confirm, &QPushButton::clicked, content, [content] { ui::popDialog(content, QVariant(true)); });
    ui::DialogOptions options;
    options.title = l.shadowSwitchLiveBookTitle();
    options.objectName = QString::fromLatin1(kLiveBookConfirmDialogKey);
    ui::Future<ui::RouteResult> shown = ui::showDialog(over, content, options);
    const ui::RouteResult result = co_await shown;
    // A dialog that ends without a result counts as a no, the same as Cancel.
    co_return result && result->toBool();
}

// Declared ahead because the card's buttons start this coroutine, while its body calls the chooser
// and so needs the complete class.
class LiveBookChooser;
QCoro::Task<void> switchFromChooser(QPointer<QWidget> view, QPointer<MacdShadowBooksState> state,
                                    QPointer<LiveBookChooser> chooser, std::optional<QString> key, QString label);

// The chooser card; rebuilt wholesale from the state on every live-book revision.
class LiveBookChooser : public QWidget {
public:
    LiveBookChooser(QWidget *view, MacdShadowBooksState &state) : m_view(view), m_state(&state)
    {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
        // The chooser is the context object, so the connection ends with it and no rebuild reaches
        // a destroyed chooser.
        QObject::connect(&state.liveBookRevision(), &ui::Notifier::changed, this, [this] { rebuild(); });
        rebuild();
    }

    // The refusal of the last switch (an empty text: none); the card shows it from now on.
    void setRefusal(const ui::FormRefusal &refusal)
    {
        m_refusal = refusal;
        rebuild();
    }

    void rebuild()
    {
        // Once the state is gone, the last card simply stays as it is.
        if (!m_state)
            return;
        if (!m_state->liveBook()) {
            // The record went with a later load whose live-book request failed: nothing to show.
            ui::popDialog(this);
            return;
        }
        // A switch that runs is waited for.
        ui::setDismissible(this, !m_state->savingLiveBook());
        // The old card may be running one of its own handlers: it leaves the tree at once and
        // goes later.
        while (QLayoutItem *item = m_column->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                w->hide();
                w->setParent(nullptr);
                w->deleteLater();
            }
            // The layout item belongs to this code after takeAt and is separate from the widget,
            // so it can be deleted at once while the widget waits for the event loop.
            delete item;
        }
        // The record is passed by reference and is used only while the card is being built. The
        // buttons read the state's record again when clicked, since it may have been replaced by
        // then.
        m_column->addWidget(buildCard(*m_state->liveBook()));
    }

private:
    // Builds a complete card from the record, the pending choice, the saving flag and the last
    // refusal. The enabled flags and the selection captured by the Switch button are fixed here,
    // so a new choice in the drop-down takes effect on them only through another rebuild.
    QWidget *buildCard(const LiveBookRecord &record)
    {
        const L &l = l10n::catalogueOf(this);
        const ui::ColorScheme &colors = ui::theme().colors();
        const bool admin = liveBookSetByAdmin(record);
        const bool saving = m_state->savingLiveBook();
        auto *card = ui::keyed(new ui::Card, QString::fromLatin1(kLiveBookCardKey));
        card->setTone(ui::Tone::Primary);

        auto *head = new QWidget;
        auto *flow = new ui::FlowLayout(head, ui::kSpacingS, ui::kSpacingXs);
        flow->addWidget(ui::label(ui::TextRole::SectionTitle, l.shadowLiveBook()));
        flow->addWidget(admin ? shadowBadge(l.shadowSetByAdministrator(), colors.primary)
                              : shadowBadge(l.shadowDefault(), colors.outline));
        card->body()->addWidget(head);

        QLabel *name = ui::label(ui::TextRole::BodyStrong, liveBookChoiceLabel(record, liveBookKey(record), l));
        QFont bold = name->font();
        bold.setWeight(QFont::Bold);
        name->setFont(bold);
        name->setWordWrap(true);
        name->setObjectName(QString::fromLatin1(kLiveBookNameKey));
        card->body()->addWidget(name);
        card->body()->addWidget(smallLine(l.shadowLiveBookExplanation()));
        // The line appears only when there is a change to tell about.
        if (const std::optional<QString> change = liveBookChangeLine(record, l, m_state->timeZone())) {
            QLabel *line = ui::label(ui::TextRole::Caption, *change, ui::Tone::Muted);
            line->setWordWrap(true);
            line->setObjectName(QString::fromLatin1(kLiveBookChangeLineKey));
            card->body()->addWidget(line);
        }

        const ShadowOptions choices = liveBookChoices(record, l);
        // The pending choice is kept in the state, not in the drop-down, so it survives the card
        // being replaced.
        const std::optional<QString> selected = liveBookSelection(record, m_state->pendingLiveBookChoice());
        auto *dropdown = ui::keyed(new ui::CompactDropdown, QString::fromLatin1(kLiveBookChoiceKey));
        QList<ui::MenuEntry> items;
        for (const auto &[value, label] : choices)
            items.append({value, label, true, QString::fromLatin1(kLiveBookChoiceKey) + QStringLiteral("-option-") + value});
        dropdown->setItems(items);
        // With no selection the drop-down gets an invalid value rather than an empty key.
        dropdown->setValue(selected ? QVariant(*selected) : QVariant());
        dropdown->setAccessibleName(l.shadowLiveBook());
        dropdown->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The handler holds a guarded pointer to the state and nothing of the chooser, so it does
        // not depend on this object.
        QPointer<MacdShadowBooksState> state = m_state;
        dropdown->setOnChanged([state](const QVariant &v) {
            if (state && v.isValid())
                state->setPendingLiveBookChoice(v.toString());
        });
        // After the handler, which enables the drop-down itself.
        dropdown->setEnabled(!saving);
        card->body()->addWidget(dropdown);
        // A refusal of the field "book_key" goes directly below the drop-down and is tied to it.
        // Any other refusal goes to the end of the card, below the buttons, without a control.
        const bool refusalNamesTheBook = m_refusal.field == QLatin1String("book_key");
        if (!m_refusal.text.isEmpty() && refusalNamesTheBook)
            addRefusalLine(card->body(), dropdown);

        auto *buttons = new QWidget;
        auto *row = new ui::FlowLayout(buttons, ui::kSpacingS, ui::kSpacingXs);
        const std::optional<QString> live = liveBookKey(record);
        QPushButton *switchButton = ui::keyed(ui::filledButton(l.shadowSwitch()), QString::fromLatin1(kLiveBookSwitchKey));
        // Enabled only when a switch would change something: with "a" live, choosing "b" enables
        // it, while "a" or no choice does not. If no book is live, any selection differs and
        // enables it. During a save it stays off.
        switchButton->setEnabled(!saving && selected && selected != live);
        QPointer<QWidget> view = m_view;
        // The selection is copied into the handler, so the click acts on what this card showed.
        // The label is looked up at the click, from the record and language of that moment.
        QObject::connect(switchButton, &QPushButton::clicked, this, [this, view, state, selected] {
            if (!selected || !state || !state->liveBook())
                return;
            const QString label = liveBookChoiceLabel(*state->liveBook(), selected, l10n::catalogueOf(this));
            // Started on the view, not on the chooser, since the switch can go on after the
            // chooser has closed.
            ui::startDetached(view.data(), switchFromChooser(view, state, this, selected, label),
                              "Error switching the live book: ");
        });
        row->addWidget(switchButton);
        // Going back to the default is offered only while an administrator's choice is in force.
        if (admin) {
            QPushButton *useDefault = ui::keyed(ui::textButton(l.shadowUseDefault()), QString::fromLatin1(kLiveBookUseDefaultKey));
            useDefault->setEnabled(!saving);
            QObject::connect(useDefault, &QPushButton::clicked, this, [this, view, state] {
                if (!state || !state->liveBook())
                    return;
                const LiveBookRecord &rec = *state->liveBook();
                const QString label = liveBookChoiceLabel(rec, rec.defaultBookKey,
                                                          l10n::catalogueOf(this));
                // No key stands for a return to the default; the default book's label is passed
                // along just for the question in the confirmation.
                ui::startDetached(view.data(), switchFromChooser(view, state, this, std::nullopt, label),
                                  "Error switching the live book: ");
            });
            row->addWidget(useDefault);
        }
        card->body()->addWidget(buttons);
        if (!m_refusal.text.isEmpty() && !refusalNamesTheBook)
            addRefusalLine(card->body(), nullptr);
        return card;
    }

    // In the layout first: a parentless label that is shown would open as a window of its own.
    void addRefusalLine(QVBoxLayout *body, QWidget *control) const
    {
        // The line is new with each card and takes its text from m_refusal, so a rebuild without a
        // refusal leaves none behind.
        QLabel *line = ui::keyed(ui::fieldErrorLine(), QString::fromLatin1(kLiveBookRefusalKey));
        body->addWidget(line);
        ui::showFieldError(control, line, m_refusal.text);
    }

    // The view and the state belong to others; these pointers turn null when their objects are
    // destroyed.
    QPointer<QWidget> m_view;
    QPointer<MacdShadowBooksState> m_state;
    QVBoxLayout *m_column;
    // Kept here rather than in the card, so a rebuild set off by a new revision does not lose the
    // message.
    ui::FormRefusal m_refusal;
};

// Confirms and performs a switch from the chooser; a refusal shows in the chooser while it is
// open, and the view's messenger tells the rest.
QCoro::Task<void> switchFromChooser(QPointer<QWidget> view, QPointer<MacdShadowBooksState> state,
                                    QPointer<LiveBookChooser> chooser, std::optional<QString> key, QString label)
{
    // The question is asked over the view, so the chooser stays open beneath it and can show a
    // refusal later.
    const bool yes = co_await confirmSwitch(view, label);
    if (!yes || !view || !state)
        co_return;
    // Clears the message of an earlier attempt, so that it does not stand beside the running one.
    if (chooser)
        chooser->setRefusal({});
    // The key may be empty, which asks for the default book. It is moved away here and not used
    // again.
    const MacdShadowBooksState::LiveBookSwitchResult result = co_await state->switchLiveBook(std::move(key));
    // A dropped switch ends silently: neither the chooser nor the messenger reports it.
    if (!view || result.outcome == MacdShadowBooksState::LiveBookSwitch::Dropped)
        co_return;
    // The chooser may have been closed during the wait. Only a visible one takes the refusal;
    // otherwise the failure falls through to the messenger below.
    if (result.outcome == MacdShadowBooksState::LiveBookSwitch::Failed && chooser && chooser->isVisible()) {
        chooser->setRefusal(api::formRefusal(chooser, result.failure));
        co_return;
    }
    // Fetched after the waits and after the view was tested, not kept from before, so the texts
    // are in the current language.
    const L &l = l10n::catalogueOf(view);
    ui::Messenger *messenger = ui::messengerOf(view);
    if (!messenger)
        co_return;
    // Besides success, what gets here is a failure whose chooser is no longer visible, and it is
    // told as a localized error.
    if (result.outcome == MacdShadowBooksState::LiveBookSwitch::Switched)
        messenger->showText(l.shadowLiveBookUpdated(), kSnackMs);
    else
        messenger->showText(api::localizedErrorMessage(l, result.failure), kSnackMs);
}

} // namespace shadow_dialog_parts

QWidget *shadowBadge(const QString &text, const QColor &color)
{
    auto *chip = new ui::InfoChip(text, color);
    chip->setChipSize(ui::AppChipSize::Small);
    chip->setEmphasised(true);
    // Maximum lets the chip shrink but not grow beyond its size hint, so spare width in a row does
    // not stretch it.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

// Shows the label but reports the key: activated carries m_bookKey, so the shown text can be
// translated or changed without affecting which book is picked.
ShadowBookLink::ShadowBookLink(const QString &bookKey, const QString &label, bool title, QWidget *parent)
    : QLabel(parent), m_bookKey(bookKey)
{
    setObjectName(QString::fromLatin1(kShadowBookLinkPrefix) + bookKey);
    // QLabel guesses the format by default; plain text makes it show a label containing markup
    // characters as written.
    setTextFormat(Qt::PlainText);
    setText(label);
    setWordWrap(true);
    ui::setTextRole(this, title ? ui::TextRole::SectionTitle : ui::TextRole::BodyStrong);
    ui::setTone(this, ui::Tone::Primary);
    setCursor(Qt::PointingHandCursor);
    // Lets the label take the focus by Tab as well as by click; without focus keyPressEvent would
    // not be called.
    setFocusPolicy(Qt::StrongFocus);
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    setToolTip(l.shadowShowBookTrades());
    setAccessibleName(label);
    setAccessibleDescription(l.shadowShowBookTrades());
}

void ShadowBookLink::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left release inside the label counts, so dragging off it before letting go cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Accepted before the signal, and nothing of the label is used after it, because a
        // listener may close the dialog that contains this label.
        event->accept();
        Q_EMIT activated(m_bookKey);
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void ShadowBookLink::keyPressEvent(QKeyEvent *event)
{
    // Return and the keypad's Enter are separate keys in Qt. They are consumed here; passed on,
    // they could press the dialog's default button, Close.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        event->accept();
        Q_EMIT activated(m_bookKey);
        return;
    }
    QLabel::keyPressEvent(event);
}

// The figures are turned into labels once, so the open dialog is a snapshot that does not follow
// later loads. `book` is needed only during this call, while `selectBook` is copied into the
// link's handler.
void openShadowBookDetails(QWidget *context, const ShadowBookRow &book, std::function<void(const QString &)> selectBook)
{
    using namespace shadow_dialog_parts;
    const L &l = l10n::catalogueOf(context);
    const ui::ColorScheme &colors = ui::theme().colors();
    const QString &key = book.bookKey;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *card = ui::keyed(new ui::Card, QString::fromLatin1(kShadowBookKeyPrefix) + key);
    column->addWidget(card);
    // Takes the spare height, so the card stays at the top when the scroll area is taller than the
    // content.
    column->addStretch(1);

    auto *head = new QWidget;
    auto *flow = new ui::FlowLayout(head, ui::kSpacingS, ui::kSpacingXs);
    auto *link = new ShadowBookLink(key, shadowRowLabel(book, l), true);
    flow->addWidget(link);
    // The two badges are independent: a control book that is not running shows both.
    if (book.isControl)
        flow->addWidget(shadowBadge(l.shadowLive(), colors.primary));
    if (!book.active)
        flow->addWidget(shadowBadge(l.shadowNotRunning(), colors.outline));
    flow->addWidget(ui::label(ui::TextRole::BodySmall, shadowProfilesText(book), ui::Tone::Muted));
    card->body()->addWidget(head);

    auto *pairs = new QWidget;
    auto *pairFlow = new ui::FlowLayout(pairs, ui::kSpacingL, ui::kSpacingXs);
    // The text and its colour come from the same figure, so they cannot disagree. The counts and
    // rates around these pairs keep the normal text colour.
    const auto signedPair = [&](const QString &label, const ShadowFigure &v) {
        pairFlow->addWidget(labelValueText(label, formatSignedR(v), rToneColor(rValueTone(v))));
    };
    pairFlow->addWidget(labelValueText(l.shadowTrades(), shadowTradesOpenText(book, l)));
    pairFlow->addWidget(labelValueText(l.shadowTotalWin(), QString::number(book.wins)));
    pairFlow->addWidget(labelValueText(l.shadowTotalLoss(), QString::number(book.losses)));
    pairFlow->addWidget(labelValueText(l.shadowWinRate(), formatNumberWithSuffix(book.winRatePct, 1, QStringLiteral("%"))));
    signedPair(l.shadowNetR(), book.netR);
    signedPair(l.shadowAvgR(), book.avgR);
    signedPair(l.shadowNetRAfterCosts(), book.netRAfterCosts);
    pairFlow->addWidget(labelValueText(l.shadowLateness(), formatLateness(book.medianLatenessAtr, book.medianLatenessPct)));
    card->body()->addWidget(pairs);

    // The three lines below depend on optional parts of the row; a missing part leaves no line
    // rather than an empty one.
    if (book.guardSplit)
        card->body()->addWidget(smallLine(describeGuardSplit(*book.guardSplit, l), QString::fromLatin1(kShadowGuardSplitPrefix) + key));
    if (book.funnel)
        card->body()->addWidget(smallLine(describeEntryFunnel(*book.funnel, l)));
    if (book.versusControl)
        card->body()->addWidget(smallLine(l.shadowVersusControl() + QStringLiteral(": ") + describeLeadLag(*book.versusControl, l)));

    QWidget *close = nullptr;
    QWidget *frame = dialogFrame(l.shadowDetails(), content, QString::fromLatin1(kShadowDetailsCloseKey), &close);
    // The dialog is told to close before the callback runs, so the selection is not made beneath
    // an open dialog. Without a callback the link only closes it.
    QObject::connect(link, &ShadowBookLink::activated, frame, [frame, selectBook](const QString &bookKey) {
        ui::popDialog(frame);
        if (selectBook)
            selectBook(bookKey);
    });
    ui::DialogOptions options;
    options.title = l.shadowDetails();
    options.objectName = QString::fromLatin1(kShadowDetailsDialogKey);
    ui::showDialog(context, frame, options);
}

void openLiveBookDialog(QWidget *view, MacdShadowBooksState &state)
{
    using namespace shadow_dialog_parts;
    const L &l = l10n::catalogueOf(view);
    // The chooser keeps guarded pointers to the view and the state, and the frame takes ownership
    // of the chooser below.
    auto *chooser = new LiveBookChooser(view, state);
    QWidget *close = nullptr;
    QWidget *frame = dialogFrame(l.shadowLiveBook(), chooser, QString::fromLatin1(kLiveBookCloseKey), &close);
    // The dialog never outlives the view whose state it reads.
    QPointer<QWidget> held(frame);
    // Qt emits destroyed from the QObject destructor, when the view is no longer a widget, so the
    // handler works on the frame alone. It tests the frame because the dialog may already have
    // been closed.
    QObject::connect(view, &QObject::destroyed, frame, [held] {
        if (held)
            ui::popDialog(held);
    });
    ui::DialogOptions options;
    options.title = l.shadowLiveBook();
    options.objectName = QString::fromLatin1(kLiveBookDialogKey);
    // The dialog's result is not awaited, since a switch is made through the state while the
    // dialog is still open.
    ui::showDialog(view, frame, options);
}

} // namespace sig
