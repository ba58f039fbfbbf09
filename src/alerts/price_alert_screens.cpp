/*
 * Builds the alert tile, the screen of one coin with its editor, and the screen listing all
 * alerts. Both screens read the alerts from PriceAlertMonitor and make new tiles when its changed
 * signal finds a different list; a tap sends a change to the monitor, and the result comes back by
 * that same signal. In the coin's screen, edits lead to refresh, which works out direction,
 * slider, warnings and buttons from the price text and the current price. Tiles and screens can be
 * deleted while a request or a dialog is open, so each coroutine holds a QPointer and tests it
 * before touching the widget again.
 */
#include "alerts/price_alert_screens.h"

#include "alerts/price_alert_editor.h"
#include "alerts/price_alert_monitor.h"
#include "api/form_refusal.h"
#include "core/number_format.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/form_save.h"
#include "ui/keys.h"
#include "ui/messenger.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/tappable_row.h"

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace alerts {

namespace {

constexpr int kPasCreateMinHeight = 48;
constexpr int kPasScrollToTopMs = 250;
// Used both to register the price box with the form and to recognise a refusal about it; the two
// must stay the same string for the reason to appear under the price.
constexpr char kPasTargetPriceField[] = "target_price";

// A refused new alert: the reason alone under the price when it names the price, else "Could not
// save the alert." with the reason on the next line.
ui::FormRefusal pasCreateRefusal(const QObject *form, std::exception_ptr failure)
{
    ui::FormRefusal refusal = api::formRefusal(form, std::move(failure));
    if (refusal.field != QLatin1String(kPasTargetPriceField))
        refusal.text = l10n::catalogueOf(form).alertNotSaved() + QLatin1Char('\n') + refusal.text;
    return refusal;
}

QPixmap pasIcon(const QString &name, const QColor &color, int px = ui::kIconSize)
{
    return ui::materialIcon(name, color, px).pixmap(px, px);
}

// Looked up at each call, so icons drawn again by refresh take the colours in force at that
// moment.
QColor pasDirectionColor(bool isUp) { return isUp ? settings::resolvedUpColor() : settings::resolvedDownColor(); }

QString pasTrendIcon(bool isUp) { return isUp ? QStringLiteral("trending_up") : QStringLiteral("trending_down"); }

QFrame *pasDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

void pasShowText(QWidget *context, const QString &text)
{
    // Without a messenger for this widget the text is dropped.
    if (ui::Messenger *m = ui::messengerOf(context))
        m->showText(text);
}

// takeAt hands over the layout item, and deleting an item does not delete its widget, so both are
// freed here. The widget goes at once, not at the next event loop pass, which is why a tile's
// coroutine may wake up with its tile gone.
void pasClearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        delete item;
    }
}

} // namespace

QString priceAlertFrequencyLabel(const QWidget *context, PriceAlertFrequency frequency)
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(context);
    // There is no default label, so a compiler can warn about an enumerator without a case; a
    // value outside the enum ends in the empty text below.
    switch (frequency) {
    case PriceAlertFrequency::once: return t.alertFrequencyOnce();
    case PriceAlertFrequency::daily: return t.alertFrequencyDaily();
    case PriceAlertFrequency::everyTime: return t.alertFrequencyEveryTime();
    }
    return {};
}

QString priceAlertFrequencyDescription(const QWidget *context, PriceAlertFrequency frequency)
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(context);
    switch (frequency) {
    case PriceAlertFrequency::once: return t.alertFrequencyOnceDescription();
    case PriceAlertFrequency::daily: return t.alertFrequencyDailyDescription();
    case PriceAlertFrequency::everyTime: return t.alertFrequencyEveryTimeDescription();
    }
    return {};
}

// ---- PriceAlertTile ----

PriceAlertTile::PriceAlertTile(const PriceAlert &alert, PriceAlertMonitor &monitor, bool showSymbol,
                               std::function<void(const PriceAlert &)> onEdit, QWidget *parent)
    : QWidget(parent), m_alert(alert), m_monitor(monitor), m_showSymbol(showSymbol), m_onEdit(std::move(onEdit))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_row = new ui::TappableRow;
    // The alert's id is part of the object names, which keeps the tiles of one list apart.
    m_row->setObjectName(keyOf(alert.id));
    outer->addWidget(m_row);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    row->setSpacing(ui::kSpacingM);
    auto *icon = new QLabel;
    icon->setPixmap(pasIcon(pasTrendIcon(alert.isUp), pasDirectionColor(alert.isUp)));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    m_title = ui::label(ui::TextRole::BodyStrong);
    m_subtitle = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_switch = new QCheckBox;
    m_switch->setObjectName(switchKeyOf(alert.id));
    m_switch->setChecked(alert.enabled);
    row->addWidget(m_switch);
    auto *del = new QToolButton;
    del->setObjectName(deleteKeyOf(alert.id));
    del->setAutoRaise(true);
    row->addWidget(del);

    // Texts are set once, here. A tile does not follow later changes of its alert or of the
    // language; the screens replace it instead.
    m_title->setText(titleText());
    m_subtitle->setText(subtitleText());
    const QString tip = l10n::catalogueOf(this).deleteAlert();
    del->setToolTip(tip);
    del->setAccessibleName(tip);
    del->setIcon(ui::materialIcon(QStringLiteral("delete_outline"), ui::theme().colors().onSurfaceVariant));
    // The box has no text of its own, so assistive tools get the tile's title as its name.
    m_switch->setAccessibleName(m_title->text());

    connect(m_row, &QAbstractButton::clicked, this, [this] {
        // The list of all alerts passes no callback, and a tap on the row then does nothing.
        if (m_onEdit)
            m_onEdit(m_alert);
    });
    // clicked comes from the user, whereas toggled would also come from setChecked; putting the
    // box back in switchTo therefore starts no second request.
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
        ui::startDetached(this, switchTo(on), "Price alert switch failed: ");
    });
    connect(del, &QToolButton::clicked, this, [this] { ui::startDetached(this, remove(), "Price alert delete failed: "); });
}

QString PriceAlertTile::titleText() const
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    const QString direction = (m_alert.isUp ? t.priceRisesTo() : t.priceFallsTo()) + QLatin1Char(' ') +
                              numtext::formatPrice(numtext::LooseNumber(m_alert.targetValue()));
    if (!m_showSymbol)
        return direction;
    return m_alert.symbol + QStringLiteral("/USDT · ") + direction;
}

QString PriceAlertTile::subtitleText() const
{
    QString text = priceAlertFrequencyLabel(this, m_alert.frequency);
    // An alert that has not fired yet shows its frequency alone.
    if (m_alert.triggerCount > 0)
        text += QStringLiteral(" · ") + l10n::catalogueOf(this).alertFiredTimes(int(m_alert.triggerCount));
    return text;
}

void PriceAlertTile::showFailure(const char *prefix)
{
    Q_UNUSED(prefix);
    pasShowText(this, l10n::catalogueOf(this).alertNotSaved());
}

QCoro::Task<void> PriceAlertTile::switchTo(bool on)
{
    // Only switching on can make two equal active alerts, so switching off skips the search. The
    // alert's own id is left out of it.
    if (on) {
        const std::optional<double> target = m_alert.targetValue();
        if (target && m_monitor.findActiveDuplicateAlert(m_alert.symbol, m_alert.isUp, *target, m_alert.id)) {
            const QSignalBlocker block(m_switch);
            // The click has already changed the box, so it is put back to the saved state.
            m_switch->setChecked(m_alert.enabled);
            pasShowText(this, l10n::catalogueOf(this).alertDuplicateActive());
            co_return;
        }
    }
    QPointer<PriceAlertTile> self(this);
    // The window is remembered as well: if the tile is gone when the request fails, the message
    // can still be shown there.
    QPointer<QWidget> anchor(window());
    try {
        // On success the monitor replaces the alert and tells its listeners, and the rebuild that
        // follows can delete this tile before the wait ends. Nothing after this line may use a
        // member without testing self first.
        co_await m_monitor.updatePriceAlertEnabled(m_alert, on);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Price alert not switched: " + QString::fromUtf8(e.what());
        if (self) {
            const QSignalBlocker block(self->m_switch);
            self->m_switch->setChecked(self->m_alert.enabled);
            self->showFailure("switch");
        } else if (anchor) {
            pasShowText(anchor, l10n::catalogueOf(anchor).alertNotSaved());
        }
    }
}

QCoro::Task<void> PriceAlertTile::remove()
{
    // A removed alert loses its tile in the rebuild, so the same two guards are needed as in
    // switchTo.
    QPointer<PriceAlertTile> self(this);
    QPointer<QWidget> anchor(window());
    try {
        co_await m_monitor.removePriceAlert(m_alert);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Price alert not deleted: " + QString::fromUtf8(e.what());
        if (self)
            self->showFailure("delete");
        else if (anchor)
            pasShowText(anchor, l10n::catalogueOf(anchor).alertNotSaved());
    }
}

// ---- SymbolPriceAlertsScreen ----

SymbolPriceAlertsScreen::SymbolPriceAlertsScreen(PriceAlertMonitor &monitor, QString symbol,
                                                 std::optional<double> referencePrice, QWidget *rsiDivergenceCard,
                                                 std::function<void(QWidget *)> openAllAlerts, QWidget *parent)
    : ui::Screen(parent), m_monitor(monitor), m_symbol(std::move(symbol)), m_referencePrice(referencePrice),
      m_openAllAlerts(std::move(openAllAlerts))
{
    ui::PageScaffold scaffold(this, nullptr, kBack);
    m_header = scaffold.bar();
    QVBoxLayout *column = scaffold.column();
    // Most widgets here are created without words or icons. retranslate and restyle supply them,
    // so a new language or theme does not need the page to be built again.
    m_allAlerts = ui::keyed(ui::textButton(), QString::fromLatin1(kAllAlerts));
    m_header->addAction(m_allAlerts);

    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingL);
    list->setSpacing(ui::kSpacingM);
    m_scroll = ui::plainScrollArea(content);
    column->addWidget(m_scroll, 1);

    m_current = ui::keyed(ui::label(ui::TextRole::Headline), QString::fromLatin1(kCurrent));
    m_current->setAlignment(Qt::AlignCenter);
    list->addWidget(m_current);

    auto *directionRow = new QHBoxLayout;
    directionRow->addStretch();
    m_directionIcon = new QLabel;
    directionRow->addWidget(m_directionIcon);
    m_direction = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kDirection));
    directionRow->addWidget(m_direction);
    directionRow->addStretch();
    list->addLayout(directionRow);

    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(ui::kSpacingS);
    m_minus = ui::keyed(new QToolButton, QString::fromLatin1(kMinus));
    m_minus->setAutoRaise(true);
    priceRow->addWidget(m_minus);
    m_fieldIcon = new QLabel;
    priceRow->addWidget(m_fieldIcon);
    m_price = ui::keyed(new QLineEdit, QString::fromLatin1(kPrice));
    m_price->setAlignment(Qt::AlignCenter);
    m_price->setMinimumHeight(ui::kControlHeight);
    // Digits, dots and commas can be typed, so a minus sign or an exponent cannot. Text such as
    // 1.2.3 still gets through; typedAlertPrice then finds no number and Create stays off.
    m_price->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), m_price));
    m_price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    priceRow->addWidget(m_price, 1);
    m_plus = ui::keyed(new QToolButton, QString::fromLatin1(kPlus));
    m_plus->setAutoRaise(true);
    priceRow->addWidget(m_plus);
    // The price's error line sits right under it and takes room only while it shows.
    auto *priceBlock = new QVBoxLayout;
    priceBlock->setSpacing(ui::kSpacingXs);
    priceBlock->addLayout(priceRow);
    QLabel *priceError = ui::keyed(ui::fieldErrorLine(), QString::fromLatin1(kPriceError));
    priceError->setAlignment(Qt::AlignCenter);
    priceBlock->addWidget(priceError);
    list->addLayout(priceBlock);

    // Icon and text sit in one widget so that refresh can hide the whole warning at once.
    m_farAwayRow = new QWidget;
    auto *farRow = new QHBoxLayout(m_farAwayRow);
    farRow->setContentsMargins(0, 0, 0, 0);
    m_farAwayIcon = new QLabel;
    farRow->addWidget(m_farAwayIcon, 0, Qt::AlignTop);
    m_farAway = ui::keyed(ui::label(ui::TextRole::BodySmall), QString::fromLatin1(kFarAway));
    m_farAway->setWordWrap(true);
    farRow->addWidget(m_farAway, 1);
    list->addWidget(m_farAwayRow);

    m_problem = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Error), QString::fromLatin1(kProblem));
    m_problem->setWordWrap(true);
    list->addWidget(m_problem);

    auto *sliderRow = new QHBoxLayout;
    m_slider = ui::keyed(new QSlider(Qt::Horizontal), QString::fromLatin1(kSlider));
    // Whole percents from the current price. The range must match the -10 to 10 limit in
    // alertSliderPercent.
    m_slider->setRange(-10, 10);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickInterval(1);
    sliderRow->addWidget(m_slider, 1);
    m_sliderLabel = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kSliderLabel));
    m_sliderLabel->setMinimumWidth(ui::kSpacingXxl + ui::kSpacingM);
    m_sliderLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderRow->addWidget(m_sliderLabel);
    list->addLayout(sliderRow);

    m_frequencyHeading = ui::label(ui::TextRole::SectionTitle);
    list->addWidget(m_frequencyHeading);
    m_frequencyRow = ui::keyed(new ui::TappableRow, QString::fromLatin1(kFrequency));
    auto *freqRow = new QHBoxLayout(m_frequencyRow);
    freqRow->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    m_frequencyLabel = ui::label(ui::TextRole::Body);
    freqRow->addWidget(m_frequencyLabel, 1);
    m_frequencyChevron = new QLabel;
    freqRow->addWidget(m_frequencyChevron);
    list->addWidget(m_frequencyRow);

    // A refused new alert keeps the editor as it is and says why: under the price when the refusal
    // names it, else on the line above Create.
    m_form = new ui::FormSave(this, pasCreateRefusal, "Price alert not created: ");
    // The page stays open after a new alert. create() runs the request itself and uses the form to
    // clear and show refusals.
    m_form->setClosesOnSuccess(false);
    m_form->addField(QString::fromLatin1(kPasTargetPriceField), m_price, priceError);
    ui::keyed(m_form->message(), QString::fromLatin1(kCreateMessage));
    list->addWidget(m_form->statusLine());

    auto *createRow = new QHBoxLayout;
    m_create = ui::keyed(ui::filledButton(), QString::fromLatin1(kCreate));
    m_create->setMinimumHeight(kPasCreateMinHeight);
    createRow->addWidget(m_create, 1);
    m_createRing = new ui::BusyRing;
    createRow->addWidget(m_createRing);
    list->addLayout(createRow);

    m_note = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_note->setWordWrap(true);
    list->addWidget(m_note);

    auto *headingRow = new QHBoxLayout;
    m_alertsHeading = ui::label(ui::TextRole::SectionTitle);
    headingRow->addWidget(m_alertsHeading, 1);
    m_deleteAll = ui::keyed(ui::textButton(), QString::fromLatin1(kDeleteAll));
    headingRow->addWidget(m_deleteAll);
    list->addLayout(headingRow);

    m_tiles = new QVBoxLayout;
    m_tiles->setSpacing(0);
    list->addLayout(m_tiles);
    m_empty = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
    list->addWidget(m_empty);

    list->addWidget(pasDivider());
    // The card is optional; adding it to the layout makes the page its parent and so its owner.
    if (rsiDivergenceCard)
        list->addWidget(rsiDivergenceCard);
    list->addStretch();

    connect(m_allAlerts, &QPushButton::clicked, this, [this] {
        if (m_openAllAlerts)
            m_openAllAlerts(this);
    });
    connect(m_minus, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { step(1); });
    // textEdited is sent for the user's typing and not for setText, so code that sets the price
    // has to call refresh itself.
    connect(m_price, &QLineEdit::textEdited, this, [this] { refresh(); });
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        // The slider's value becomes a price: with a current price of 200, -5 puts 190 in the box.
        // Passing true keeps m_percent as set here, so it is not worked out again from the rounded
        // price.
        m_percent = v;
        if (const std::optional<double> current = currentPrice())
            setAlertEditorPrice(*current * (1 + v / 100.0), true);
        else
            refresh(true);
    });
    connect(m_frequencyRow, &QAbstractButton::clicked, this,
            [this] { ui::startDetached(this, chooseFrequency(), "Frequency sheet failed: "); });
    connect(m_create, &QPushButton::clicked, this, [this] { ui::startDetached(this, create(), "Price alert not created: "); });
    connect(m_deleteAll, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, deleteAll(), "Price alerts not deleted: "); });
    // Enter goes through the button, and click() does nothing on a disabled one, so the conditions
    // for Create hold for the keyboard too.
    connect(m_price, &QLineEdit::returnPressed, m_create, &QPushButton::click);

    rebuildTiles();
    refresh();
    applyTextsAndStyle();
}

SymbolPriceAlertsScreen::~SymbolPriceAlertsScreen()
{
    // Released only if showEvent took the watch, which keeps the monitor's count balanced. The
    // monitor has to outlive this screen, as it is used here by reference.
    if (m_watching)
        m_monitor.unwatchAlertSymbol(m_symbol);
}

void SymbolPriceAlertsScreen::showEvent(QShowEvent *event)
{
    ui::Screen::showEvent(event);
    // A screen can be shown many times; a second pass would add another watch and another
    // connection, while the destructor releases one watch.
    if (m_watching)
        return;
    m_watching = true;
    m_monitor.watchAlertSymbol(m_symbol);
    connect(&m_monitor, &PriceAlertMonitor::changed, this, &SymbolPriceAlertsScreen::onMonitorChanged);
    // The first show starts the editor at the current price, with the decimals that suit it.
    if (const std::optional<double> current = currentPrice())
        m_price->setText(roundPriceForAlertSheet(*current, current));
    refresh();
}

// The price of the last check wins. The reference price given to the constructor serves until a
// check has brought one for this coin.
std::optional<double> SymbolPriceAlertsScreen::currentPrice() const
{
    if (const std::optional<double> checked = m_monitor.lastCheckedPriceOf(m_symbol))
        return checked;
    return m_referencePrice;
}

void SymbolPriceAlertsScreen::onMonitorChanged()
{
    const std::optional<double> current = currentPrice();
    // Only an empty box is filled, so a price being typed is not overwritten when a check brings
    // new prices. A box the user has emptied is filled again at the next change.
    if (m_price->text().isEmpty() && current)
        m_price->setText(roundPriceForAlertSheet(*current, current));
    rebuildTiles();
    refresh();
}

void SymbolPriceAlertsScreen::setAlertEditorPrice(double price, bool keepPercent)
{
    // Stepping down past 0 ends here and leaves the box as it was; NaN is turned away by the same
    // test.
    if (!(price > 0))
        return;
    // Decimals follow the current price, not the new one. At a current price of 50 the step is
    // 0.01 and 3 decimals are shown, so one step up from 50 reads 50.010.
    m_price->setText(roundPriceForAlertSheet(price, currentPrice()));
    m_price->setCursorPosition(int(m_price->text().size()));
    refresh(keepPercent);
}

void SymbolPriceAlertsScreen::step(int sign)
{
    // Text that does not read as a number makes the step start from the current price, or from 0
    // when that is unknown too.
    const double p = typedAlertPrice(m_price->text()).value_or(currentPrice().value_or(0));
    setAlertEditorPrice(p + sign * alertPriceStep(currentPrice()));
}

// Copies the alert's values into the editor as a starting point. The alert itself is not tied to
// the editor: Create afterwards adds a new one.
void SymbolPriceAlertsScreen::loadAlertIntoEditor(const PriceAlert &alert)
{
    // This direction lasts only while the current price is unknown or equal to the target;
    // otherwise refresh works it out again from the two prices.
    m_isUp = alert.isUp;
    m_frequency = alert.frequency;
    if (const std::optional<double> target = alert.targetValue())
        setAlertEditorPrice(*target);
    else
        refresh();
    if (QScrollBar *bar = m_scroll->verticalScrollBar()) {
        auto *animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(kPasScrollToTopMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(bar->value());
        animation->setEndValue(0);
        // The animation deletes itself when it stops, so no pointer to it is kept.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Brings the whole editor in line with the price text, the current price and the monitor's list.
// It changes m_isUp and, unless keepPercent is set, m_percent; the rest is display. Callers pass
// true when the percentage was just set by the slider or when the price did not change.
void SymbolPriceAlertsScreen::refresh(bool keepPercent)
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    const std::optional<double> current = currentPrice();
    const std::optional<double> typed = typedAlertPrice(m_price->text());
    // Written back to the member so that, when the typed price equals the current one, the last
    // direction stays instead of jumping.
    m_isUp = alertDirectionIsUp(current, typed, m_isUp);
    if (!keepPercent) {
        // With a current price of 200 and 230 typed, the move is 15 percent and is held to 10.
        // When either price is missing, the previous percentage stays.
        if (const std::optional<double> percent = alertSliderPercent(current, typed))
            m_percent = *percent;
    }

    m_current->setText(current ? numtext::formatPrice(*current) : QStringLiteral("-"));
    const QColor tint = pasDirectionColor(m_isUp);
    m_directionIcon->setPixmap(pasIcon(pasTrendIcon(m_isUp), tint));
    m_fieldIcon->setPixmap(pasIcon(pasTrendIcon(m_isUp), tint));
    m_direction->setText(m_isUp ? t.priceRisesTo() : t.priceFallsTo());

    const QList<PriceAlert> coinAlerts = m_monitor.alertsForSymbol(m_symbol);
    AlertEditorFacts facts;
    facts.current = current;
    facts.typed = typed;
    facts.alertsOfCoin = int(coinAlerts.size());
    facts.limitPerSymbol = m_monitor.limitPerSymbol();
    // Needs the direction settled above: a rising and a falling alert at the same price are not
    // duplicates.
    facts.activeDuplicate = typed && m_monitor.findActiveDuplicateAlert(m_symbol, m_isUp, *typed).has_value();
    const AlertEditorProblem problem = alertEditorProblem(facts);
    QString problemText;
    switch (problem) {
    case AlertEditorProblem::None: break;
    case AlertEditorProblem::LimitReached: problemText = t.alertLimitPerCoin(facts.limitPerSymbol); break;
    case AlertEditorProblem::SameAsCurrent: problemText = t.alertPriceEqualsCurrent(); break;
    case AlertEditorProblem::Duplicate: problemText = t.alertDuplicateActive(); break;
    }
    m_problem->setText(problemText);
    m_problem->setVisible(!problemText.isEmpty());
    const std::optional<double> away = alertPercentAway(current, typed);
    // A distance above 10 percent is a warning and leaves Create enabled. It is shown only when no
    // problem is, so the two texts never appear together.
    const bool far = problemText.isEmpty() && away && *away > 10;
    m_farAwayRow->setVisible(far);
    if (far)
        m_farAway->setText(t.alertPriceFarAway(alertDistanceText(*away)));

    {
        // Without the block, setValue would send valueChanged, whose handler writes a price into
        // the box and would replace what the user is typing.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(int(std::lround(m_percent)));
    }
    // A percentage needs a price to start from, so the slider is off until one is known.
    m_slider->setEnabled(current.has_value());
    m_sliderLabel->setText(alertSliderLabel(m_percent));

    m_frequencyLabel->setText(priceAlertFrequencyLabel(this, m_frequency));
    // alertEditorProblem reports nothing for a missing or non-positive price, so both are tested
    // again here, together with a known current price.
    m_create->setEnabled(!m_saving && problemText.isEmpty() && typed && *typed > 0 && current.has_value());
    m_create->setVisible(!m_saving);
    m_createRing->setVisible(m_saving);
    m_deleteAll->setVisible(!coinAlerts.isEmpty());
}

void SymbolPriceAlertsScreen::rebuildTiles(bool force)
{
    const QList<PriceAlert> coinAlerts = m_monitor.alertsForSymbol(m_symbol);
    // A price check that changed no alert leaves the tiles (and a focused switch) alone.
    if (!force && m_tilesShown == coinAlerts)
        return;
    m_tilesShown = coinAlerts;
    ++m_tileBuilds;
    pasClearLayout(m_tiles);
    QPointer<SymbolPriceAlertsScreen> self(this);
    // Each tile gets its own copy of the alert. The callback holds a guarded pointer, so a tap
    // does nothing once the screen is gone.
    for (const PriceAlert &alert : coinAlerts) {
        m_tiles->addWidget(new PriceAlertTile(alert, m_monitor, false, [self](const PriceAlert &a) {
            if (self)
                self->loadAlertIntoEditor(a);
        }));
    }
    m_empty->setVisible(coinAlerts.isEmpty());
}

void SymbolPriceAlertsScreen::showText(const QString &text) { pasShowText(this, text); }

QCoro::Task<void> SymbolPriceAlertsScreen::create()
{
    const std::optional<double> typed = typedAlertPrice(m_price->text());
    // The second test stops a new start while a save is running.
    if (!typed || m_saving)
        co_return;
    // Set before the first wait; refresh then swaps the button for the busy ring.
    m_saving = true;
    refresh(true);
    // Direction and text are read now, so edits made while the request is out do not change what
    // is sent.
    const bool isUp = alertDirectionIsUp(currentPrice(), typed, m_isUp);
    const QString target = alertTargetText(m_price->text());
    QPointer<SymbolPriceAlertsScreen> self(this);
    m_form->clearRefusal();
    std::exception_ptr failure;
    try {
        co_await m_monitor.addPriceAlert(m_frequency, isUp, m_symbol, target);
    } catch (const std::exception &) {
        // Kept for later instead of handled here, so that success and failure share the same test
        // of self and the same clean-up. A missing token arrives this way too, as
        // NotSignedInError.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->m_form->showFailure(failure);
    else
        self->showText(l10n::catalogueOf(self).alertCreated());
    // Cleared before refresh, which reads it to bring the button back. After a success the price
    // is still in the box; if the reload brought the new alert in switched on, refresh now reports
    // a duplicate and Create stays off.
    self->m_saving = false;
    self->refresh(true);
}

QCoro::Task<void> SymbolPriceAlertsScreen::deleteAll()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    QLabel *title = ui::label(ui::TextRole::Title, t.deleteAllCoinAlertsTitle(m_symbol));
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(ui::kSpacingXl);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton *cancel = ui::textButton(t.cancel());
    QPushButton *confirm = ui::keyed(ui::filledButton(t.deleteAll()), QString::fromLatin1(kDeleteAllConfirm));
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    column->addLayout(actions);
    // With content as the context object, the connection ends when the dialog's content is
    // deleted.
    connect(cancel, &QPushButton::clicked, content, [content] { ui::popDialog(content, QVariant(false)); });
    connect(confirm, &QPushButton::clicked, content, [content] { ui::popDialog(content, QVariant(true)); });
    // Enter confirms the deletion in this dialog.
    confirm->setDefault(true);
    QPointer<SymbolPriceAlertsScreen> self(this);
    const ui::Future<ui::RouteResult> shown = ui::showDialog(this, content);
    const ui::RouteResult result = co_await shown;
    // Three ways to stop: the screen went away while the dialog was open, the dialog closed
    // without an answer, or the answer was Cancel.
    if (!self || !result || !result->toBool())
        co_return;
    try {
        co_await m_monitor.removeSymbolPriceAlerts(m_symbol);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Price alerts not deleted: " + QString::fromUtf8(e.what());
        // The failure text is shown only if the screen still exists; a success needs no message,
        // as the tiles disappear with the reloaded list.
        if (self)
            self->showText(l10n::catalogueOf(self).alertNotSaved());
    }
}

QCoro::Task<void> SymbolPriceAlertsScreen::chooseFrequency()
{
    auto *sheet = new QWidget;
    auto *column = new QVBoxLayout(sheet);
    column->setSpacing(ui::kSpacingS);
    QRadioButton *selected = nullptr;
    for (PriceAlertFrequency f : {PriceAlertFrequency::once, PriceAlertFrequency::daily, PriceAlertFrequency::everyTime}) {
        auto *choice = ui::keyed(new QRadioButton(priceAlertFrequencyLabel(this, f)), frequencyChoiceKey(f));
        choice->setChecked(f == m_frequency);
        if (f == m_frequency)
            selected = choice;
        column->addWidget(choice);
        QLabel *description = ui::label(ui::TextRole::BodySmall, priceAlertFrequencyDescription(this, f), ui::Tone::Muted);
        description->setWordWrap(true);
        description->setIndent(ui::kSpacingXl);
        column->addWidget(description);
        // The choice leaves the sheet as its wire text in a QVariant and is turned back into the
        // enum after the wait.
        const QString wire = priceAlertFrequencyWire(f);
        // clicked is also sent for the choice that is already selected, so tapping it closes the
        // sheet like the others.
        connect(choice, &QRadioButton::clicked, sheet, [sheet, wire] { ui::popDialog(sheet, QVariant(wire)); });
    }
    // Keyboard users start at the present choice.
    if (selected)
        selected->setFocus();
    QPointer<SymbolPriceAlertsScreen> self(this);
    const ui::Future<ui::RouteResult> shown = ui::showBottomSheet(this, sheet);
    const ui::RouteResult result = co_await shown;
    // A sheet closed without a choice leaves the frequency as it was.
    if (!self || !result)
        co_return;
    self->m_frequency = priceAlertFrequencyFromWire(result->toString());
    self->refresh(true);
}

void SymbolPriceAlertsScreen::retranslate()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    m_header->setTitle(m_symbol);
    m_allAlerts->setText(t.allAlerts());
    m_minus->setToolTip(t.decreasePrice());
    m_minus->setAccessibleName(t.decreasePrice());
    m_plus->setToolTip(t.increasePrice());
    m_plus->setAccessibleName(t.increasePrice());
    m_frequencyHeading->setText(t.alertFrequency());
    m_frequencyHeading->setToolTip(t.alertFrequencyTooltip());
    m_create->setText(t.createAlert());
    m_note->setText(t.alertsSavedNote());
    m_alertsHeading->setText(t.currentAlerts());
    m_deleteAll->setText(t.deleteAll());
    m_empty->setText(t.noAlertsForCoin());
    // Forced, because the alerts are the same but the tiles hold texts in the former language.
    rebuildTiles(true);
    // Rewrites the texts that depend on state, such as direction and problem; the percentage is
    // kept because no price changed.
    refresh(true);
}

void SymbolPriceAlertsScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    // The icons are drawn in a fixed colour, so a new theme needs new ones.
    m_minus->setIcon(ui::materialIcon(QStringLiteral("remove"), c.onSurface));
    m_plus->setIcon(ui::materialIcon(QStringLiteral("add"), c.onSurface));
    m_frequencyChevron->setPixmap(pasIcon(QStringLiteral("chevron_right"), c.onSurfaceVariant));
    m_farAwayIcon->setPixmap(pasIcon(QStringLiteral("warning_amber"), c.error, ui::kSmallIconSize));
    // The two direction icons are drawn in refresh, not here.
    refresh(true);
}

// ---- AllPriceAlertsScreen ----

AllPriceAlertsScreen::AllPriceAlertsScreen(PriceAlertMonitor &monitor, QWidget *parent)
    : ui::Screen(parent), m_monitor(monitor)
{
    ui::PageScaffold scaffold(this, nullptr, kBack);
    m_header = scaffold.bar();
    QVBoxLayout *column = scaffold.column();
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingL);
    m_tiles = new QVBoxLayout;
    m_tiles->setSpacing(0);
    list->addLayout(m_tiles);
    list->addStretch();
    m_scroll = ui::plainScrollArea(content);
    column->addWidget(m_scroll, 1);
    m_empty = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
    m_empty->setAlignment(Qt::AlignCenter);
    // The empty text and the scroll area share this column with equal stretch, and rebuild shows
    // one of the two at a time.
    column->addWidget(m_empty, 1);
    // Connected from the start, unlike the coin's screen, which waits for its first show. No pair
    // is watched, as no current price is shown here.
    connect(&m_monitor, &PriceAlertMonitor::changed, this, [this] { rebuild(); });
    // The constructor makes no tiles itself; they come from the forced rebuild in retranslate.
    applyTextsAndStyle();
}

void AllPriceAlertsScreen::rebuild(bool force)
{
    // An unchanged list keeps its tiles, so a price check does not take the focus from a switch in
    // use.
    if (!force && m_tilesShown == m_monitor.alerts())
        return;
    m_tilesShown = m_monitor.alerts();
    ++m_tileBuilds;
    pasClearLayout(m_tiles);
    for (const PriceAlert &alert : m_monitor.alerts())
        m_tiles->addWidget(new PriceAlertTile(alert, m_monitor, true, nullptr));
    const bool none = m_monitor.alerts().isEmpty();
    m_empty->setVisible(none);
    m_scroll->setVisible(!none);
}

void AllPriceAlertsScreen::retranslate()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    m_header->setTitle(t.allAlerts());
    m_empty->setText(t.noPriceAlertsYet());
    // Also fills in the tile texts, which are fixed when a tile is built.
    rebuild(true);
}

} // namespace alerts
