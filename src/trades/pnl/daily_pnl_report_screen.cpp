/*
 * Loads the PnL report for the chosen range, shows its totals, calendar and closed trades, and
 * exports it to a file. Handlers change the state members and then call rebuild(), which derives
 * the visible page, the chips and the figures from them. A load runs from a range choice, the
 * retry button or the first frame through loadPnlReport to applyPnlReport, and a ticket from
 * m_requests lets only the newest one take effect. The coroutines can outlive the screen, so they
 * hold a QPointer to it and test it after a co_await before touching members.
 */
#include "trades/pnl/daily_pnl_report_screen.h"

#include "api/api_client.h"
#include "api/error_texts.h"
#include "api/pnl_report_calls.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "core/number_text.h"
#include "core/zoned_time.h"
#include "l10n/catalogue.h"
#include "platform/time_zone_name.h"
#include "trades/pnl/closed_trades_view.h"
#include "trades/pnl/pnl_calendar_card.h"
#include "trades/pnl/pnl_export.h"
#include "platform/save_bytes.h"
#include "trades/pnl/pnl_amounts.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/date_time_pickers.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/painted_text.h"
#include "widget_kit/signed_value_color.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

namespace trades {

namespace {

// The values index m_statLabels and m_statValues, and the array of titles in retranslate must
// follow the same order. StatCount stays last, as it is the number of cells.
enum Stat { StatTrades, StatWinLoss, StatWinRate, StatProfitFactor, StatMargin, StatCount };

// Sets only size and weight; the colour depends on the sign of the figure and is set in
// fillTotals.
ui::PaintedText *reportFigure(ui::TextRole role, const char *key)
{
    auto *figure = ui::keyed(new ui::PaintedText, QString::fromLatin1(key));
    const ui::TextStyle style = ui::textStyle(role);
    figure->setTextStyle(style.px, style.weight);
    return figure;
}

// A click toggles a checkable button by itself, so the handlers call rebuild() to put the checked
// state back in line with the selected range.
QToolButton *rangeChip(const QString &key)
{
    auto *chip = ui::keyed(new QToolButton, key);
    chip->setCheckable(true);
    chip->setFocusPolicy(Qt::StrongFocus);
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ui::setStyleProperty(chip, "role", QStringLiteral("chip"));
    return chip;
}

} // namespace

// Builds the whole widget tree once, with empty labels; later changes only fill, show or hide what
// is made here. Both layouts supply m_title and the scroll area, and everything after them is
// shared.
DailyPnlReportScreen::DailyPnlReportScreen(PnlReportServices services, bool embedded, std::function<void()> onBack,
                                           std::function<void()> onOpenFullScreen, QWidget *parent)
    : ui::Screen(parent), m_services(services), m_embedded(embedded), m_onBack(std::move(onBack)),
      m_onOpenFullScreen(std::move(onOpenFullScreen))
{
    setObjectName(QString::fromLatin1(kScreen));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(ui::kSpacingL, ui::kSpacingS, ui::kSpacingL, ui::kSpacingL);
    column->setSpacing(ui::kSpacingM);
    QScrollArea *scroll = nullptr;
    if (m_embedded) {
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto *header = new QHBoxLayout;
        header->setContentsMargins(ui::kSpacingS, 0, ui::kSpacingS, 0);
        // The back and full-screen buttons exist only when their callbacks are given, which is why
        // retranslate and restyle look them up and accept null.
        if (m_onBack) {
            auto *back = ui::keyed(new QToolButton, QString::fromLatin1(kBack));
            back->setAutoRaise(true);
            back->setObjectName(QString::fromLatin1(kBack));
            connect(back, &QToolButton::clicked, this, [this] { m_onBack(); });
            header->addWidget(back);
        }
        m_title = ui::label(ui::TextRole::SectionTitle, QString());
        // With an ignored width hint, a long title gives way to the buttons beside it and does not
        // force the header wider.
        m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        header->addWidget(m_title, 1);
        if (m_onOpenFullScreen) {
            auto *full = ui::keyed(new QToolButton, QString::fromLatin1(kFullScreen));
            full->setAutoRaise(true);
            connect(full, &QToolButton::clicked, this, [this] { m_onOpenFullScreen(); });
            header->addWidget(full);
        }
        outer->addLayout(header);
        scroll = ui::plainScrollArea(content);
        outer->addWidget(scroll, 1);
    } else {
        ui::PageScaffold scaffold(this, "pnl_report_title");
        m_title = scaffold.bar()->titleLabel();
        scroll = scaffold.addScrollBody(content);
    }
    scroll->setObjectName(QString::fromLatin1(kList));

    // The range bar.
    auto *ranges = new QWidget;
    auto *flow = new ui::FlowLayout(ranges, ui::kSpacingS, ui::kSpacingS);
    // Chips are appended in the order of kPnlRangePresets; retranslate and rebuild pair the two
    // lists by index.
    for (int days : kPnlRangePresets) {
        QToolButton *chip = rangeChip(QString::fromLatin1(kRangePrefix) + QString::number(days));
        connect(chip, &QToolButton::clicked, this, [this, days] { selectPresetRange(days); });
        flow->addWidget(chip);
        m_presetChips << chip;
    }
    m_customChip = rangeChip(QString::fromLatin1(kRangeCustom));
    connect(m_customChip, &QToolButton::clicked, this,
            [this] { ui::startDetached(this, pickCustomRange(), "PnL range picker failed: "); });
    flow->addWidget(m_customChip);
    m_download = ui::keyed(ui::textButton(), QString::fromLatin1(kDownload));
    // A layout on the button itself puts the ring inside it, at the leading edge; rebuild removes
    // the icon while the ring shows.
    auto *downloadRow = new QHBoxLayout(m_download);
    downloadRow->setContentsMargins(ui::kSpacingXs, 0, 0, 0);
    m_downloadRing = new ui::BusyRing(ui::kSmallBusyRingSize);
    m_downloadRing->hide();
    downloadRow->addWidget(m_downloadRing, 0, Qt::AlignVCenter);
    downloadRow->addStretch();
    connect(m_download, &QPushButton::clicked, this,
            [this] { ui::startDetached(this, openDownloadMenu(), "PnL report download failed: "); });
    flow->addWidget(m_download);
    column->addWidget(ranges);

    // Loading, the report, or the error.
    m_states = new QStackedWidget;
    m_ring = ui::keyed(new ui::BusyRing, QString::fromLatin1(kLoading));
    auto *ringBox = new QWidget;
    auto *ringColumn = new QVBoxLayout(ringBox);
    ringColumn->addWidget(m_ring, 0, Qt::AlignHCenter | Qt::AlignTop);
    m_states->addWidget(ringBox);

    m_content = new QWidget;
    auto *report = new QVBoxLayout(m_content);
    report->setContentsMargins(0, 0, 0, 0);
    report->setSpacing(ui::kSpacingM);
    m_progress = ui::keyed(new QProgressBar, QString::fromLatin1(kProgress));
    // An equal minimum and maximum makes the bar run as a busy indicator, as no progress figure is
    // known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(ui::kSpacingXs);
    report->addWidget(m_progress);
    auto *totals = new ui::Card;
    m_totalLabel = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_totalValue = reportFigure(ui::TextRole::Headline, kTotalValue);
    m_totalRoi = reportFigure(ui::TextRole::Body, kTotalRoi);
    totals->body()->addWidget(m_totalLabel);
    totals->body()->addWidget(m_totalValue);
    totals->body()->addWidget(m_totalRoi);
    auto *divider = ui::horizontalDivider();
    totals->body()->addWidget(divider);
    auto *stats = new QWidget;
    auto *statFlow = new ui::FlowLayout(stats, ui::kSpacingXl, ui::kSpacingS);
    for (int i = 0; i < StatCount; ++i) {
        auto *cell = new QWidget;
        auto *cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(ui::kSpacingXxs);
        m_statLabels << ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
        m_statValues << ui::keyed(ui::label(ui::TextRole::BodyStrong, QString()), QStringLiteral("pnl_stat_%1").arg(i));
        cellColumn->addWidget(m_statLabels.last());
        cellColumn->addWidget(m_statValues.last());
        statFlow->addWidget(cell);
    }
    totals->body()->addWidget(stats);
    report->addWidget(totals);
    // The calendar reports back through two callbacks: a new month goes to setVisibleMonth, and a
    // chosen day opens its trades if the services supply openDayTrades.
    m_calendar = new PnlCalendarCard([this](const QDate &month) { setVisibleMonth(month); },
                                     [this](const QString &key) {
                                         if (m_services.openDayTrades)
                                             m_services.openDayTrades(this, key, l10n::catalogueOf(this).pnlStrategyTrades());
                                     });
    report->addWidget(m_calendar);
    m_closedHeading = ui::label(ui::TextRole::SectionTitle, QString());
    report->addWidget(m_closedHeading);
    m_noClosed = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kNoClosed));
    m_noClosed->setAlignment(Qt::AlignCenter);
    m_noClosed->setMinimumHeight(ui::kLargeIconSize);
    report->addWidget(m_noClosed);
    m_closedModel = new ClosedTradesModel(this);
    m_closedList = ui::keyed(new QListView, QString::fromLatin1(kClosedTrades));
    m_closedList->setModel(m_closedModel);
    // The words are looked up at each call, so the cards follow a change of language without a new
    // delegate.
    m_closedList->setItemDelegate(new ClosedTradeDelegate(
        *m_closedModel,
        [this] {
            const l10n::AppLocalizations &l = l10n::catalogueOf(this);
            return ClosedTradeWords{l.pnlLong(), l.pnlShort(), l.tradeMarginIsolated(), l.tradeMarginCross(), l.pnlPoints(),
                                    l.pnlRoi()};
        },
        m_closedList));
    // The page scrolls; the list paints only the rows in view.
    m_closedList->setUniformItemSizes(true);
    m_closedList->setFrameShape(QFrame::NoFrame);
    // rebuild makes the list as tall as all its rows together, so it has nothing to scroll itself.
    m_closedList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_closedList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_closedList->viewport()->setAutoFillBackground(false);
    m_closedList->setSelectionMode(QAbstractItemView::NoSelection);
    report->addWidget(m_closedList);
    m_note = ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted);
    m_note->setWordWrap(true);
    report->addWidget(m_note);
    m_states->addWidget(m_content);

    m_errorCard = new QWidget;
    auto *errorColumn = new QVBoxLayout(m_errorCard);
    m_errorText = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Error), QString::fromLatin1(kErrorText));
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_retry = ui::keyed(ui::textButton(), QString::fromLatin1(kRetry));
    connect(m_retry, &QPushButton::clicked, this, [this] { ui::startDetached(this, loadPnlReport(), "PnL report failed: "); });
    errorColumn->addWidget(m_errorText);
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch();
    m_states->addWidget(m_errorCard);
    column->addWidget(m_states);
    column->addStretch();

    applyTextsAndStyle();
    // The first load waits until after a frame, and the screen may be gone by then, hence the
    // guarded pointer. m_loading starts out true, so rebuild picks the ring page even before the
    // request begins.
    QPointer<DailyPnlReportScreen> self(this);
    ui::afterFrame(this, [self] {
        if (self)
            ui::startDetached(self.data(), self->loadPnlReport(), "PnL report failed: ");
    });
}

DailyPnlReportScreen::~DailyPnlReportScreen() = default;

// The current date in the session's time zone, by the session's clock. At 23:30 UTC on 1 March, a
// zone nine hours ahead already gives 2 March.
QDate DailyPnlReportScreen::today() const
{
    const QString zoneName = platform::normalizeTimeZoneName(m_services.session->timezone());
    const QTimeZone zone = zoneName == QLatin1String("UTC") ? QTimeZone::utc() : QTimeZone(zoneName.toUtf8());
    return zoned::zonedDateTimeFromMs(zone, m_services.session->nowMs()).date();
}

// Fetches the selected range and hands the reply to applyPnlReport. It may be started again while
// an earlier call still waits; the older one then ends without changing anything.
QCoro::Task<void> DailyPnlReportScreen::loadPnlReport()
{
    // Signed out, it returns before taking a ticket, so neither the state nor a running load is
    // disturbed.
    if (m_services.session->token().isEmpty())
        co_return;
    // If 7 days and then 90 are picked quickly, the ticket of the first load is no longer current
    // when its reply comes, and the reply is dropped whichever arrives first.
    const ui::Generation::Ticket ticket = m_requests.next();
    QPointer<DailyPnlReportScreen> self(this);
    m_loading = true;
    m_loadError.reset();
    // Shows the waiting state before the request: the ring when there is no report yet, otherwise
    // the thin bar above the old one.
    rebuild();
    // The request carries either a day count or two date keys. The 30-day preset sends 30 with
    // empty start and end; a custom range sends no count and both keys.
    std::optional<int> days = m_customRange ? std::nullopt : m_rangeDays;
    const QString start = m_customRange ? formatDateKey(m_customRange->first) : QString();
    const QString end = m_customRange ? formatDateKey(m_customRange->second) : QString();
    try {
        const json::Object reply =
            co_await api::fetchPnlReport(*m_services.client, days, m_services.session->timezone(), start, end);
        if (!self || !ticket.isCurrent())
            co_return;
        // Reading the reply is inside the try block, so a reply that makes the reader throw ends
        // as a load error like a failed request.
        applyPnlReport(readDailyPnlReportReply(reply));
    } catch (const std::exception &error) {
        // The failure of an outdated load is dropped too; otherwise it would clear m_loading while
        // the newer one still runs.
        if (!self || !ticket.isCurrent())
            co_return;
        m_loading = false;
        m_loadError = api::localizedErrorMessage(l10n::catalogueOf(this), error);
        rebuild();
    }
}

void DailyPnlReportScreen::applyPnlReport(DailyPnlReport report)
{
    // The end date has to be read before the report is moved into m_report. If it does not parse,
    // the calendar opens at the current month.
    const std::optional<QDate> last = parseDateKey(report.end);
    const QDate month = last.value_or(today());
    m_report = std::move(report);
    // Tells rebuild to pass the new trades to the list model once; later rebuilds leave the model
    // alone.
    m_tradesStale = true;
    m_visibleMonth = QDate(month.year(), month.month(), 1);
    m_loading = false;
    m_loadError.reset();
    rebuild();
}

void DailyPnlReportScreen::selectPresetRange(int days)
{
    if (!m_customRange && m_rangeDays == days) {
        rebuild();  // a checkable chip unchecks itself: show it selected again
        return;
    }
    // Exactly one of m_rangeDays and m_customRange is set at a time; pickCustomRange does the
    // reverse. loadPnlReport and the chips rely on this.
    m_rangeDays = days;
    m_customRange.reset();
    rebuild();
    ui::startDetached(this, loadPnlReport(), "PnL report failed: ");
}

QCoro::Task<void> DailyPnlReportScreen::pickCustomRange()
{
    QPointer<DailyPnlReportScreen> self(this);
    const QDate now = today();
    // Both ends count, so 29 days back plus today proposes a 30-day range. An earlier custom range
    // is proposed again.
    const ui::DateRange initial = m_customRange ? ui::DateRange{m_customRange->first, m_customRange->second}
                                                : ui::DateRange{now.addDays(-29), now};
    // The click has already toggled the chip; this restores the range in force while the dialog is
    // open.
    rebuild();
    const std::optional<ui::DateRange> range =
        co_await ui::pickDateRange(this, initial, now.addDays(-kPnlCustomRangeBackDays), now);
    if (!self)
        co_return;
    // Without a choice the old range and its report stay, and no load starts.
    if (!range) {
        rebuild();
        co_return;
    }
    m_customRange = std::make_pair(range->start, range->end);
    m_rangeDays.reset();
    rebuild();
    co_await loadPnlReport();
}

QCoro::Task<void> DailyPnlReportScreen::openDownloadMenu()
{
    // There is nothing to export before the first report, and only one export runs at a time.
    if (!m_report || m_exporting)
        co_return;
    QPointer<DailyPnlReportScreen> self(this);
    QList<ui::MenuItem> items;
    ui::MenuItem xlsx;
    // The value of the chosen item is passed on unchanged as the format of exportPnlReport.
    xlsx.value = QString::fromLatin1(kPnlExportXlsx);
    xlsx.text = QStringLiteral("Excel (.xlsx)");
    xlsx.objectName = QStringLiteral("pnl_report_download_xlsx");
    xlsx.icon = ui::materialIcon(QStringLiteral("table_chart"), ui::theme().colors().onSurface, ui::kSmallIconSize);
    ui::MenuItem csv;
    csv.value = QString::fromLatin1(kPnlExportCsv);
    csv.text = QStringLiteral("CSV (.csv)");
    csv.objectName = QStringLiteral("pnl_report_download_csv");
    csv.icon = ui::materialIcon(QStringLiteral("description"), ui::theme().colors().onSurface, ui::kSmallIconSize);
    items << xlsx << csv;
    const std::optional<QString> chosen = co_await ui::showMenu(m_download, items);
    if (!self || !chosen)
        co_return;
    co_await exportPnlReport(*chosen);
}

// Exports the range of the report on screen, which can differ from the selected chip while a
// reload runs or after one failed.
QCoro::Task<void> DailyPnlReportScreen::exportPnlReport(QString format)
{
    // Tested again although the menu did so: the state can change while the menu is open, and this
    // method is also public.
    if (m_services.session->token().isEmpty() || !m_report || m_exporting)
        co_return;
    QPointer<DailyPnlReportScreen> self(this);
    // Looked up before the first wait and held by its own guarded pointer, as it may go away
    // separately from the screen.
    QPointer<ui::Messenger> messenger(ui::messengerOf(this));
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QString failedText = l.pnlDownloadFailed();
    // Copied because a reload can replace m_report during the wait; the request and the file name
    // must name the same range.
    const QString start = m_report->start;
    const QString end = m_report->end;
    const QString language = exportLanguageCode(localeOfLanguageTag(l.localeTag()));
    // Set before the first co_await, so a second call made meanwhile returns at the guard above.
    m_exporting = true;
    rebuild();
    try {
        const QByteArray bytes =
            co_await api::fetchPnlReportExport(*m_services.client, start, end, format, language, m_services.session->timezone());
        if (!self)
            co_return;
        // Saving is inside the try block as well, so a write that throws is reported in the same
        // way as a failed download.
        co_await platform::saveBytesToChosenFile(bytes, pnlExportMimeType(format), pnlExportFileName(start, end, format));
    } catch (const std::exception &error) {
        if (self && messenger)
            messenger->showText(failedText + QStringLiteral(": ") + api::localizedErrorMessage(l10n::catalogueOf(this), error),
                                4000);
    }
    if (!self)
        co_return;
    // Reached after success and after failure, so an error does not leave the download button
    // disabled.
    m_exporting = false;
    rebuild();
}

void DailyPnlReportScreen::setVisibleMonth(const QDate &month)
{
    // Any day of the month is accepted and reduced to the first: 14 March is kept as 1 March.
    m_visibleMonth = QDate(month.year(), month.month(), 1);
    rebuild();
}

// Sets the texts that depend on the language alone. It uses the widgets without null checks, apart
// from the two optional header buttons, so the constructor must have built them.
void DailyPnlReportScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.pnlReportTitle());
    if (auto *back = findChild<QToolButton *>(QString::fromLatin1(kBack))) {
        back->setToolTip(l.back());
        back->setAccessibleName(l.back());
    }
    if (auto *full = findChild<QToolButton *>(QString::fromLatin1(kFullScreen))) {
        full->setToolTip(l.pnlOpenFullScreen());
        full->setAccessibleName(l.pnlOpenFullScreen());
    }
    for (int i = 0; i < m_presetChips.size(); ++i)
        m_presetChips[i]->setText(QString::number(kPnlRangePresets[size_t(i)]) + l.pnlDaySuffix());
    m_totalLabel->setText(l.pnlTotalPnl());
    // Same order as Stat; a new statistic needs an entry here, as the loop below reads StatCount
    // of them.
    const QString stats[] = {l.pnlTrades(), l.pnlWinLoss(), l.pnlWinRate(), l.pnlProfitFactor(), l.pnlMarginUsed()};
    for (int i = 0; i < StatCount; ++i)
        m_statLabels[i]->setText(stats[i]);
    m_closedHeading->setText(l.pnlAllClosed());
    m_noClosed->setText(l.pnlNoClosed());
    m_note->setText(l.pnlNote());
    m_retry->setText(l.tradeRetry());
    m_download->setText(l.pnlDownload());
    m_download->setToolTip(l.pnlDownload());
    // The custom chip, the total ROI text and the error line mix words with state, so rebuild
    // writes them anew.
    rebuild();
}

// Icons are made in a fixed theme colour and must be created again when it changes. rebuild then
// renews the download icon and the colours of the signed figures.
void DailyPnlReportScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    if (auto *back = findChild<QToolButton *>(QString::fromLatin1(kBack)))
        back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), c.onSurface, ui::kIconSize));
    if (auto *full = findChild<QToolButton *>(QString::fromLatin1(kFullScreen)))
        full->setIcon(ui::materialIcon(QStringLiteral("open_in_full"), c.onSurface, ui::kSmallIconSize));
    m_customChip->setIcon(ui::materialIcon(QStringLiteral("date_range"), c.onSurfaceVariant, ui::kSmallIconSize));
    m_retry->setIcon(ui::materialIcon(QStringLiteral("refresh"), c.primary, ui::kSmallIconSize));
    rebuild();
}

// Needs m_report to be set; rebuild checks this before the call. The trade, win and loss counts
// are already text and are shown as they came.
void DailyPnlReportScreen::fillTotals()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QColor muted = ui::theme().colors().onSurfaceVariant;
    const PnlReportTotals &totals = m_report->totals;
    const double pnl = totals.pnl;
    const double roi = totals.roiPercent;
    m_totalValue->setText(formatSignedAmount(pnl) + QStringLiteral(" USDT"));
    m_totalValue->setColor(widget_kit::signedValueColor(pnl, muted));
    // An ROI of 5 reads "+5.00%" after its label, coloured by sign like the total above.
    m_totalRoi->setText(l.pnlTotalRoi() + QLatin1Char(' ') + formatSignedAmount(roi) + QLatin1Char('%'));
    m_totalRoi->setColor(widget_kit::signedValueColor(roi, muted));
    m_statValues[StatTrades]->setText(totals.trades);
    m_statValues[StatWinLoss]->setText(totals.wins + QStringLiteral(" / ") + totals.losses);
    m_statValues[StatWinRate]->setText(numtext::fixed(totals.winRate, 2) + QLatin1Char('%'));
    // A report without a profit factor shows "-", so that it is not mistaken for 0.00.
    m_statValues[StatProfitFactor]->setText(totals.profitFactor ? numtext::fixed(*totals.profitFactor, 2)
                                                                : QStringLiteral("-"));
    m_statValues[StatMargin]->setText(numtext::fixed(totals.margin, 2) + QStringLiteral(" USDT"));
}

// Brings the widgets in line with the state members. It may be called at any time and repeated
// freely; callers set the members first.
void DailyPnlReportScreen::rebuild()
{
    if (!m_customChip)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // With a custom range no preset is checked, since m_rangeDays is then empty.
    for (int i = 0; i < m_presetChips.size(); ++i)
        m_presetChips[i]->setChecked(!m_customRange && m_rangeDays == kPnlRangePresets[size_t(i)]);
    m_customChip->setChecked(m_customRange.has_value());
    m_customChip->setText(m_customRange ? formatDateKey(m_customRange->first) + QStringLiteral(" - ")
                                              + formatDateKey(m_customRange->second)
                                        : l.pnlCustom());
    // Off until there is a report and again during an export, matching the guard in
    // openDownloadMenu.
    m_download->setEnabled(m_report.has_value() && !m_exporting);
    m_downloadRing->setVisible(m_exporting);
    m_download->setIcon(m_exporting ? QIcon()
                                    : ui::materialIcon(QStringLiteral("download"), ui::theme().colors().primary, ui::kSmallIconSize));
    // The full-page ring is only for a load with no report to show. The stack holds the box around
    // the ring, hence parentWidget().
    if (m_loading && !m_report) {
        m_states->setCurrentWidget(m_ring->parentWidget());
        return;
    }
    // A report wins over an error: after a failed reload the old figures stay and the message is
    // not shown. The error card appears only when there is no report at all.
    if (!m_loadError || m_report) {
        m_states->setCurrentWidget(m_content);
        m_progress->setVisible(m_loading);
        if (!m_report)
            return;
        fillTotals();
        // Without bounds, or without a valid month, the calendar is hidden and not asked to draw.
        const std::optional<PnlCalendarBounds> bounds = pnlCalendarBounds(*m_report);
        m_calendar->setVisible(bounds && m_visibleMonth.isValid());
        if (bounds && m_visibleMonth.isValid())
            m_calendar->showMonth(*m_report, *bounds, m_visibleMonth);
        // Setting the trades resets the model, which would drop the list's current row, so changes
        // of month, language or theme skip it.
        if (m_tradesStale) {
            m_closedModel->setTrades(m_report->trades);
            m_tradesStale = false;
        }
        const int rows = m_closedModel->rowCount();
        m_noClosed->setVisible(rows == 0);
        m_closedList->setVisible(rows > 0);
        // The full height lets the page do the scrolling: 40 rows of 80 px would make 3200 px. It
        // is worked out on every rebuild, as the row height follows the font.
        m_closedList->setFixedHeight(rows * ClosedTradeDelegate::rowHeight());
        return;
    }
    m_states->setCurrentWidget(m_errorCard);
    // Reached only with m_loadError set and no report, so reading the optional is valid here.
    m_errorText->setText(l.pnlLoadError() + QStringLiteral(": ") + *m_loadError);
}

} // namespace trades
