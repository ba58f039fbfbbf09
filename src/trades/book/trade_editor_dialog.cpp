#include "trades/book/trade_editor_dialog.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "trades/book/trade_record.h"
#include "trades/book/trades_api.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/divider.h"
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

QLineEdit *tradeEditorNumberInput(const char *key)
{
    auto *input = ui::keyed(new QLineEdit, QString::fromLatin1(key));
    // A hint for on-screen keyboards only: every text reaches the checks.
    input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return input;
}

} // namespace

TradeEditorDialog::TradeEditorDialog(auth::SessionState &session, api::ApiClient &client, json::Object trade,
                                     bool closeFirst, QWidget *parent)
    : ui::Screen(parent), m_session(session), m_client(client), m_trade(std::move(trade))
{
    setObjectName(QString::fromLatin1(kEditor));
    m_open = isOpenTrade(m_trade);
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
    if (!m_open) {
        m_closedLabel = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kClosedLabel));
        column->addWidget(m_closedLabel);
        column->addStretch();
        applyTextsAndStyle();
        return;
    }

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
    m_sl = tradeEditorNumberInput(kStopLoss);
    m_sl->setText(initial.stopLoss);
    m_tp = tradeEditorNumberInput(kTakeProfit);
    m_tp->setText(initial.takeProfit);
    m_tp2 = tradeEditorNumberInput(kTakeProfit2);
    m_tp2->setText(initial.takeProfit2);
    m_tp3 = tradeEditorNumberInput(kTakeProfit3);
    m_tp3->setText(initial.takeProfit3);
    for (QLineEdit *input : {m_sl, m_tp, m_tp2, m_tp3})
        labelled(editColumn, input);
    m_description = ui::keyed(new QPlainTextEdit, QString::fromLatin1(kDescription));
    m_description->setPlainText(initial.description.left(kTradeDescriptionMaxLength));
    m_description->setTabChangesFocus(true);
    const int line = m_description->fontMetrics().lineSpacing();
    m_description->setMinimumHeight(line * 3 + ui::kSpacingM);
    m_description->setMaximumHeight(line * 6 + ui::kSpacingM);
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_description->toPlainText();
        if (text.size() > kTradeDescriptionMaxLength)
            m_description->setPlainText(text.left(kTradeDescriptionMaxLength));
    });
    labelled(editColumn, m_description);
    m_confidenceLabel = ui::keyed(ui::label(ui::TextRole::Body, QString()), QString::fromLatin1(kConfidenceLabel));
    editColumn->addWidget(m_confidenceLabel);
    m_confidenceSlider = ui::keyed(new QSlider(Qt::Horizontal), QString::fromLatin1(kConfidence));
    m_confidenceSlider->setRange(0, 100);
    m_confidenceSlider->setValue(m_confidence);
    connect(m_confidenceSlider, &QSlider::valueChanged, this, [this](int v) {
        m_confidence = v;
        retranslate();
    });
    editColumn->addWidget(m_confidenceSlider);
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    connect(m_save, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, submitTradeUpdate(false), "Trade update failed: "); });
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
    m_exitPrice = tradeEditorNumberInput(kExitPrice);
    m_exitReason = ui::keyed(new QLineEdit, QString::fromLatin1(kExitReason));
    labelled(fields, m_exitPrice);
    labelled(fields, m_exitReason);
    m_closeButton = ui::keyed(ui::filledButton(), QString::fromLatin1(kCloseButton));
    connect(m_closeButton, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, submitTradeUpdate(true), "Trade close failed: "); });
    fields->addWidget(m_closeButton);
    closeColumn->addWidget(m_closeFields);
    connect(m_closeSwitch, &QCheckBox::toggled, this, [this] { updateState(); });

    if (closeFirst) {
        column->addWidget(close);
        column->addWidget(ui::horizontalDivider());
        column->addWidget(edit);
    } else {
        column->addWidget(edit);
        column->addWidget(ui::horizontalDivider());
        column->addWidget(close);
    }
    column->addStretch();
    applyTextsAndStyle();
    updateState();
}

void TradeEditorDialog::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.tradeEditTitle() + QStringLiteral(": ") + tradeText(m_trade, "symbol"));
    if (m_closedLabel)
        m_closedLabel->setText(l.tradeStatusClosed());
    if (!m_open)
        return;
    const QStringList labels = {l.tradeEditStopLoss(), l.tradeEditTakeProfit(), l.tradeEditTakeProfit2(),
                                l.tradeEditTakeProfit3(), l.tradeEditDescription(), l.tradeEditExitPrice(),
                                l.tradeEditExitReason()};
    for (int i = 0; i < m_fieldLabels.size() && i < labels.size(); ++i) {
        m_fieldLabels[i]->setText(labels[i]);
        if (QWidget *buddy = m_fieldLabels[i]->buddy())
            buddy->setAccessibleName(labels[i]);
    }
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
    m_save->setEnabled(!m_saving);
    m_closeButton->setEnabled(!m_saving);
}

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

void TradeEditorDialog::showMessage(const QString &text)
{
    // The application's messenger, so that a message after the sheet closes stays on screen.
    if (ui::Messenger *messenger = ui::messengerOf(parentWidget() ? parentWidget() : this))
        messenger->showText(text, kTradeEditorMessageMs);
}

QCoro::Task<void> TradeEditorDialog::submitTradeUpdate(bool closing)
{
    if (!m_open || m_saving || m_client.bearerToken().isEmpty())
        co_return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const TradeEditorValues v = values();
    if (closing && v.exitPrice.trimmed().isEmpty()) {
        showMessage(l.tradeEditRequired());
        co_return;
    }
    if (const std::optional<TargetProblem> problem = validateTradeTargets(m_trade, v)) {
        showMessage(problemText(*problem));
        co_return;
    }
    m_saving = true;
    updateState();
    QPointer<TradeEditorDialog> self(this);
    ui::Messenger *messenger = ui::messengerOf(this);
    QPointer<ui::Messenger> messengerGuard(messenger);
    const QString closedText = l.tradeEditClosedOk(), updatedText = l.tradeEditUpdatedOk(), errorPrefix = l.tradeEditError();
    try {
        TradesApi api(m_client);
        co_await api.updateStrategyTrade(m_trade, tradesCompanyScope(m_session),
                                         tradeUpdateBody(v, closing, m_session.timezone()));
        if (!self)
            co_return;
        if (messengerGuard)
            messengerGuard->showText(closing ? closedText : updatedText, kTradeEditorMessageMs);
        ui::popDialog(this, QVariant(true));
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_saving = false;
        updateState();
        if (messengerGuard)
            messengerGuard->showText(errorPrefix + QStringLiteral(": ") + api::localizedErrorMessage(l10n::catalogueOf(this), error),
                                     kTradeEditorMessageMs);
    }
}

QCoro::Task<bool> openTradeEditor(QWidget *context, auth::SessionState &session, api::ApiClient &client,
                                  json::Object trade, bool closeFirst)
{
    auto *editor = new TradeEditorDialog(session, client, std::move(trade), closeFirst);
    ui::DialogOptions options;
    options.objectName = QString::fromLatin1(TradeEditorDialog::kEditor) + QStringLiteral("-sheet");
    const ui::RouteResult result = co_await ui::showBottomSheet(context, editor, options);
    co_return result && result->toBool();
}

} // namespace trades
