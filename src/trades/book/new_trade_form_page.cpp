/*
 * Builds the new-trade screen, keeps its inputs in step with the figures derived from them, and
 * submits the trade. Input handlers write to members or check a field; applyState copies the
 * members and stored problems to the widgets, and refreshDerived recomputes what depends on
 * leverage, prices, direction and margin mode. The symbol list and the live price come from the
 * shared TradeBookState and its price poll. Loading symbols, picking the time and submitting are
 * coroutines that test a QPointer after each wait, because the form may be destroyed meanwhile.
 */
#include "trades/book/new_trade_form_page.h"

#include "api/form_refusal.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "core/number_text.h"
#include "core/zoned_time.h"
#include "l10n/catalogue.h"
#include "market_data/futures_price_poll.h"
#include "platform/time_zone_name.h"
#include "trades/book/new_trade_target_controls.h"
#include "trades/book/trade_book_state.h"
#include "trades/book/trade_record.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/date_time_pickers.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/segmented_choice.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace trades {

namespace {

inline constexpr int kDescriptionMaxLength = 2000;
inline constexpr int kPlaceRingSize = 16;
inline constexpr int kFieldRingSize = 18;
inline constexpr char kTitleKey[] = "trading_form_title";
// Both arrays are indexed by the loops that run from Sl to Tp3, so their order has to match that
// sequence.
const char *const kTargetKinds[] = {"sl", "tp", "tp2", "tp3"};
const char *const kTargetKeys[] = {SimulatedTradeForm::kStopLoss, SimulatedTradeForm::kTakeProfit,
                                   SimulatedTradeForm::kTakeProfit2, SimulatedTradeForm::kTakeProfit3};

// The caption starts empty and gets its text in retranslate. The buddy link ties the caption to
// the control it describes.
QLabel *fieldCaption(QWidget *buddy)
{
    QLabel *label = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    label->setBuddy(buddy);
    return label;
}

QLabel *helpLine()
{
    QLabel *line = ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted);
    line->setWordWrap(true);
    // Plain text keeps Qt from interpreting markup characters in the line as rich text.
    line->setTextFormat(Qt::PlainText);
    return line;
}

QToolButton *iconButton(const char *key)
{
    auto *button = ui::keyed(new QToolButton, QString::fromLatin1(key));
    button->setAutoRaise(true);
    // A QToolButton takes focus by Tab alone by default; StrongFocus adds focus by click.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
    return button;
}

ui::FormField *numberField(const char *key, bool integer)
{
    auto *field = new ui::FormField;
    ui::keyed(field->input(), QString::fromLatin1(key));
    // A hint for on-screen keyboards only: every text reaches the checks.
    field->input()->setInputMethodHints(integer ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly);
    return field;
}

// The widget at stretchIndex takes the spare width and the others get a stretch of 0. An index
// outside the list leaves all of them without stretch.
QWidget *rowOf(std::initializer_list<QWidget *> widgets, int stretchIndex = 0)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ui::kSpacingS);
    int i = 0;
    for (QWidget *w : widgets)
        layout->addWidget(w, i++ == stretchIndex ? 1 : 0);
    return row;
}

} // namespace

SimulatedTradeForm::SimulatedTradeForm(TradeBookServices services, OnTradeCreated onTradeCreated, QWidget *parent)
    : ui::Screen(parent), m_state(new TradeBookState(std::move(services), this)), m_onTradeCreated(std::move(onTradeCreated))
{
    setObjectName(QString::fromLatin1(kScreen));
    // The poll is borrowed from the state, and minuteNow reads the session through the state, so
    // the state has to be created before both lines.
    m_poll = &m_state->pricePoll();
    m_entryTime = minuteNow();

    ui::PageScaffold scaffold(this, kTitleKey);
    m_title = scaffold.bar()->titleLabel();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingM);
    scaffold.addScrollBody(content);
    // Puts the widgets of one field into a box with tight spacing; the wider spacing of the outer
    // column then separates one field from the next.
    auto group = [column](std::initializer_list<QWidget *> widgets) {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(ui::kSpacingXs);
        for (QWidget *w : widgets)
            layout->addWidget(w);
        column->addWidget(box);
    };

    // Notice.
    auto *noticeIcon = new QLabel;
    noticeIcon->setObjectName(QStringLiteral("trading_notice_icon"));
    noticeIcon->setFixedSize(ui::kSmallIconSize, ui::kSmallIconSize);
    m_notice = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_notice->setWordWrap(true);
    QWidget *noticeRow = rowOf({noticeIcon, m_notice}, 1);
    noticeRow->setObjectName(QString::fromLatin1(kNotice));
    column->addWidget(noticeRow);

    // Symbol.
    m_symbolBox = ui::keyed(new QComboBox, QString::fromLatin1(kSymbolPrefix) + QStringLiteral("none"));
    m_symbolBox->setMinimumHeight(ui::kControlHeight);
    m_symbolRing = new ui::BusyRing(kFieldRingSize);
    m_symbolRetry = iconButton(kSymbolRetry);
    m_symbolLabel = fieldCaption(m_symbolBox);
    m_symbolError = helpLine();
    ui::setTone(m_symbolError, ui::Tone::Error);
    m_symbolHelp = ui::keyed(helpLine(), QString::fromLatin1(kSymbolHelp));
    group({m_symbolLabel, rowOf({m_symbolBox, m_symbolRing, m_symbolRetry}), m_symbolError, m_symbolHelp});
    // activated reports a choice by the user, not a setCurrentIndex call, so refreshing the box
    // does not select a symbol again. The index refers to the state's list, which
    // refreshSymbolField copies into the box in the same order; the bounds test covers a list that
    // has become shorter.
    connect(m_symbolBox, &QComboBox::activated, this, [this](int index) {
        const QStringList &symbols = m_state->tradeSymbols();
        if (index >= 0 && index < symbols.size())
            selectTradeSymbol(symbols.at(index));
    });
    connect(m_symbolRetry, &QToolButton::clicked, this,
            [this] { ui::startDetached(this, loadTradeSymbols(), "Trade symbols failed: "); });

    // Direction.
    m_directionBox = ui::keyed(new QComboBox, QString::fromLatin1(kDirection));
    m_directionBox->setMinimumHeight(ui::kControlHeight);
    // The value the form works with is stored as item data, while the visible text is set by
    // retranslate. Changing the language therefore leaves the direction untouched.
    m_directionBox->addItem(QString(), QStringLiteral("LONG"));
    m_directionBox->addItem(QString(), QStringLiteral("SHORT"));
    m_directionLabel = fieldCaption(m_directionBox);
    group({m_directionLabel, m_directionBox});
    connect(m_directionBox, &QComboBox::activated, this,
            [this](int index) { setDirection(m_directionBox->itemData(index).toString()); });

    // Margin mode.
    m_marginChoice = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kMarginMode));
    m_marginChoice->setFitsLabels(true);
    m_marginLabel = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    group({m_marginLabel, m_marginChoice});
    // The control already shows the new choice, so just the figures that depend on the margin mode
    // are recomputed.
    connect(m_marginChoice, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        m_marginMode = value.toString();
        refreshDerived();
    });

    // Leverage and its presets.
    m_leverage = numberField(kLeverage, true);
    // The text is set before textChanged is connected below. That signal runs refreshDerived,
    // which reaches the target rows and the Place button, and these do not exist yet.
    m_leverage->input()->setText(QStringLiteral("1"));
    auto *suffix = ui::label(ui::TextRole::Body, QStringLiteral("x"), ui::Tone::Muted);
    m_leverageHelp = helpLine();
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("trading_leverage_presets"));
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(ui::kSpacingXs);
    for (int preset : kLeveragePresets) {
        auto *chip = new LeverageChip(preset);
        chipRow->addWidget(chip, 1);
        m_chips << chip;
        connect(chip, &QAbstractButton::clicked, this, [this, preset] {
            // setText emits textChanged but not textEdited, so the derived figures follow by
            // themselves while the check does not run. A problem already on display is rechecked
            // here, which lets a tap on a preset clear it.
            m_leverage->input()->setText(QString::number(preset));
            if (m_leverageProblem)
                m_leverageProblem = validateLeverage(m_leverage->text());
            applyState();
        });
    }
    QWidget *leverageRow = rowOf({m_leverage, suffix});
    // Aligned to the top with a fixed inset, the suffix keeps its place when the field beside it
    // grows taller.
    qobject_cast<QHBoxLayout *>(leverageRow->layout())->setAlignment(suffix, Qt::AlignTop);
    suffix->setContentsMargins(0, ui::kSpacingXl, 0, 0);
    group({leverageRow, m_leverageHelp, chips});
    // textEdited fires for the user's typing alone, so the check runs then and not for texts set
    // by code. The textChanged connection below covers both, keeping chips and figures right after
    // a preset, a prefill or a reset.
    connect(m_leverage->input(), &QLineEdit::textEdited, this, [this] {
        m_leverageProblem = validateLeverage(m_leverage->text());
        applyState();
    });
    connect(m_leverage->input(), &QLineEdit::textChanged, this, [this] { refreshDerived(); });

    // Current price.
    m_currentPrice = new ui::FormField;
    ui::keyed(m_currentPrice->input(), QString::fromLatin1(kCurrentPrice));
    m_currentPrice->input()->setReadOnly(true);
    m_priceRing = new ui::BusyRing(kFieldRingSize);
    m_priceRetry = iconButton(kPriceRetry);
    m_priceLock = new QLabel;
    m_priceLock->setFixedSize(ui::kSmallIconSize, ui::kSmallIconSize);
    m_priceHelp = ui::keyed(helpLine(), QStringLiteral("trading_current_price_help"));
    group({rowOf({m_currentPrice, m_priceRing, m_priceRetry, m_priceLock}), m_priceHelp});
    connect(m_priceRetry, &QToolButton::clicked, this, [this] { m_poll->retry(); });
    // The live price appears in its own field and is also part of targetInputs, so the entry
    // warning and the ROI rows have to follow it.
    connect(m_poll, &market::FuturesPricePoll::changed, this, [this] {
        refreshPriceField();
        refreshDerived();
    });

    // Entry price with its deviation warning.
    m_entryPrice = numberField(kEntryPrice, false);
    m_entryWarning = new DeviationWarningBox;
    m_entryWarning->hide();
    group({m_entryPrice, m_entryWarning});
    // The targets are judged against the entry price, so a new entry can make a filled target
    // right or wrong without an edit in that target.
    connect(m_entryPrice->input(), &QLineEdit::textChanged, this, [this] {
        refreshDerived();
        revalidateTargets();
    });

    // Entry time.
    m_entryTimeButton = ui::keyed(ui::button(ui::ButtonRole::Outlined), QString::fromLatin1(kEntryTime));
    m_entryTimeLabel = fieldCaption(m_entryTimeButton);
    group({m_entryTimeLabel, m_entryTimeButton});
    connect(m_entryTimeButton, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, pickEntryTime(), "Entry time picker failed: "); });

    // The percentages, then the targets with their ROI rows.
    m_percentExplain = ui::keyed(ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted),
                                 QString::fromLatin1(kPercentExplain));
    m_percentExplain->setWordWrap(true);
    column->addWidget(m_percentExplain);
    for (int t = Sl; t <= Tp3; ++t) {
        m_targets[t] = numberField(kTargetKeys[t], false);
        // Moving the slider writes a price into the target field. This direction of the link needs
        // a base: without a positive entry price the callback leaves the field as it is. The
        // opposite direction runs through textChanged, where refreshDerived passes the field's
        // text to the row.
        m_rois[t] = new RoiSliderRow(QString::fromLatin1(kTargetKinds[t]), [this, t](int roi) {
            const TradeTargetInputs in = targetInputs();
            if (!positivePrice(in.entryText))
                return;
            m_targets[t]->input()->setText(formatTradePrice(priceForRoiPercent(in, roi, sideOfTargetKind(QString::fromLatin1(kTargetKinds[t])))));
            // The text was set by code, so textEdited did not fire and the check has to be called
            // here.
            validateTarget(t);
        });
        group({m_targets[t], m_rois[t]});
        connect(m_targets[t]->input(), &QLineEdit::textEdited, this, [this, t] { validateTarget(t); });
        connect(m_targets[t]->input(), &QLineEdit::textChanged, this, [this] { refreshDerived(); });
    }

    // Description.
    m_description = ui::keyed(ui::limitedTextEdit(kDescriptionMaxLength, 3, 6), QString::fromLatin1(kDescription));
    m_descriptionLabel = fieldCaption(m_description);
    group({m_descriptionLabel, m_description});

    // Status.
    m_statusBox = ui::keyed(new QComboBox, QString::fromLatin1(kStatus));
    m_statusBox->setMinimumHeight(ui::kControlHeight);
    // As with the direction, the stored data is the value that is sent; the label is filled in by
    // retranslate.
    m_statusBox->addItem(QString(), QStringLiteral("open"));
    m_statusBox->addItem(QString(), QStringLiteral("closed"));
    m_statusLabel = fieldCaption(m_statusBox);
    group({m_statusLabel, m_statusBox});
    connect(m_statusBox, &QComboBox::activated, this,
            [this](int index) { m_status = m_statusBox->itemData(index).toString(); });

    // Confidence.
    m_confidenceLabel = ui::keyed(ui::label(ui::TextRole::Body, QString()), QString::fromLatin1(kConfidenceLabel));
    m_confidenceSlider = ui::keyed(new QSlider(Qt::Horizontal), QString::fromLatin1(kConfidence));
    m_confidenceSlider->setRange(0, 100);
    // Set before valueChanged is connected, because the handler runs applyState, which needs the
    // Place button created further down.
    m_confidenceSlider->setValue(m_confidence);
    m_confidenceSlider->setFocusPolicy(Qt::StrongFocus);
    group({m_confidenceLabel, m_confidenceSlider});
    connect(m_confidenceSlider, &QSlider::valueChanged, this, [this](int v) {
        m_confidence = v;
        applyState();
    });

    // Place Trade.
    m_place = ui::keyed(ui::filledButton(), QString::fromLatin1(kPlaceTrade));
    // The layout sits inside the button and holds just the ring, pushed to the left by the
    // stretch. Text and icon are painted by the button itself, so the layout does not place them.
    auto *placeLayout = new QHBoxLayout(m_place);
    placeLayout->setContentsMargins(ui::kSpacingL, 0, ui::kSpacingL, 0);
    m_placeRing = new ui::BusyRing(kPlaceRingSize);
    m_placeRing->hide();
    placeLayout->addWidget(m_placeRing, 0, Qt::AlignVCenter);
    placeLayout->addStretch();
    column->addWidget(m_place);
    column->addStretch();
    connect(m_place, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, submitSimulatedTrade(), "Simulated trade failed: "); });

    // From here on the refresh methods may run, since the widgets they touch have been created.
    // The direct calls below give the fields their first content before any signal arrives.
    connect(m_state, &TradeBookState::changed, this, [this] { refreshSymbolField(); });
    applyTextsAndStyle();
    refreshSymbolField();
    refreshPriceField();
    refreshDerived();
    // The callback runs later, when the form may already be gone; the guard then turns it into
    // nothing.
    QPointer<SimulatedTradeForm> self(this);
    ui::afterFrame(this, [self] {
        if (self)
            ui::startDetached(self.data(), self->loadTradeSymbols(), "Trade symbols failed: ");
    });
}

SimulatedTradeForm::~SimulatedTradeForm() = default;

QStringList SimulatedTradeForm::symbols() const { return m_state->tradeSymbols(); }

bool SimulatedTradeForm::symbolsLoading() const { return m_state->symbolsLoading(); }

bool SimulatedTradeForm::symbolsFailed() const { return m_state->symbolsFailed(); }

QDateTime SimulatedTradeForm::minuteNow() const
{
    // The session's zone: the wall-clock values there, carried in a UTC date-time so that no
    // conversion ever moves them.
    const QString zoneName = platform::normalizeTimeZoneName(m_state->services().session->timezone());
    // The zone is used just to find the wall-clock time; the result does not keep it.
    const QTimeZone zone = zoneName == QLatin1String("UTC") ? QTimeZone::utc() : QTimeZone(zoneName.toUtf8());
    const QDateTime zoned = zoned::zonedDateTimeFromMs(zone, m_state->services().session->nowMs());
    // With the session two hours ahead of UTC, 12:37:20 UTC becomes 14:37 marked as UTC. The mark
    // is a carrier, not a statement about the instant: values() passes the zone name beside it,
    // and formatEntryTime writes the clock figures as they stand.
    return minuteOf(QDateTime(zoned.date(), zoned.time(), QTimeZone::utc()));
}

// Collects the raw texts and choices in one snapshot, so the figures of one refresh rest on the
// same inputs. The live price is absent until the poll has one.
TradeTargetInputs SimulatedTradeForm::targetInputs() const
{
    return {m_leverage->text(), m_entryPrice->text(), m_direction, m_marginMode, m_poll->livePrice()};
}

// Copies the inputs as typed; trimming and dropping of blank optional fields happen in
// newTradeBody. The submit path calls this after validateAll has passed, which the leverage
// conversion there depends on.
NewTradeValues SimulatedTradeForm::values() const
{
    NewTradeValues v;
    v.symbol = m_symbol;
    v.direction = m_direction;
    v.entryPrice = m_entryPrice->text();
    v.entryTime = m_entryTime;
    v.timezone = m_state->services().session->timezone();
    v.stopLoss = m_targets[Sl]->text();
    v.takeProfit = m_targets[Tp]->text();
    v.takeProfit2 = m_targets[Tp2]->text();
    v.takeProfit3 = m_targets[Tp3]->text();
    v.description = m_description->toPlainText();
    v.status = m_status;
    v.confidenceScore = m_confidence;
    v.leverage = m_leverage->text();
    v.marginMode = m_marginMode;
    return v;
}

// ---- Texts and look --------------------------------------------------------------------------

QString SimulatedTradeForm::problemText(std::optional<NewTradeProblem> problem) const
{
    // No problem gives an empty text, which applyState hands to setError in the same way as a
    // message.
    if (!problem)
        return {};
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    switch (*problem) {
    case NewTradeProblem::Required: return l.tradeFormRequired();
    case NewTradeProblem::InvalidAmount: return l.tradeFormInvalidAmount();
    case NewTradeProblem::InvalidLeverage: return l.tradeFormInvalidLeverage();
    case NewTradeProblem::LongStopLossNotBelow: return l.tradeFormLongStopLoss();
    case NewTradeProblem::ShortStopLossNotAbove: return l.tradeFormShortStopLoss();
    case NewTradeProblem::LongTakeProfitNotAbove: return l.tradeFormLongTakeProfit();
    case NewTradeProblem::ShortTakeProfitNotBelow: return l.tradeFormShortTakeProfit();
    }
    return {};
}

// Replaces the fixed texts and ends with applyState, because error lines, help lines and the ROI
// explanation also come from the catalogue and would otherwise stay in the former language.
void SimulatedTradeForm::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.tradeFormTitle());
    m_notice->setText(l.tradeFormNotice());
    m_symbolLabel->setText(l.tradeFormSymbol());
    m_symbolBox->setAccessibleName(l.tradeFormSymbol());
    m_symbolRetry->setToolTip(l.tradeRetry());
    m_symbolRetry->setAccessibleName(l.tradeRetry());
    m_directionLabel->setText(l.tradeFormDirection());
    m_directionBox->setAccessibleName(l.tradeFormDirection());
    // The positions follow the order in which the constructor added the items: LONG at 0, SHORT at
    // 1.
    m_directionBox->setItemText(0, l.tradeFormLong());
    m_directionBox->setItemText(1, l.tradeFormShort());
    m_marginLabel->setText(l.tradeFormMarginMode());
    // The options are replaced as a whole; applyState at the end sets the selection from
    // m_marginMode again.
    m_marginChoice->setOptions({{QStringLiteral("CROSS"), QString(), l.tradeMarginCross()},
                                {QStringLiteral("ISOLATED"), QString(), l.tradeMarginIsolated()}});
    m_marginChoice->setAccessibleName(l.tradeFormMarginMode());
    m_leverage->setLabel(l.tradeFormLeverage());
    m_leverageHelp->setText(l.tradeFormLeverageHelp());
    m_currentPrice->setLabel(l.tradeCurrentPrice());
    m_priceRetry->setToolTip(l.tradeRetry());
    m_priceRetry->setAccessibleName(l.tradeRetry());
    m_entryPrice->setLabel(l.tradeFormEntryPrice());
    m_entryTimeLabel->setText(l.tradeFormEntryTime());
    m_entryTimeButton->setAccessibleName(l.tradeFormEntryTime());
    // Listed in the order Sl, Tp, Tp2, Tp3, as the loop below uses the target index to read it.
    const QString targetLabels[] = {l.tradeFormStopLoss(), l.tradeFormTakeProfit(), l.tradeFormTakeProfit2(),
                                    l.tradeFormTakeProfit3()};
    for (int t = Sl; t <= Tp3; ++t) {
        m_targets[t]->setLabel(targetLabels[t]);
        m_rois[t]->slider()->setAccessibleName(targetLabels[t]);
    }
    m_descriptionLabel->setText(l.tradeFormDescription());
    m_description->setAccessibleName(l.tradeFormDescription());
    m_statusLabel->setText(l.tradeFormStatus());
    m_statusBox->setAccessibleName(l.tradeFormStatus());
    m_statusBox->setItemText(0, l.tradeStatusOpen());
    m_statusBox->setItemText(1, l.tradeStatusClosed());
    m_confidenceSlider->setAccessibleName(l.tradeFormConfidence());
    m_place->setText(l.tradeFormPlaceTrade());
    applyState();
}

// Copies the members to the widgets without running any check. A stored problem therefore stays on
// display until a validation or a reset changes the member behind it.
void SimulatedTradeForm::applyState()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_marginChoice->setSelected(m_marginMode);
    // The button shows the text that is sent, with a blank for the "T": "2025-03-07 09:05:00".
    m_entryTimeButton->setText(formatEntryTime(m_entryTime).replace(QLatin1Char('T'), QLatin1Char(' ')));
    for (int t = Sl; t <= Tp3; ++t)
        m_targets[t]->setError(problemText(m_targetProblems[t]));
    m_leverage->setError(problemText(m_leverageProblem));
    m_entryPrice->setError(problemText(m_entryProblem));
    m_symbolError->setText(m_symbolMissing ? l.tradeFormRequired() : QString());
    m_symbolError->setVisible(m_symbolMissing);
    m_confidenceLabel->setText(l.tradeFormConfidence() + QStringLiteral(": ") + QString::number(m_confidence));
    m_confidenceSlider->setToolTip(QString::number(m_confidence));
    refreshSymbolField();
    refreshPriceField();
    refreshDerived();
}

// The icons are pixmaps drawn in a theme colour, so a change of colours means creating them again.
// The final refreshDerived does the same for the Place button, whose icon also depends on whether
// a trade is being submitted.
void SimulatedTradeForm::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    if (auto *icon = findChild<QLabel *>(QStringLiteral("trading_notice_icon")))
        icon->setPixmap(ui::materialIcon(QStringLiteral("info_outline"), c.onSurfaceVariant, ui::kSmallIconSize)
                            .pixmap(ui::kSmallIconSize, ui::kSmallIconSize));
    const QIcon refresh = ui::materialIcon(QStringLiteral("refresh"), c.primary, ui::kSmallIconSize);
    m_symbolRetry->setIcon(refresh);
    m_priceRetry->setIcon(refresh);
    m_priceLock->setPixmap(ui::materialIcon(QStringLiteral("lock_outline"), c.onSurfaceVariant, ui::kSmallIconSize)
                               .pixmap(ui::kSmallIconSize, ui::kSmallIconSize));
    m_entryTimeButton->setIcon(ui::materialIcon(QStringLiteral("calendar_today"), c.primary, ui::kSmallIconSize));
    refreshDerived();
}

void SimulatedTradeForm::refreshSymbolField()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QStringList &symbols = m_state->tradeSymbols();
    const bool symbolsLoading = m_state->symbolsLoading();
    const bool symbolsFailed = m_state->symbolsFailed();
    // Refilling a combo box moves its current index; the blocker keeps the box from reporting
    // those moves as changes.
    const QSignalBlocker block(m_symbolBox);
    // With an unchanged count the texts are overwritten in place, which also covers a list with
    // other symbols of the same length. Only a different count rebuilds the items.
    if (m_symbolBox->count() != symbols.size()) {
        m_symbolBox->clear();
        m_symbolBox->addItems(symbols);
    } else {
        for (int i = 0; i < symbols.size(); ++i)
            m_symbolBox->setItemText(i, symbols.at(i));
    }
    // indexOf returns -1 for an empty or unlisted symbol, and -1 leaves the box without a
    // selection.
    m_symbolBox->setCurrentIndex(int(symbols.indexOf(m_symbol)));
    // The object name follows the choice, with "none" standing for no symbol, so code that looks
    // the box up by name has to know the current symbol.
    m_symbolBox->setObjectName(QString::fromLatin1(kSymbolPrefix) + (m_symbol.isEmpty() ? QStringLiteral("none") : m_symbol));
    m_symbolBox->setEnabled(!symbolsLoading && !symbolsFailed);
    m_symbolRing->setVisible(symbolsLoading);
    m_symbolRetry->setVisible(!symbolsLoading && symbolsFailed);
    QString help;
    // The hint about missing coins waits until loading has ended, because an empty list during the
    // load says nothing yet.
    if (symbolsFailed)
        help = l.tradeFormSymbolsFailed();
    else if (!symbolsLoading && symbols.isEmpty())
        help = l.tradeFormNoCoins();
    m_symbolHelp->setText(help);
    m_symbolHelp->setVisible(!help.isEmpty());
}

void SimulatedTradeForm::refreshPriceField()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const std::optional<double> live = m_poll->livePrice();
    m_currentPrice->input()->setText(live ? formatTradePrice(*live) : QString());
    m_priceHelp->setText(m_poll->isUnavailable() ? l.tradePriceUnavailable() : l.tradeLiveReference());
    // Exactly one of the three is visible: the ring while loading, otherwise the retry button when
    // the price is unavailable, otherwise the lock.
    m_priceRing->setVisible(m_poll->isLoading());
    m_priceRetry->setVisible(!m_poll->isLoading() && m_poll->isUnavailable());
    m_priceLock->setVisible(!m_poll->isLoading() && !m_poll->isUnavailable());
}

// Recomputes what follows from the current inputs: chips, percentages, ROI rows, the entry warning
// and the state of the Place button. It stores nothing in the form's members, so it can be called
// after any change and as often as needed.
void SimulatedTradeForm::refreshDerived()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const TradeTargetInputs in = targetInputs();
    for (LeverageChip *chip : m_chips)
        chip->setSelected(isLeveragePresetSelected(in.leverageText, chip->preset()));
    const int leverage = leverageValue(in.leverageText);
    // For a leverage of 20 the second figure is 100 / 20 = 5, written with two decimals.
    m_percentExplain->setText(l.tradeRoiExplanation(QString::number(leverage), numtext::fixed(100.0 / leverage, 2)));
    for (int t = Sl; t <= Tp3; ++t)
        m_rois[t]->update(in, m_targets[t]->text());
    // The deviation is a warning and not a problem: validateAll does not look at it, so the trade
    // can still be placed.
    if (const std::optional<EntryDeviation> deviation = entryPriceDeviation(in)) {
        m_entryWarning->setText(deviation->longAbove ? l.tradeLongAboveLive(deviation->figure)
                                                     : l.tradeShortBelowLive(deviation->figure));
        m_entryWarning->show();
    } else {
        m_entryWarning->hide();
    }
    // m_submitting alone decides the button's look: disabled with the ring and no icon during a
    // submit, enabled with the icon otherwise. Code that changes the flag has to call this
    // afterwards.
    m_place->setEnabled(!m_submitting);
    m_placeRing->setVisible(m_submitting);
    m_place->setIcon(m_submitting ? QIcon()
                                  : ui::materialIcon(QStringLiteral("candlestick_chart"), ui::theme().colors().onPrimary,
                                                     ui::kSmallIconSize));
}

// ---- Symbols, price and prefill ----------------------------------------------------------------

QCoro::Task<void> SimulatedTradeForm::loadTradeSymbols()
{
    // The form can be destroyed while the list loads. The condition after the wait tests the
    // pointer first, before it reads a member.
    QPointer<SimulatedTradeForm> self(this);
    co_await m_state->loadTradeSymbols();
    // A chosen symbol that is no longer among the coins is dropped with its price and prefill.
    if (!self || m_symbol.isEmpty() || m_state->symbolsLoading() || m_state->tradeSymbols().contains(m_symbol))
        co_return;
    // The symbol is emptied before the refresh, so the box ends up without a selection.
    m_symbol.clear();
    m_state->dropPrefill();
    m_poll->clear();
    refreshSymbolField();
}

void SimulatedTradeForm::selectTradeSymbol(const QString &symbol)
{
    m_symbol = symbol;
    m_symbolMissing = false;
    // The poll is pointed at the new symbol before the refreshes, so the price field and the
    // figures are drawn from its new state.
    m_poll->choose(symbol);
    refreshSymbolField();
    applyState();
    // The prefill is not awaited: the form stays usable, and applyPrefill overwrites the leverage
    // and margin mode when the reply comes.
    if (!symbol.isEmpty())
        ui::startDetached(this, m_state->prefillFromLastTrade(symbol, [this](const LeveragePrefill &prefill) { applyPrefill(prefill); }),
                          "Leverage prefill failed: ");
}

// Takes over the parts that are present; a missing leverage or mode leaves the form's current one.
// Setting the text does not trigger the check on typing, so a leverage problem already on display
// is rechecked here.
void SimulatedTradeForm::applyPrefill(const LeveragePrefill &prefill)
{
    if (prefill.leverage) {
        m_leverage->input()->setText(QString::number(*prefill.leverage));
        if (m_leverageProblem)
            m_leverageProblem = validateLeverage(m_leverage->text());
    }
    if (prefill.marginMode)
        m_marginMode = *prefill.marginMode;
    applyState();
}

// ---- Inputs and checks -----------------------------------------------------------------------

void SimulatedTradeForm::setDirection(const QString &direction)
{
    // Anything other than SHORT becomes LONG, so m_direction holds one of the two values the
    // checks compare with.
    m_direction = direction == QLatin1String("SHORT") ? direction : QStringLiteral("LONG");
    const QSignalBlocker block(m_directionBox);
    m_directionBox->setCurrentIndex(m_direction == QLatin1String("SHORT") ? 1 : 0);
    refreshDerived();
    // The sides swap with the direction: a stop loss of 95 at entry 100 is right for LONG and a
    // problem for SHORT.
    revalidateTargets();
}

// Stop loss and first take profit are required, while the second and third may stay blank. The
// result is stored and also shown at once, so callers need no applyState for it.
void SimulatedTradeForm::validateTarget(int t)
{
    const QString text = m_targets[t]->text();
    const QString entry = m_entryPrice->text();
    switch (t) {
    case Sl: m_targetProblems[t] = validateStopLoss(text, entry, m_direction); break;
    case Tp: m_targetProblems[t] = validateTakeProfit(text, entry, m_direction); break;
    default: m_targetProblems[t] = validateOptionalTakeProfit(text, entry, m_direction); break;
    }
    m_targets[t]->setError(problemText(m_targetProblems[t]));
}

void SimulatedTradeForm::revalidateTargets()
{
    for (int t = Sl; t <= Tp3; ++t) {
        // Blank targets are skipped, so typing an entry price does not put "required" under fields
        // the user has not reached yet. validateAll checks them all.
        if (!m_targets[t]->text().trimmed().isEmpty())
            validateTarget(t);
    }
}

// Runs every check before deciding, without stopping at the first failure, so the user sees all
// problems after one press.
bool SimulatedTradeForm::validateAll()
{
    m_symbolMissing = m_symbol.isEmpty();
    m_leverageProblem = validateLeverage(m_leverage->text());
    m_entryProblem = validateRequiredAmount(m_entryPrice->text());
    for (int t = Sl; t <= Tp3; ++t)
        validateTarget(t);
    applyState();
    bool ok = !m_symbolMissing && !m_leverageProblem && !m_entryProblem;
    for (const auto &problem : m_targetProblems)
        ok = ok && !problem;
    return ok;
}

QCoro::Task<void> SimulatedTradeForm::pickEntryTime()
{
    // Two dialogs follow one another. Cancelling either one, or losing the form in between, leaves
    // the entry time as it was; the date alone is not applied.
    QPointer<SimulatedTradeForm> self(this);
    const QDate today = minuteNow().date();
    const EntryDateRange range = entryDateRange(today);
    const std::optional<QDate> date =
        co_await ui::pickDate(this, entryPickerStart(m_entryTime.date(), range), range.first, range.last);
    if (!date || !self)
        co_return;
    const std::optional<QTime> time = co_await ui::pickTime(this, m_entryTime.time());
    if (!time || !self)
        co_return;
    // Stored the way minuteNow does it: the picked clock time marked as UTC, with seconds at zero.
    m_entryTime = QDateTime(*date, QTime(time->hour(), time->minute()), QTimeZone::utc());
    applyState();
}

// ---- Placing the trade -----------------------------------------------------------------------

void SimulatedTradeForm::showMessage(const QString &text)
{
    if (ui::Messenger *messenger = ui::messengerOf(this))
        messenger->showText(text, kNewTradeMessageMs);
}

// Returns the form to its starting values after a trade has been placed. Clearing m_submitting
// here lets the closing applyState enable the Place button again.
void SimulatedTradeForm::resetForm()
{
    m_submitting = false;
    m_symbol.clear();
    m_poll->clear();
    // Clearing emits textChanged, and for the entry price this rechecks the targets that are still
    // filled, writing to m_targetProblems. The problems are therefore reset further down, after
    // the fields.
    for (ui::FormField *field : {m_entryPrice, m_targets[Sl], m_targets[Tp], m_targets[Tp2], m_targets[Tp3]})
        field->input()->clear();
    m_description->clear();
    m_entryTime = minuteNow();
    m_direction = QStringLiteral("LONG");
    // The handlers of both combo boxes listen to activated, which this call does not emit; the
    // members are for that reason set directly.
    m_directionBox->setCurrentIndex(0);
    m_status = QStringLiteral("open");
    m_statusBox->setCurrentIndex(0);
    m_confidence = kNewTradeConfidenceStart;
    {
        // Without the blocker valueChanged would run applyState in the middle of the reset, while
        // some members still hold the former trade.
        const QSignalBlocker block(m_confidenceSlider);
        m_confidenceSlider->setValue(m_confidence);
    }
    // The prefill is dropped before margin mode and leverage go back to their defaults.
    m_state->dropPrefill();
    m_marginMode = QStringLiteral("CROSS");
    m_symbolMissing = false;
    m_leverageProblem.reset();
    m_entryProblem.reset();
    m_targetProblems = {};
    m_leverage->input()->setText(QStringLiteral("1"));
    applyState();
}

QCoro::Task<void> SimulatedTradeForm::submitSimulatedTrade()
{
    // The flag is tested first, so a second press during a submit does not even run the checks
    // again.
    if (m_submitting || !validateAll())
        co_return;
    // Without a session token nothing is sent and the form keeps its content.
    if (m_state->services().session->token().isEmpty())
        co_return;
    // Set before the wait, so the button is already disabled when control returns to the event
    // loop.
    m_submitting = true;
    refreshDerived();
    QPointer<SimulatedTradeForm> self(this);
    // The messenger is looked up before the wait and guarded separately, as it may disappear
    // independently of the form.
    QPointer<ui::Messenger> messenger(ui::messengerOf(this));
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Copied into a string now, so the failure message does not need the catalogue after the wait.
    const QString errorPrefix = l.tradeFormError();
    try {
        // values() is evaluated before the coroutine suspends, so edits made while the request
        // runs do not reach it.
        const StrategyTrade placed = co_await m_state->createTrade(values());
        if (!self)
            co_return;
        // The reset comes before the message and the callback; what they need is in placed, not in
        // the form.
        resetForm();
        // Fetched again because the language may have changed during the wait.
        const l10n::AppLocalizations &now = l10n::catalogueOf(this);
        QString message = now.tradeFormPlaced(placed.idText, placed.symbol);
        if (const std::optional<double> liquidation = placed.liquidationPrice)
            message += QLatin1Char('\n') + now.tradeFormLiquidation(formatTradePrice(*liquidation));
        if (messenger)
            messenger->showText(message, kNewTradeMessageMs);
        if (m_onTradeCreated)
            m_onTradeCreated(placed);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // Only the flag is taken back. The typed values stay, so the user can correct them and
        // press again.
        m_submitting = false;
        refreshDerived();
        // A refusal that names a field of the form shows under it; any other as the message.
        const ui::FormRefusal refusal = api::formRefusal(this, std::current_exception());
        // The names are those newTradeBody writes into the body. A refusal about another member,
        // such as "symbol", finds no match and goes to the message.
        const std::pair<const char *, ui::FormField *> named[] = {
            {"entry_price", m_entryPrice}, {"sl", m_targets[Sl]}, {"tp", m_targets[Tp]},
            {"tp2", m_targets[Tp2]},       {"tp3", m_targets[Tp3]}, {"leverage", m_leverage}};
        bool beside = false;
        for (const auto &[name, field] : named) {
            if (!beside && refusal.field == QLatin1String(name)) {
                // The text goes straight to the field and not into the problem members, so the
                // next applyState replaces it with the result of the form's own checks.
                field->setError(refusal.text);
                beside = true;
            }
        }
        Q_UNUSED(error);
        if (!beside && messenger)
            messenger->showText(errorPrefix + QStringLiteral(": ") + refusal.text, kNewTradeMessageMs);
    }
}

} // namespace trades
