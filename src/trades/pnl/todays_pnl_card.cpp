/*
 * Builds the dashboard's PnL card and redraws it from state held by the tab. The constructor
 * creates the widgets with empty texts and subscribes to the tab's change notifier; retranslate()
 * then fills the fixed texts, and refresh() fills whatever depends on the report, the mask or the
 * theme. The card keeps no copy of the report or the mask, so a notification, a theme change and a
 * language change can all end in the same refresh(). Clicks on the card and on the header button
 * share one path, which gives the tab factories for the report screen.
 */
#include "trades/pnl/todays_pnl_card.h"

#include "widget_kit/trades_tab.h"
#include "l10n/catalogue.h"
#include "settings/widgets/widget_guide.h"
#include "ui/keys.h"
#include "ui/notifier.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/tappable_row.h"
#include "widget_kit/signed_value_color.h"
#include "widget_kit/widget_kinds.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace trades {

namespace {

inline constexpr char kGuideId[] = "daily-report";

// Masking also replaces the colour: a gain or loss colour behind the asterisks would still reveal
// the sign. The accessible name is read back from the figure after setText(), so a screen reader
// gets the mask and not the amount.
void showFigure(ui::PaintedText *figure, const QString &text, std::optional<double> value, bool masked)
{
    const QColor muted = ui::theme().colors().onSurfaceVariant;
    figure->setText(masked ? QString::fromLatin1(kMaskedAmount) : text);
    figure->setColor(masked ? muted : widget_kit::signedValueColor(value, muted));
    figure->setAccessibleName(figure->text());
}

// The figure is returned without a parent; the caller must put it in a layout, which gives it one.
ui::PaintedText *figureText(ui::TextRole role, const char *key)
{
    auto *figure = ui::keyed(new ui::PaintedText, QString::fromLatin1(key));
    const ui::TextStyle style = ui::textStyle(role);
    figure->setTextStyle(style.px, style.weight);
    return figure;
}

} // namespace

TodaysPnlCard::TodaysPnlCard(widget_kit::TradesTab &tab, PnlReportServices report, QWidget *parent)
    : ui::Screen(parent), m_tab(tab), m_report(report)
{
    setObjectName(QString::fromLatin1(kSection));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);

    auto *header = new QHBoxLayout;
    m_title = ui::label(ui::TextRole::SectionTitle, QString());
    // With the Ignored policy the title's own width sets no demand on the row, so a long
    // translation is squeezed instead of widening the card; stretch 1 hands it the space the
    // buttons leave.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_guide = new settings::WidgetGuideButton(QString::fromLatin1(kGuideId), QString());
    header->addWidget(m_guide);
    m_viewReport = ui::keyed(ui::textButton(), QString::fromLatin1(kViewReport));
    m_viewReport->setVisible(m_report.client && m_report.session);
    connect(m_viewReport, &QPushButton::clicked, this, [this] { openDailyPnlReport(); });
    header->addWidget(m_viewReport);
    column->addLayout(header);

    m_loading = ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading));
    column->addWidget(m_loading, 0, Qt::AlignHCenter);

    m_card = ui::keyed(new ui::Card, QString::fromLatin1(kCard));
    // The whole card content sits inside this one button, and the card's own margins are zero so
    // that its clickable area reaches the edges. The eye is a button nested in it and takes its
    // own clicks, so toggling the mask does not open the report.
    auto *tap = new ui::TappableRow;
    tap->setObjectName(QStringLiteral("todays_pnl_card_tap"));
    connect(tap, &QAbstractButton::clicked, this, [this] { openDailyPnlReport(); });
    m_card->body()->setContentsMargins(0, 0, 0, 0);
    m_card->body()->addWidget(tap);
    auto *inside = new QVBoxLayout(tap);
    inside->setContentsMargins(ui::kSpacingL, ui::kSpacingM, ui::kSpacingL, ui::kSpacingL);
    inside->setSpacing(ui::kSpacingXs);
    auto *top = new QHBoxLayout;
    m_cardLabel = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    top->addWidget(m_cardLabel);
    m_eye = ui::keyed(new QToolButton, QString::fromLatin1(kEye));
    m_eye->setAutoRaise(true);
    m_eye->setFocusPolicy(Qt::StrongFocus);
    m_eye->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
    connect(m_eye, &QToolButton::clicked, this, [this] { toggleShowTotalPnl(); });
    top->addWidget(m_eye);
    top->addStretch();
    m_chevron = new QLabel;
    m_chevron->setFixedSize(ui::kSmallIconSize, ui::kSmallIconSize);
    top->addWidget(m_chevron);
    inside->addLayout(top);
    m_value = figureText(ui::TextRole::Headline, kValue);
    inside->addWidget(m_value);
    m_line = ui::keyed(ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted), QString::fromLatin1(kLine));
    inside->addWidget(m_line);
    auto *divider = ui::horizontalDivider();
    inside->addSpacing(ui::kSpacingS);
    inside->addWidget(divider);
    inside->addSpacing(ui::kSpacingS);
    auto *columns = new QHBoxLayout;
    // The members are passed by reference to pointers because the lambda creates the widgets and
    // stores them there. Equal stretch splits the row evenly between the two windows.
    auto windowColumn = [columns](QLabel *&label, ui::PaintedText *&value, ui::PaintedText *&roi, const char *valueKey,
                                  const char *roiKey) {
        auto *box = new QVBoxLayout;
        box->setSpacing(ui::kSpacingXxs);
        label = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
        value = figureText(ui::TextRole::BodyStrong, valueKey);
        roi = figureText(ui::TextRole::BodySmall, roiKey);
        box->addWidget(label);
        box->addWidget(value);
        box->addWidget(roi);
        columns->addLayout(box, 1);
    };
    windowColumn(m_sevenLabel, m_sevenValue, m_sevenRoi, kSevenDayValue, kSevenDayRoi);
    windowColumn(m_thirtyLabel, m_thirtyValue, m_thirtyRoi, kThirtyDayValue, kThirtyDayRoi);
    inside->addLayout(columns);
    column->addWidget(m_card);
    column->addStretch();

    connect(&m_tab.changes(), &ui::Notifier::changed, this, [this] { refresh(); });
    // Must stay after the widgets are made: retranslate() and restyle() both reach refresh(),
    // which uses the member pointers without null checks.
    applyTextsAndStyle();
}

// Flips the flag in the tab, then refreshes directly, so the card is right whether or not the tab
// notifies. A second refresh would only set the same values again.
void TodaysPnlCard::toggleShowTotalPnl()
{
    m_tab.setShowTotalPnl(!m_tab.showTotalPnl());
    refresh();
}

void TodaysPnlCard::openDailyPnlReport()
{
    // The header button is hidden without both services, but the card itself stays clickable, so a
    // tap can still arrive here.
    if (!m_report.client || !m_report.session)
        return;
    // The factories capture this copy instead of `this`, so they do not need the card to exist
    // when they are called.
    const PnlReportServices services = m_report;
    m_tab.showDetailPage(
        QString::fromLatin1(widget_kit::kind::kTodayPnlCard),
        [services](std::function<void()> onBack, std::function<void()> onOpenFullScreen) -> QWidget * {
            return new DailyPnlReportScreen(services, true, std::move(onBack), std::move(onOpenFullScreen));
        },
        [services]() -> QWidget * { return new DailyPnlReportScreen(services, false); });
}

void TodaysPnlCard::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.pnlTodayTitle());
    // m_guide is declared as a plain QWidget, so the cast is needed to reach setTitle().
    if (auto *guide = qobject_cast<settings::WidgetGuideButton *>(m_guide))
        guide->setTitle(l.pnlTodayTitle());
    m_viewReport->setText(l.pnlViewReport());
    m_cardLabel->setText(l.pnlTodayTitle());
    m_sevenLabel->setText(l.pnlSevenDay());
    m_thirtyLabel->setText(l.pnlThirtyDay());
    // The eye's tooltip and the ROI and trades line are put together from translated words in
    // refresh(), so a language change has to run it too.
    refresh();
}

void TodaysPnlCard::refresh()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &c = ui::theme().colors();
    const std::optional<widget_kit::PnlReport> &report = m_tab.dailyReport();
    // The ring replaces the card only for a load with nothing to show yet. A reload keeps the
    // earlier figures visible, and with no load and no report the card is shown with summaries of
    // an empty report.
    const bool waiting = m_tab.dailyReportLoading() && !report;
    m_loading->setVisible(waiting);
    m_card->setVisible(!waiting);
    const bool masked = !m_tab.showTotalPnl();
    // The icon shows the present state while the tooltip names what a click does: masked gives the
    // crossed-out eye with the "show" text. Icons are redrawn here because their colours come from
    // the current theme.
    m_eye->setIcon(ui::materialIcon(masked ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                                    c.onSurfaceVariant, ui::kSmallIconSize));
    const QString eyeTip = masked ? l.pnlShowTotal() : l.pnlHideTotal();
    m_eye->setToolTip(eyeTip);
    m_eye->setAccessibleName(eyeTip);
    m_chevron->setPixmap(ui::materialIcon(QStringLiteral("chevron_right"), c.onSurfaceVariant, ui::kSmallIconSize)
                             .pixmap(ui::kSmallIconSize, ui::kSmallIconSize));
    m_viewReport->setIcon(ui::materialIcon(QStringLiteral("calendar_month"), c.primary, ui::kSmallIconSize));

    // The three summaries read the same report within one call, so the figures shown together
    // belong together.
    const PnlWindowSummary today = summarizeRecentDays(report, 1);
    const PnlWindowSummary week = summarizeRecentDays(report, 7);
    const PnlWindowSummary month = summarizeRecentDays(report, 30);
    const QString usdt = QStringLiteral(" USDT");
    showFigure(m_value, formatSignedAmount(today.pnl) + usdt, today.pnl, masked);
    // Masked, the whole line becomes the mask, trade count included. Unmasked with 3 trades, it
    // ends in the translated trades word, a space and 3.
    m_line->setText(masked ? QString::fromLatin1(kMaskedAmount)
                           : l.pnlRoi() + QLatin1Char(' ') + formatSignedAmount(today.roiPercent) + QStringLiteral("%  ·  ")
                                 + l.pnlTrades() + QLatin1Char(' ') + QString::number(today.trades));
    // Each figure is coloured by its own value, so an amount and its percentage are judged
    // separately.
    showFigure(m_sevenValue, formatSignedAmount(week.pnl) + usdt, week.pnl, masked);
    showFigure(m_sevenRoi, formatSignedAmount(week.roiPercent) + QLatin1Char('%'), week.roiPercent, masked);
    showFigure(m_thirtyValue, formatSignedAmount(month.pnl) + usdt, month.pnl, masked);
    showFigure(m_thirtyRoi, formatSignedAmount(month.roiPercent) + QLatin1Char('%'), month.roiPercent, masked);
}

} // namespace trades
