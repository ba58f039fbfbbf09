/*
 * Shows the alert rules in one dialog and adds a rule in a second one above it, with coroutines
 * carrying the requests. openScannerAlertRules fetches before it builds the view; signals of the
 * view and the form then start deleteRule, addRule and saveRule as detached tasks. A successful
 * save closes the form with true, which travels through openAddScannerAlertRule to addRule and
 * leads to a refetch. The busy and saving flags are set before the first await, so a second click
 * finds them set. Widgets can vanish during an await, so they are held in QPointer, and messengers
 * and failure texts are taken beforehand.
 */
#include "signals/intelligence/scanner_alert_rules_dialog.h"

#include "api/error_texts.h"
#include "core/json_coercion.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/signals_api.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/label.h"
#include "ui/widgets/page_scaffold.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <memory>

namespace sig {

QString scannerAlertConditionLabel(const l10n::AppLocalizations &l, const QString &code)
{
    if (code == QLatin1String("early_warning"))
        return l.siConditionEarlyWarning();
    if (code == QLatin1String("breakout"))
        return l.siConditionBreakout();
    if (code == QLatin1String("confirmed_breakout"))
        return l.siConditionConfirmed();
    if (code == QLatin1String("failed_breakout"))
        return l.siConditionFailed();
    if (code == QLatin1String("confidence"))
        return l.siConditionConfidence();
    return code;
}

QString scannerAlertRuleTitle(const l10n::AppLocalizations &l, const ScannerAlertRule &rule)
{
    return rule.symbol + QLatin1Char(' ') + (rule.timeframe.isEmpty() ? l.siAnyEligibleTimeframe() : rule.timeframe) +
           QStringLiteral(" · ") + scannerAlertConditionLabel(l, rule.conditionType);
}

QString scannerAlertRuleSubtitle(const l10n::AppLocalizations &l, const ScannerAlertRule &rule)
{
    // Only an absent direction reads as "any"; a direction that is present goes through the shared
    // field formatter, whatever its value.
    const QString directionText = rule.direction.isAbsent()
                                      ? l.siAnyDirection()
                                      : formatSignalFieldValue(l, QStringLiteral("direction"), rule.direction);
    return directionText + QStringLiteral(" · ") + l.siMinimumConfidence() + QStringLiteral(" ≥ ") + rule.minConfidence +
           QStringLiteral(" · ") + l.siCooldown() + QLatin1Char(' ') + rule.cooldownMinutes + QLatin1Char('m');
}

namespace alert_rules_parts {

// Prints the failure and shows `text` in the snack bar of the messenger taken before the await.
void reportAlertRulesFailure(const QPointer<ui::Messenger> &messenger, const QString &text, const std::exception_ptr &failure)
{
    qDebug().noquote() << QStringLiteral("Scanner Intelligence alert rules failed: ") + ui::failureText(failure);
    // The messenger's window may have closed during the request; the failure is then only printed.
    if (messenger)
        messenger->showText(text, kScannerAlertRuleFailedMs);
}

QWidget *dialogButtons(QPushButton *first, QPushButton *second)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ui::kSpacingS);
    layout->addStretch(1);
    layout->addWidget(first);
    layout->addWidget(second);
    return row;
}

QLabel *fieldLabel(const char *key)
{
    return ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), QString::fromLatin1(key) + QStringLiteral("-label"));
}

int sliderPosition(double value, double min)
{
    // Turns a value into a count of steps above min: confidence 70 gives (70 - 0) / 5 = 14,
    // cooldown 30 gives (30 - 5) / 5 = 5. Rounding keeps a quotient just below a whole number from
    // being cut to the step beneath. The slider handlers in the form do the reverse.
    return int(std::lround((value - min) / kAlertRuleStep));
}

// Sets a combo box's current entry to the one holding `value` (an invalid variant: none).
void selectData(QComboBox *box, const QVariant &value)
{
    // A value that is not found selects entry 0, which in the timeframe and direction boxes is the
    // "any" entry.
    const int at = box->findData(value);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

} // namespace alert_rules_parts

using namespace alert_rules_parts;

// ---- The rules dialog --------------------------------------------------------------------------

QString ScannerAlertRulesView::rowKey(int index)
{
    return QStringLiteral("scanner-rules-row:%1").arg(index);
}

QString ScannerAlertRulesView::deleteKey(int index)
{
    return QStringLiteral("scanner-rules-delete:%1").arg(index);
}

ScannerAlertRulesView::ScannerAlertRulesView(QList<ScannerAlertRule> rules, QWidget *parent)
    : ui::Screen(parent), m_rules(std::move(rules))
{
    setObjectName(QString::fromLatin1(kDialog));
    setFixedWidth(kScannerAlertRulesWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingM);
    m_title = ui::keyed(ui::label(ui::TextRole::Title), QString::fromLatin1(kTitle));
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_empty = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
    column->addWidget(m_empty);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(ui::kSpacingS);
    // This stretch stays the last item for the life of the view: it keeps a short list at the top,
    // and rebuildRows relies on it when it clears and inserts rows.
    m_rows->addStretch(1);
    QScrollArea *scroll = ui::plainScrollArea(m_list);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll = scroll;
    column->addWidget(scroll, 1);
    m_add = ui::keyed(ui::textButton(), QString::fromLatin1(kAdd));
    m_close = ui::keyed(ui::textButton(), QString::fromLatin1(kClose));
    connect(m_add, &QPushButton::clicked, this, &ScannerAlertRulesView::addRequested);
    connect(m_close, &QPushButton::clicked, this, [this] { ui::popDialog(this); });
    column->addWidget(dialogButtons(m_add, m_close));
    // Has to come last, since retranslate and rebuildRows use the widgets created above without
    // null checks.
    applyTextsAndStyle();
}

void ScannerAlertRulesView::setRules(QList<ScannerAlertRule> rules)
{
    // Safe to call while busy: the rebuilt delete buttons take their enabled state from m_busy, so
    // a refetch cannot make them clickable too early.
    m_rules = std::move(rules);
    rebuildRows();
}

void ScannerAlertRulesView::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    m_add->setEnabled(!busy);
    // The buttons are looked up by key, not stored, because rebuildRows replaces them. Close is
    // left alone, so the dialog can be closed during a request.
    for (int i = 0; i < m_rules.size(); ++i)
        if (auto *button = findChild<QToolButton *>(deleteKey(i)))
            button->setEnabled(!busy);
}

void ScannerAlertRulesView::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.siAlertRules());
    m_empty->setText(l.siNoAlertRules());
    m_add->setText(l.siAddRule());
    m_close->setText(l.close());
    // Row texts are composed from translated parts when a row is built, so a language change needs
    // new rows, not just new labels.
    rebuildRows();
}

void ScannerAlertRulesView::restyle()
{
    // The delete icons are drawn in a theme colour at creation and do not follow a theme change by
    // themselves.
    rebuildRows();
}

void ScannerAlertRulesView::rebuildRows()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    // Takes rows from the front until only the trailing stretch is left.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        // takeAt hands over the layout item but not its widget, so both are deleted. Deleting the
        // row widget also frees its labels, button and click connection. It happens at once, not
        // through deleteLater, so no old button with the same key is left for findChild in
        // setBusy.
        delete item->widget();
        delete item;
    }
    m_empty->setVisible(m_rules.isEmpty());
    m_scroll->setVisible(!m_rules.isEmpty());
    for (int i = 0; i < m_rules.size(); ++i) {
        const ScannerAlertRule &rule = m_rules.at(i);
        auto *row = ui::keyed(new QWidget, rowKey(i));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(ui::kSpacingS);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(ui::kSpacingXxs);
        QLabel *title = ui::label(ui::TextRole::BodyStrong, scannerAlertRuleTitle(l, rule));
        QLabel *subtitle = ui::label(ui::TextRole::BodySmall, scannerAlertRuleSubtitle(l, rule), ui::Tone::Muted);
        title->setWordWrap(true);
        subtitle->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);
        auto *remove = ui::keyed(new QToolButton, deleteKey(i));
        remove->setAutoRaise(true);
        remove->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
        remove->setIcon(ui::materialIcon(QStringLiteral("delete"), colors.onSurfaceVariant, ui::kSmallIconSize));
        remove->setToolTip(l.siDeleteRule());
        remove->setAccessibleName(l.siDeleteRule());
        remove->setEnabled(!m_busy);
        // Copied because the click comes later, when m_rules may have been replaced and `rule`
        // would dangle. The id also stays right where a row index could point to another rule.
        const qint64 id = rule.id;
        connect(remove, &QToolButton::clicked, this, [this, id] { emit deleteRequested(id); });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        // Inserts before the stretch, which keeps the received order: with no rows the count is 1
        // and the index 0, with two rows the count is 3 and the index 2.
        m_rows->insertWidget(m_rows->count() - 1, row);
    }
}

// ---- The add form ------------------------------------------------------------------------------

ScannerAlertRuleForm::ScannerAlertRuleForm(ScannerAlertRuleDraft initial, QStringList symbols, QStringList timeframes,
                                           QWidget *parent)
    : ui::Screen(parent), m_draft(std::move(initial)), m_symbols(std::move(symbols)), m_timeframes(std::move(timeframes))
{
    // The order of work matters here: build the boxes and sliders, select the draft's values,
    // connect the handlers, then set the texts. From then on each change is written to m_draft at
    // once, so draft() is current whenever Save is pressed.
    setObjectName(QString::fromLatin1(kDialog));
    setFixedWidth(kScannerAlertRulesWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    outer->setSpacing(ui::kSpacingM);
    m_title = ui::keyed(ui::label(ui::TextRole::Title), QString::fromLatin1(kTitle));
    m_title->setWordWrap(true);
    outer->addWidget(m_title);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingXs);
    // Adds a label, a box and a gap to the column. The label comes back through the reference into
    // its member, because retranslate fills in its text later.
    auto addCombo = [column](const char *key, QLabel *&label) {
        label = fieldLabel(key);
        column->addWidget(label);
        auto *box = ui::keyed(new QComboBox, QString::fromLatin1(key));
        column->addWidget(box);
        column->addSpacing(ui::kSpacingS);
        return box;
    };
    m_symbol = addCombo(kSymbol, m_symbolLabel);
    // The page's coin or timeframe may be missing from the offer: it is shown first, and sent
    // until another is picked.
    if (!m_symbols.contains(m_draft.symbol))
        m_symbol->addItem(m_draft.symbol, m_draft.symbol);
    for (const QString &symbol : m_symbols)
        m_symbol->addItem(symbol, symbol);
    m_timeframe = addCombo(kTimeframe, m_timeframeLabel);
    // Entry 0 carries an invalid variant, which optionalText turns into "none" and body() into
    // JSON null. It must stay first, as retranslate sets its text by index.
    m_timeframe->addItem(QString(), QVariant());
    if (m_draft.timeframe && !m_timeframes.contains(*m_draft.timeframe))
        m_timeframe->addItem(*m_draft.timeframe, *m_draft.timeframe);
    for (const QString &timeframe : m_timeframes)
        m_timeframe->addItem(timeframe, timeframe);
    m_condition = addCombo(kCondition, m_conditionLabel);
    // Only the codes are stored now; retranslate derives each visible text from the code held as
    // item data.
    for (const QString &code : alertRuleConditions())
        m_condition->addItem(QString(), code);
    m_direction = addCombo(kDirection, m_directionLabel);
    m_direction->addItem(QString(), QVariant());
    // These land at indexes 1 and 2 in the order of alertRuleDirections, which retranslate counts
    // on.
    for (const QString &direction : alertRuleDirections())
        m_direction->addItem(QString(), direction);

    m_confidenceText = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kConfidenceText));
    column->addWidget(m_confidenceText);
    m_confidence = ui::keyed(new QSlider(Qt::Horizontal), QString::fromLatin1(kConfidence));
    // The slider moves in steps, not in units: 0 to 20 here for 0 to 100, and 0 to 47 below for 5
    // to 240 minutes. No position can therefore stand for a value off the grid.
    m_confidence->setRange(0, sliderPosition(kAlertRuleConfidenceMax, kAlertRuleConfidenceMin));
    // Qt's default page step of 10 would jump 50 points at a time, since one position is worth 5.
    m_confidence->setPageStep(1);
    column->addWidget(m_confidence);
    column->addSpacing(ui::kSpacingS);
    m_cooldownText = ui::keyed(ui::label(ui::TextRole::Body), QString::fromLatin1(kCooldownText));
    column->addWidget(m_cooldownText);
    m_cooldown = ui::keyed(new QSlider(Qt::Horizontal), QString::fromLatin1(kCooldown));
    m_cooldown->setRange(0, sliderPosition(kAlertRuleCooldownMax, kAlertRuleCooldownMin));
    m_cooldown->setPageStep(1);
    column->addWidget(m_cooldown);
    column->addStretch(1);
    QScrollArea *scroll = ui::plainScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll, 1);
    m_refusal = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Error), QString::fromLatin1(kRefusal));
    m_refusal->setWordWrap(true);
    m_refusal->hide();
    outer->addWidget(m_refusal);

    m_cancel = ui::keyed(ui::textButton(), QString::fromLatin1(kCancel));
    m_save = ui::keyed(ui::filledButton(), QString::fromLatin1(kSave));
    outer->addWidget(dialogButtons(m_cancel, m_save));

    // The selections are made before the handlers are connected. Filling an empty box already
    // makes its first entry current, so a handler connected earlier would have overwritten the
    // draft's own choice.
    selectData(m_symbol, m_draft.symbol);
    selectData(m_timeframe, m_draft.timeframe ? QVariant(*m_draft.timeframe) : QVariant());
    selectData(m_condition, m_draft.conditionType);
    selectData(m_direction, m_draft.direction ? QVariant(*m_draft.direction) : QVariant());
    // The draft is snapped as well as the slider, because no handler is connected yet to copy the
    // position back. Otherwise an initial 72 would be sent as 72 while the handle stood at 70.
    m_draft.minConfidence = snapAlertRuleValue(m_draft.minConfidence, kAlertRuleConfidenceMin, kAlertRuleConfidenceMax);
    m_draft.cooldownMinutes = snapAlertRuleValue(m_draft.cooldownMinutes, kAlertRuleCooldownMin, kAlertRuleCooldownMax);
    m_confidence->setValue(sliderPosition(m_draft.minConfidence, kAlertRuleConfidenceMin));
    m_cooldown->setValue(sliderPosition(m_draft.cooldownMinutes, kAlertRuleCooldownMin));

    auto optionalText = [](const QVariant &value) {
        return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    connect(m_symbol, &QComboBox::currentIndexChanged, this, [this] { m_draft.symbol = m_symbol->currentData().toString(); });
    connect(m_timeframe, &QComboBox::currentIndexChanged, this,
            [this, optionalText] { m_draft.timeframe = optionalText(m_timeframe->currentData()); });
    connect(m_condition, &QComboBox::currentIndexChanged, this,
            [this] { m_draft.conditionType = m_condition->currentData().toString(); });
    connect(m_direction, &QComboBox::currentIndexChanged, this,
            [this, optionalText] { m_draft.direction = optionalText(m_direction->currentData()); });
    connect(m_confidence, &QSlider::valueChanged, this, [this](int position) {
        // The reverse of sliderPosition: position 14 gives 0 + 14 * 5 = 70, and for the cooldown
        // below position 5 gives 5 + 5 * 5 = 30.
        m_draft.minConfidence = kAlertRuleConfidenceMin + position * kAlertRuleStep;
        refreshValues();
    });
    connect(m_cooldown, &QSlider::valueChanged, this, [this](int position) {
        m_draft.cooldownMinutes = kAlertRuleCooldownMin + position * kAlertRuleStep;
        refreshValues();
    });
    // The form neither closes nor saves by itself; openAddScannerAlertRule connects both signals
    // to the code that does.
    connect(m_cancel, &QPushButton::clicked, this, &ScannerAlertRuleForm::cancelRequested);
    connect(m_save, &QPushButton::clicked, this, &ScannerAlertRuleForm::saveRequested);
    applyTextsAndStyle();
}

void ScannerAlertRuleForm::setSaving(bool saving)
{
    // Starting a save clears the refusal of the previous one. Ending it leaves the refusal alone,
    // so the caller can show a new one right after. The input fields stay enabled, which does no
    // harm to the running request, as saveRule has already built its body.
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    ui::setDismissible(this, !saving);
    if (saving)
        showRefusal(QString());
}

void ScannerAlertRuleForm::showRefusal(const QString &text)
{
    m_refusal->setText(text);
    // An empty text hides the label, so it takes no room in the layout.
    m_refusal->setVisible(!text.isEmpty());
}

QString ScannerAlertRuleForm::refusal() const { return m_refusal->text(); }

void ScannerAlertRuleForm::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.siAddAlertRule());
    m_symbolLabel->setText(l.siSymbol());
    m_timeframeLabel->setText(l.siTimeframe());
    m_conditionLabel->setText(l.siRuleCondition());
    m_directionLabel->setText(l.siDirection());
    m_symbol->setAccessibleName(l.siSymbol());
    m_timeframe->setAccessibleName(l.siTimeframe());
    m_condition->setAccessibleName(l.siRuleCondition());
    m_direction->setAccessibleName(l.siDirection());
    m_confidence->setAccessibleName(l.siMinimumConfidence());
    m_cooldown->setAccessibleName(l.siCooldown());
    m_timeframe->setItemText(0, l.siAnyEligibleTimeframe());
    // Goes by the stored code, so the order of the conditions may change freely.
    for (int i = 0; i < m_condition->count(); ++i)
        m_condition->setItemText(i, scannerAlertConditionLabel(l, m_condition->itemData(i).toString()));
    // The direction texts go by position: 0 is any, 1 is LONG, 2 is SHORT. A change to the order
    // or number of alertRuleDirections has to be matched here.
    m_direction->setItemText(0, l.siAnyDirection());
    m_direction->setItemText(1, l.siRuleBullish());
    m_direction->setItemText(2, l.siRuleBearish());
    m_cancel->setText(l.cancel());
    m_save->setText(l.siSave());
    refreshValues();
}

void ScannerAlertRuleForm::refreshValues()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Both lines are read from the draft, not from the sliders, so they show the values that
    // body() will send.
    m_confidenceText->setText(l.siMinimumConfidence() + QStringLiteral(": ") + numtext::fixed(m_draft.minConfidence, 0));
    m_cooldownText->setText(l.siCooldown() + QStringLiteral(": ") + numtext::fixed(m_draft.cooldownMinutes, 0) +
                            QLatin1Char(' ') + l.siMinutes());
}

// ---- The flows ---------------------------------------------------------------------------------

namespace alert_rules_parts {

// Fetches the rules again and shows them; a failure keeps the list. Never throws.
QPointer<ui::Messenger> messengerFor(const ScannerAlertRulesSetup &setup, QWidget *fallback)
{
    // The fallback counts only when no snack context was set or its widget has been destroyed. The
    // result is a QPointer because callers keep it across an await.
    return QPointer<ui::Messenger>(ui::messengerOf(setup.snackContext ? setup.snackContext.data() : fallback));
}

QCoro::Task<void> refetchRules(QPointer<ScannerAlertRulesView> view, ScannerAlertRulesSetup setup)
{
    // Messenger, failure text and time zone are taken before the request, as the view may be
    // closed by the time it ends.
    const QPointer<ui::Messenger> messenger = messengerFor(setup, view);
    const QString failed = l10n::catalogueOf(view).siRulesLoadFailed();
    const QString timezone = setup.timezone ? setup.timezone() : QString();
    try {
        QList<json::Object> rules = co_await setup.api->fetchAlertRules(timezone);
        // Replaces the list only after a successful fetch, and only if the dialog is still open.
        if (view)
            view->setRules(readScannerAlertRules(rules));
    } catch (...) {
        reportAlertRulesFailure(messenger, failed, std::current_exception());
    }
}

// The parameters are taken by value so that the coroutine owns them; references could dangle once
// it is suspended.
QCoro::Task<void> deleteRule(QPointer<ScannerAlertRulesView> view, ScannerAlertRulesSetup setup, qint64 id)
{
    // Drops a request while another runs. No await lies between this check and setBusy(true), so
    // two clicks cannot both get through.
    if (!view || view->busy())
        co_return;
    const QPointer<ui::Messenger> messenger = messengerFor(setup, view);
    const QString failed = l10n::catalogueOf(view).siRuleDeleteFailed();
    view->setBusy(true);
    try {
        co_await setup.api->deleteAlertRule(id);
    } catch (...) {
        reportAlertRulesFailure(messenger, failed, std::current_exception());
        if (view)
            view->setBusy(false);
        // Nothing was deleted as far as is known, so the list is not fetched again.
        co_return;
    }
    // Still busy during the refetch: the new rows appear with disabled delete buttons, and
    // setBusy(false) below enables them.
    co_await refetchRules(view, setup);
    if (view)
        view->setBusy(false);
}

QCoro::Task<void> addRule(QPointer<ScannerAlertRulesView> view, ScannerAlertRulesSetup setup)
{
    if (!view || view->busy())
        co_return;
    // The view stays busy for as long as the form is open, so neither a delete nor a second form
    // can start behind it.
    view->setBusy(true);
    bool added = false;
    try {
        // Throws only for trouble in opening the form or waiting for it. A failed save is handled
        // in saveRule, which keeps the form open, so this await simply goes on.
        added = co_await openAddScannerAlertRule(view.data(), setup);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Scanner Intelligence alert rules failed: ") + ui::failureText(std::current_exception());
    }
    // Cancel and dismissal give false and leave the list as it is, without a request.
    if (added && view) {
        co_await refetchRules(view, setup);
    }
    if (view)
        view->setBusy(false);
}

QCoro::Task<void> saveRule(QPointer<ScannerAlertRuleForm> form, ScannerAlertRulesSetup setup)
{
    if (!form || form->saving())
        co_return;
    const QPointer<ui::Messenger> messenger = messengerFor(setup, form);
    const QString failed = l10n::catalogueOf(form).siRuleSaveFailed();
    // A snapshot taken before the request, so choices changed while it runs do not alter what is
    // sent.
    const json::Object body = form->draft().body();
    form->setSaving(true);
    std::exception_ptr failure;
    try {
        co_await setup.api->createAlertRule(body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The form stays open with its choices and says why.
        qDebug().noquote() << QStringLiteral("Scanner Intelligence alert rules failed: ") + ui::failureText(failure);
        if (form) {
            // Comes before showRefusal to give the buttons and dismissal back first; the choices
            // can then be corrected and sent again.
            form->setSaving(false);
            // A refusal the application knows reads as such; anything else as the form's own text.
            form->showRefusal(api::localizedErrorMessage(l10n::catalogueOf(form), failure, failed));
        } else if (messenger) {
            // Without the form there is no place for a refusal, so the general text goes to the
            // snack bar instead.
            messenger->showText(failed, kScannerAlertRuleFailedMs);
        }
        co_return;
    }
    // The true value is the dialog's result, which openAddScannerAlertRule awaits and hands to
    // addRule.
    if (form)
        ui::popDialog(form, QVariant(true));
}

} // namespace alert_rules_parts

QCoro::Task<void> openScannerAlertRules(QWidget *context, ScannerAlertRulesSetup setup)
{
    // A setup without a signedIn callback is let through; only a callback that returns false stops
    // here.
    if (!context || !setup.api || (setup.signedIn && !setup.signedIn()))
        co_return;
    const QPointer<QWidget> page(context);
    // `setup` is this coroutine's own copy. The handlers below capture it with the context filled
    // in, so failures inside the dialogs are shown in the page's window too.
    if (!setup.snackContext)
        setup.snackContext = context;
    const QPointer<ui::Messenger> messenger = messengerFor(setup, context);
    const l10n::AppLocalizations &l = l10n::catalogueOf(context);
    // Texts are copied now because `context`, and the catalogue found through it, may not outlast
    // the fetch.
    const QString failed = l.siRulesLoadFailed();
    const QString title = l.siAlertRules();
    const QString timezone = setup.timezone ? setup.timezone() : QString();
    QList<json::Object> rules;
    try {
        // The dialog is built only after this succeeds, so a failed first load shows a snack bar
        // and no empty list.
        rules = co_await setup.api->fetchAlertRules(timezone);
    } catch (...) {
        reportAlertRulesFailure(messenger, failed, std::current_exception());
        co_return;
    }
    // The page may have closed during the fetch. Checking before the view is created also means
    // that no view without a parent is left behind.
    if (!page)
        co_return;
    auto *view = new ScannerAlertRulesView(readScannerAlertRules(rules));
    const QPointer<ScannerAlertRulesView> shown(view);
    QObject::connect(view, &ScannerAlertRulesView::deleteRequested, view, [shown, setup](qint64 id) {
        // A signal handler cannot await, so the coroutine is started detached. The handler holds a
        // QPointer and its own copy of the setup, and the connection ends with the view.
        ui::startDetached(shown.data(), deleteRule(shown, setup, id), "Scanner Intelligence alert rules failed: ");
    });
    QObject::connect(view, &ScannerAlertRulesView::addRequested, view, [shown, setup] {
        ui::startDetached(shown.data(), addRule(shown, setup), "Scanner Intelligence alert rules failed: ");
    });
    ui::DialogOptions options;
    options.title = title;
    options.objectName = QString::fromLatin1(ScannerAlertRulesView::kDialog) + QStringLiteral("-frame");
    ui::Future<ui::RouteResult> shownDialog = ui::showDialog(page.data(), view, options);
    // Keeps this task running until the dialog is closed; its result is not used.
    co_await shownDialog;
}

QCoro::Task<bool> openAddScannerAlertRule(QWidget *context, ScannerAlertRulesSetup setup)
{
    if (!context || !setup.api)
        co_return false;
    if (!setup.snackContext)
        setup.snackContext = context;
    // Asked anew at each opening, so the form gets the offer current at that moment. Without a
    // callback the offer is empty, no draft results and the function returns false.
    const ScannerAlertRuleOffer offer = setup.offer ? setup.offer() : ScannerAlertRuleOffer{};
    std::optional<ScannerAlertRuleDraft> draft = initialAlertRuleDraft(offer.symbols, offer.symbol, offer.timeframe);
    if (!draft)
        co_return false;
    auto *form = new ScannerAlertRuleForm(std::move(*draft), offer.symbols, offer.timeframes);
    const QPointer<ScannerAlertRuleForm> shown(form);
    QObject::connect(form, &ScannerAlertRuleForm::cancelRequested, form, [shown] {
        if (shown)
            ui::popDialog(shown, QVariant(false));
    });
    QObject::connect(form, &ScannerAlertRuleForm::saveRequested, form, [shown, setup] {
        // Saving does not close the form from here: saveRule does so on success, and a failure
        // leaves the await below waiting.
        ui::startDetached(shown.data(), saveRule(shown, setup), "Scanner Intelligence alert rules failed: ");
    });
    ui::DialogOptions options;
    options.title = l10n::catalogueOf(context).siAddAlertRule();
    options.objectName = QString::fromLatin1(ScannerAlertRuleForm::kDialog) + QStringLiteral("-frame");
    ui::Future<ui::RouteResult> shownForm = ui::showDialog(context, form, options);
    const ui::RouteResult result = co_await shownForm;
    // A dismissal that carries no value counts as false, the same as Cancel.
    co_return result && result->toBool();
}

} // namespace sig
