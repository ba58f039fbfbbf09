/*
 * Builds the sheet that edits or closes one trade, checks what was typed and sends the change. The
 * constructor decides once, from the trade's open flag, which widgets exist: a trade that is not
 * open gets a title and a label only, so the other methods test m_open or a pointer before they
 * touch a field. Both buttons lead to submitTradeUpdate(), which takes one snapshot of the fields,
 * checks it and hands FormSave a function that starts the request. The request's result travels
 * back through the sheet's route to openTradeEditor(), which turns it into a bool.
 */
#include "trades/book/trade_editor_dialog.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "api/form_refusal.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "trades/book/new_trade_form.h"
#include "trades/book/trade_book_state.h"
#include "trades/book/trade_record.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/page_scaffold.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace trades {

namespace {

// The key goes on the inner input, not on the FormField around it.
ui::FormField *tradeEditorField(const char *key)
{
    auto *field = new ui::FormField;
    ui::keyed(field->input(), QString::fromLatin1(key));
    return field;
}

ui::FormField *tradeEditorNumberField(const char *key)
{
    ui::FormField *field = tradeEditorField(key);
    // A hint for on-screen keyboards only: every text reaches the checks.
    field->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

// The body's members that have a field of their own, in the order of the fields.
const QStringList kTradeEditorFieldNames = {QStringLiteral("sl"),  QStringLiteral("tp"),         QStringLiteral("tp2"),
                                            QStringLiteral("tp3"), QStringLiteral("exit_price"), QStringLiteral("exit_reason")};

// A price the editor sends: blank, or a plain unsigned decimal once the separators are gone.
bool tradeEditorPriceReads(const QString &text)
{
    const QString cleaned = cleanPriceText(text);
    // A text with nothing left after cleaning reads as valid, because the four target prices may
    // be left blank. checkFields() therefore tests the exit price for blankness itself.
    return cleaned.isEmpty() || typedDecimal(cleaned).has_value();
}

// Takes its arguments by value because they must live in the coroutine's frame across the wait. If
// the update throws, the co_await rethrows here, so neither the message nor the true result is
// reached and the failure goes on to the caller.
QCoro::Task<ui::RouteResult> sendTradeUpdate(QCoro::Task<void> update, QPointer<ui::Messenger> messenger, QString doneText)
{
    co_await std::move(update);
    // The application's messenger, so that the message outlives the sheet.
    if (messenger)
        messenger->showText(doneText, kTradeEditorMessageMs);
    // openTradeEditor() reads this value with toBool() to report that the trade changed.
    co_return QVariant(true);
}

} // namespace

TradeEditorDialog::TradeEditorDialog(auth::SessionState &session, api::ApiClient &client, StrategyTrade trade,
                                     bool closeFirst, QWidget *parent)
    : ui::Screen(parent), m_state(new TradeBookState({&session, &client, {}, {}}, this)), m_trade(std::move(trade))
{
    setObjectName(QString::fromLatin1(kEditor));
    // Copied once and not changed afterwards: it records which widgets were built, so it must keep
    // matching them.
    m_open = m_trade.open;
    const TradeEditorValues initial = editorValuesOf(m_trade);
    m_confidence = initial.confidenceScore;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingM);
    outer->addWidget(ui::plainScrollArea(content));

    m_title = ui::keyed(ui::label(ui::TextRole::SectionTitle, QString()), QString::fromLatin1(kTitle));
    column->addWidget(m_title);
    // This early return leaves m_saving and every field pointer null. Code added to a method that
    // can run for a closed trade has to check m_open first.
    if (!m_open) {
        m_closedLabel = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kClosedLabel));
        column->addWidget(m_closedLabel);
        column->addStretch();
        applyTextsAndStyle();
        return;
    }

    // Adds a field under a separate label, for inputs that are not a FormField. The label is
    // appended to m_fieldLabels, and retranslate() finds its text by that position; the buddy link
    // also lets retranslate() give the field its accessible name.
    auto labelled = [this](QVBoxLayout *into, QWidget *field) {
        QLabel *label = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
        label->setBuddy(field);
        m_fieldLabels << label;
        into->addWidget(label);
        into->addWidget(field);
    };

    auto *edit = new QWidget;
    auto *editColumn = new QVBoxLayout(edit);
    editColumn->setContentsMargins(0, 0, 0, 0);
    editColumn->setSpacing(ui::kSpacingXs);
    m_saving = new ui::FormSave(this, [](const QObject *form, std::exception_ptr failure) {
        // A refusal whose field is "tp2" keeps its text as it is, because that name is in the
        // list. One with an empty field name, or a name outside the list, gets the translated
        // prefix and a colon.
        ui::FormRefusal refusal = api::formRefusal(form, std::move(failure));
        // On the sheet's message line the refusal follows "Error updating trade"; under its field it
        // stands alone.
        if (!kTradeEditorFieldNames.contains(refusal.field))
            refusal.text = l10n::catalogueOf(form).tradeEditError() + QStringLiteral(": ") + refusal.text;
        return refusal;
    }, "Trade update failed: ");
    m_sl = tradeEditorNumberField(kStopLoss);
    m_sl->input()->setText(initial.stopLoss);
    m_tp = tradeEditorNumberField(kTakeProfit);
    m_tp->input()->setText(initial.takeProfit);
    m_tp2 = tradeEditorNumberField(kTakeProfit2);
    m_tp2->input()->setText(initial.takeProfit2);
    m_tp3 = tradeEditorNumberField(kTakeProfit3);
    m_tp3->input()->setText(initial.takeProfit3);
    for (ui::FormField *field : {m_sl, m_tp, m_tp2, m_tp3})
        editColumn->addWidget(field);
    m_description = ui::keyed(ui::limitedTextEdit(kTradeDescriptionMaxLength, 3, 6), QString::fromLatin1(kDescription));
    // left() counts UTF-16 units, so a stored description of 2100 units shows its first 2000, and
    // values() later reads back that shortened text.
    m_description->setPlainText(initial.description.left(kTradeDescriptionMaxLength));
    labelled(editColumn, m_description);
    m_confidenceLabel = ui::keyed(ui::label(ui::TextRole::Body, QString()), QString::fromLatin1(kConfidenceLabel));
    editColumn->addWidget(m_confidenceLabel);
    m_confidenceSlider = ui::keyed(new QSlider(Qt::Horizontal), QString::fromLatin1(kConfidence));
    m_confidenceSlider->setRange(0, 100);
    // Set before the signal is connected. The slot calls retranslate(), which writes to the save
    // button and the close controls, and those pointers are still null at this point.
    m_confidenceSlider->setValue(m_confidence);
    // The number is part of the confidence label's text, so a move of the slider stores the value
    // first and then rewrites the texts from it.
    connect(m_confidenceSlider, &QSlider::valueChanged, this, [this](int v) {
        m_confidence = v;
        retranslate();
    });
    editColumn->addWidget(m_confidenceSlider);
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    // The save button passes false even while the close switch is on: the switch only shows or
    // hides the close fields, and the button pressed decides what is sent.
    connect(m_save, &QPushButton::clicked, this, [this] { submitTradeUpdate(false); });
    editColumn->addWidget(m_save);

    auto *close = new QWidget;
    auto *closeColumn = new QVBoxLayout(close);
    closeColumn->setContentsMargins(0, 0, 0, 0);
    closeColumn->setSpacing(ui::kSpacingXs);
    m_closeSwitch = ui::keyed(new QCheckBox, QString::fromLatin1(kCloseSwitch));
    m_closeSwitch->setChecked(closeFirst);
    closeColumn->addWidget(m_closeSwitch);
    m_closeFields = new QWidget;
    auto *fields = new QVBoxLayout(m_closeFields);
    fields->setContentsMargins(0, ui::kSpacingS, 0, 0);
    fields->setSpacing(ui::kSpacingXs);
    m_exitPrice = tradeEditorNumberField(kExitPrice);
    m_exitReason = tradeEditorField(kExitReason);
    fields->addWidget(m_exitPrice);
    fields->addWidget(m_exitReason);
    m_closeButton = ui::keyed(ui::filledButton(), QString::fromLatin1(kCloseButton));
    connect(m_closeButton, &QPushButton::clicked, this, [this] { submitTradeUpdate(true); });
    fields->addWidget(m_closeButton);
    closeColumn->addWidget(m_closeFields);
    connect(m_closeSwitch, &QCheckBox::toggled, this, [this] { updateState(); });

    // closeFirst changes the order of the two blocks and the switch's starting position. The
    // widgets and their connections are the same either way.
    if (closeFirst) {
        column->addWidget(close);
        column->addWidget(ui::horizontalDivider());
        column->addWidget(edit);
    } else {
        column->addWidget(edit);
        column->addWidget(ui::horizontalDivider());
        column->addWidget(close);
    }
    // A refusal names the body's member.
    ui::FormField *const named[] = {m_sl, m_tp, m_tp2, m_tp3, m_exitPrice, m_exitReason};
    // The two lists are matched by position: index 0 ties "sl" to m_sl, index 4 ties "exit_price"
    // to m_exitPrice. The loop runs over the names, so a name added there needs its field at the
    // same place in this array, or the loop reads past its end.
    for (int i = 0; i < kTradeEditorFieldNames.size(); ++i)
        m_saving->addField(kTradeEditorFieldNames[i], named[i]);
    m_saving->addControl(m_save);
    m_saving->addControl(m_closeButton);
    ui::keyed(m_saving->message(), QString::fromLatin1(kMessage));
    column->addWidget(m_saving->statusLine());
    column->addStretch();
    applyTextsAndStyle();
    // The switch was set before its toggled signal was connected, so the close fields get their
    // first visibility from this call.
    updateState();
}

void TradeEditorDialog::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.tradeEditTitle() + QStringLiteral(": ") + m_trade.symbol);
    // The closed label exists only for a trade that is not open, and everything below the next
    // check only for an open one.
    if (m_closedLabel)
        m_closedLabel->setText(l.tradeStatusClosed());
    if (!m_open)
        return;
    m_sl->setLabel(l.tradeEditStopLoss());
    m_tp->setLabel(l.tradeEditTakeProfit());
    m_tp2->setLabel(l.tradeEditTakeProfit2());
    m_tp3->setLabel(l.tradeEditTakeProfit3());
    m_exitPrice->setLabel(l.tradeEditExitPrice());
    m_exitReason->setLabel(l.tradeEditExitReason());
    // Matched by position with m_fieldLabels, which labelled() fills. A further labelled() field
    // needs its text here in the same order; the loop stops at the shorter list, so a missing text
    // would leave that label blank.
    const QStringList labels = {l.tradeEditDescription()};
    for (int i = 0; i < m_fieldLabels.size() && i < labels.size(); ++i) {
        m_fieldLabels[i]->setText(labels[i]);
        if (QWidget *buddy = m_fieldLabels[i]->buddy())
            buddy->setAccessibleName(labels[i]);
    }
    // With a confidence of 80 the label ends in ": 80".
    m_confidenceLabel->setText(l.tradeEditConfidence() + QStringLiteral(": ") + QString::number(m_confidence));
    m_confidenceSlider->setAccessibleName(l.tradeEditConfidence());
    m_save->setText(l.tradeEditSave());
    m_closeSwitch->setText(l.tradeEditCloseTrade());
    m_closeButton->setText(l.tradeEditCloseTrade());
    m_closeButton->setIcon(ui::materialIcon(QStringLiteral("check_circle_outline"), ui::theme().colors().onPrimary));
}

void TradeEditorDialog::updateState()
{
    if (!m_open)
        return;
    m_closeFields->setVisible(m_closeSwitch->isChecked());
}

// m_saving is null for a closed trade, which therefore never counts as saving.
bool TradeEditorDialog::isSaving() const { return m_saving && m_saving->isSaving(); }

// Returns the texts as typed, with no trimming or cleaning, so that checkFields() judges exactly
// what the draft will carry. A closed trade yields a default-constructed value.
TradeEditorValues TradeEditorDialog::values() const
{
    TradeEditorValues v;
    if (!m_open)
        return v;
    v.stopLoss = m_sl->text();
    v.takeProfit = m_tp->text();
    v.takeProfit2 = m_tp2->text();
    v.takeProfit3 = m_tp3->text();
    v.description = m_description->toPlainText();
    v.confidenceScore = m_confidence;
    v.exitPrice = m_exitPrice->text();
    v.exitReason = m_exitReason->text();
    return v;
}

// The switch has no default, so a compiler can warn when a new TargetProblem is left out; the
// empty string after it covers a value outside the enumeration.
QString TradeEditorDialog::problemText(TargetProblem problem) const
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    switch (problem) {
    case TargetProblem::LongStopLossNotBelow: return l.tradeEditLongStopLoss();
    case TargetProblem::LongTakeProfitNotAbove: return l.tradeEditLongTakeProfit();
    case TargetProblem::ShortStopLossNotAbove: return l.tradeEditShortStopLoss();
    case TargetProblem::ShortTakeProfitNotBelow: return l.tradeEditShortTakeProfit();
    }
    return {};
}

// Gathers the problems in a map before showing them, so several bad prices are marked in one go
// instead of one per attempt.
bool TradeEditorDialog::checkFields(const TradeEditorValues &v, bool closing)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QHash<ui::FormField *, QString> problems;
    const std::pair<ui::FormField *, QString> prices[] = {
        {m_sl, v.stopLoss}, {m_tp, v.takeProfit}, {m_tp2, v.takeProfit2}, {m_tp3, v.takeProfit3}};
    for (const auto &[field, text] : prices)
        if (!tradeEditorPriceReads(text))
            problems.insert(field, l.tradeFormInvalidAmount());
    // The exit price is required and checked only when closing; a plain save ignores whatever
    // stands in it. The exit reason is not checked in either case.
    if (closing) {
        if (v.exitPrice.trimmed().isEmpty())
            problems.insert(m_exitPrice, l.tradeEditRequired());
        else if (!tradeEditorPriceReads(v.exitPrice))
            problems.insert(m_exitPrice, l.tradeFormInvalidAmount());
    }
    // The sides are checked once the prices read.
    if (problems.isEmpty()) {
        // At most one side problem comes back. LongStopLossNotBelow and ShortStopLossNotAbove go
        // under the stop loss; the other two kinds do not say which target is meant and go under
        // the first take profit.
        if (const std::optional<TargetProblem> problem = validateTradeTargets(m_trade, v)) {
            const bool stopLoss = *problem == TargetProblem::LongStopLossNotBelow || *problem == TargetProblem::ShortStopLossNotAbove;
            problems.insert(stopLoss ? m_sl : m_tp, problemText(*problem));
        }
    }
    // Covers all six fields, not just the bad ones: value() gives an empty string for a field
    // without a problem, which replaces the error left by an earlier attempt.
    for (ui::FormField *field : {m_sl, m_tp, m_tp2, m_tp3, m_exitPrice, m_exitReason})
        field->setError(problems.value(field));
    return problems.isEmpty();
}

void TradeEditorDialog::submitTradeUpdate(bool closing)
{
    // m_open has to come first, since m_saving is null for a closed trade. Without a bearer token
    // nothing is sent and nothing is shown.
    if (!m_open || m_saving->isSaving() || m_state->services().client->bearerToken().isEmpty())
        return;
    const TradeEditorValues v = values();
    // Cleared before the check, so the previous refusal is gone even when the check stops the
    // submission.
    m_saving->clearRefusal();
    if (!checkFields(v, closing))
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Looked up now, while the sheet is still in the widget tree; the QPointer turns null if the
    // messenger is destroyed during the request.
    QPointer<ui::Messenger> messenger(ui::messengerOf(this));
    // The closure holds copies of the trade, the checked values and the finished message, so
    // typing or a language change during the request does not alter what is sent or shown.
    m_saving->run([state = m_state, trade = m_trade,
                   draft = TradeUpdateDraft{v, closing, m_state->services().session->timezone()}, messenger,
                   done = closing ? l.tradeEditClosedOk() : l.tradeEditUpdatedOk()] {
        return sendTradeUpdate(state->updateTrade(trade, draft), messenger, done);
    });
}

QCoro::Task<bool> openTradeEditor(QWidget *context, auth::SessionState &session, api::ApiClient &client,
                                  StrategyTrade trade, bool closeFirst)
{
    auto *editor = new TradeEditorDialog(session, client, std::move(trade), closeFirst);
    ui::DialogOptions options;
    options.objectName = QString::fromLatin1(TradeEditorDialog::kEditor) + QStringLiteral("-sheet");
    const ui::RouteResult result = co_await ui::showBottomSheet(context, editor, options);
    // The result is tested before it is read, so a sheet that returns no value gives false.
    co_return result && result->toBool();
}

} // namespace trades
