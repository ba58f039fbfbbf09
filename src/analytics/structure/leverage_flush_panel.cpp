/*
 * Draws the leverage flush card from the state object it owns. Whenever the state notifies, the
 * language changes or the available height changes, the whole content is thrown away and built
 * again from the current data, so no label is updated in place. Loading begins with the first
 * show, not with construction. What must survive a rebuild, such as the keyboard focus, is carried
 * over by object name, which makes the names more than test handles.
 */
#include "analytics/structure/leverage_flush_panel.h"

#include "analytics/structure/leverage_flush_api.h"
#include "api/error_texts.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <array>

namespace analytics {

namespace {

// Plain text is forced because QLabel otherwise guesses the format, and a text that looks like
// markup would be rendered instead of shown as written.
QLabel *flushLabel(ui::TextRole role, const QString &text, ui::Tone tone = ui::Tone::Normal)
{
    QLabel *label = ui::label(role, text, tone);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The verdict on a rounded background of its colour.
class FlushStatusBox : public QLabel {
public:
    FlushStatusBox(const QString &text, const QColor &color) : QLabel(text), m_color(color)
    {
        setTextFormat(Qt::PlainText);
        setFont(ui::theme().font(ui::textStyle(ui::TextRole::Body).px, QFont::Bold));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, color);
        setPalette(palette);
        setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS);
    }

protected:
    // The box is painted first so that the text lands on top of it.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        ui::paintRoundedBox(p, QRectF(rect()), {ui::withAlpha(m_color, 0.12), QColor(), ui::kRadiusM});
        // The painter has to end here: QLabel opens its own on the same widget, and only one may
        // be active at a time.
        p.end();
        QLabel::paintEvent(event);
    }

private:
    QColor m_color;
};

struct FlushStatus {
    QString label;
    QColor color;
};

// The comparison is exact and case-sensitive. Any other status, including the empty text left when
// the reply has none, falls through to "no data", so a new status value needs its own branch here.
FlushStatus flushStatusOf(const l10n::AppLocalizations &l, const QString &text)
{
    const ui::ColorScheme &c = ui::theme().colors();
    if (text == QLatin1String("FLUSHED"))
        return {l.flushStatusFlushed(), c.primary};
    if (text == QLatin1String("PARTLY"))
        return {l.flushStatusPartly(), c.tertiary};
    if (text == QLatin1String("NOT_FLUSHED"))
        return {l.flushStatusNotFlushed(), c.onSurfaceVariant};
    return {l.flushStatusNoData(), c.outline};
}

// The widths of the measures table's columns (the table scrolls sideways below their sum).
constexpr std::array<int, 6> kFlushColumns{230, 90, 90, 160, 190, 300};

// Every row is a layout of its own, so only the shared fixed widths keep the columns aligned: 230
// + 90 + 90 + 160 + 190 + 300 = 1060 px plus the spacing. A list with too few cells gives empty
// ones, since QStringList::value returns an empty string past the end; extra cells are ignored.
QWidget *flushTableRow(const QStringList &cells, bool header, const QString &key)
{
    auto *row = new QWidget;
    if (!key.isEmpty())
        row->setObjectName(key);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, ui::kSpacingXs, 0, ui::kSpacingXs);
    layout->setSpacing(ui::kSpacingS);
    for (int i = 0; i < int(kFlushColumns.size()); ++i) {
        QLabel *cell = flushLabel(header ? ui::TextRole::CaptionStrong : ui::TextRole::BodySmall, cells.value(i),
                                  header ? ui::Tone::Muted : ui::Tone::Normal);
        cell->setWordWrap(true);
        cell->setFixedWidth(kFlushColumns[size_t(i)]);
        layout->addWidget(cell, 0, Qt::AlignTop);
    }
    // Takes up the spare width on a wide card, so the fixed cells stay together on the left.
    layout->addStretch(1);
    return row;
}

} // namespace

// The state is a child of the panel and also gets it as the view, so it is destroyed with the
// panel.
LeverageFlushPanel::LeverageFlushPanel(LeverageFlushServices services, int refreshTick, int availableHeight, QWidget *parent)
    : QWidget(parent), m_state(new LeverageFlushState(std::move(services), this, this)), m_availableHeight(availableHeight)
{
    // The state has not started yet, so this only records the tick. Passing the same tick again
    // later then loads nothing.
    m_state->setRefreshTick(refreshTick);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ui::Card;
    card->setObjectName(QString::fromLatin1(flush_key::kCard));
    outer->addWidget(card);
    m_body = card->body();
    connect(m_state, &ui::Notifier::changed, this, &LeverageFlushPanel::rebuild);
    rebuild();
}

// A height above 0 puts the content in a scroll area of exactly that height; otherwise the card
// grows with its content.
void LeverageFlushPanel::setAvailableHeight(int height)
{
    if (height == m_availableHeight)
        return;
    m_availableHeight = height;
    rebuild();
}

// Runs on every show, but start() acts only on the first.
void LeverageFlushPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_state->start();
}

// The texts are fixed when the labels are built, so another language needs new content.
void LeverageFlushPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        rebuild();
}

// Replaces the content widget as a whole. The steps depend on their order: note the focus, retire
// the old content, build and insert the new one, then give the focus back.
void LeverageFlushPanel::rebuild()
{
    // Must be read before the old content is hidden, because hiding a focused widget moves the
    // focus elsewhere.
    const bool hadFocus = m_content && m_content->isAncestorOf(focusWidget());
    const QString focused = hadFocus ? focusWidget()->objectName() : QString();
    if (m_content) {
        m_content->hide();
        // Deletion is deferred because a rebuild can be set off by a click on the refresh button
        // inside this very content; deleting it at once would destroy the button while its signal
        // is still being delivered. Hidden widgets take no room in the layout meanwhile.
        m_content->deleteLater();
    }
    QWidget *content = buildContent();
    if (m_availableHeight > 0) {
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        scroll->viewport()->setAutoFillBackground(false);
        // Has to follow setWidget(), which switches the automatic background of its widget on.
        content->setAutoFillBackground(false);
        scroll->setFixedHeight(m_availableHeight);
        m_content = scroll;
    } else {
        m_content = content;
    }
    m_body->addWidget(m_content);
    // Only a named widget that exists again and is enabled gets the focus back; the refresh
    // button, for one, is disabled during a visible load.
    if (!focused.isEmpty())
        if (QWidget *again = m_content->findChild<QWidget *>(focused); again && again->isEnabled())
            again->setFocus();
}

// Builds one of three contents: a ring, an error text or the full report. Earlier data wins over
// both others, so a reload or a failed load leaves the last figures on screen. The returned widget
// has no parent until rebuild() places it.
QWidget *LeverageFlushPanel::buildContent()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingM);

    const std::optional<LeverageFlushReply> &data = m_state->data();
    // The ring also covers the case of no data, no load and no error, so past the next check an
    // error is certain to be set.
    if (!data && (m_state->loading() || !m_state->error())) {
        auto *ring = new ui::BusyRing;
        ring->setObjectName(QString::fromLatin1(flush_key::kProgress));
        column->addStretch(1);
        column->addWidget(ring, 0, Qt::AlignCenter);
        column->addStretch(1);
        return content;
    }
    if (!data) {
        QLabel *error = flushLabel(ui::TextRole::Body, api::localizedErrorMessage(l, m_state->error()), ui::Tone::Muted);
        error->setObjectName(QString::fromLatin1(flush_key::kError));
        error->setWordWrap(true);
        error->setAlignment(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(error);
        column->addStretch(1);
        return content;
    }
    // A reference into the state, good only while this method runs. Nothing that outlives it, such
    // as the click handler, may capture it.
    const LeverageFlushReply &reply = *data;
    const QString zone = m_state->timeZone();

    // Header and subtitle.
    auto *header = new QHBoxLayout;
    header->addWidget(flushLabel(ui::TextRole::Title, l.flushTitle()), 1);
    auto *refresh = new QToolButton;
    refresh->setObjectName(QString::fromLatin1(flush_key::kRefresh));
    refresh->setAutoRaise(true);
    refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), colors.onSurfaceVariant, 20));
    refresh->setToolTip(l.flushRefresh());
    refresh->setAccessibleName(l.flushRefresh());
    refresh->setFocusPolicy(Qt::StrongFocus);
    // Silent refreshes do not set loading, so the button stays usable during them.
    refresh->setEnabled(!m_state->loading());
    connect(refresh, &QToolButton::clicked, this, [this] { m_state->reload(false); });
    header->addWidget(refresh);
    column->addLayout(header);
    QLabel *subtitle = flushLabel(ui::TextRole::Body, l.flushSubtitle(), ui::Tone::Muted);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    // The verdict.
    const FlushStatus status = flushStatusOf(l, reply.status);
    // The number of marks is the reply's own figure; it is not counted from the three signs below.
    auto *box = new FlushStatusBox(l.flushStatusLine(status.label, QString::number(reply.marksMet)), status.color);
    box->setObjectName(QString::fromLatin1(flush_key::kStatus));
    column->addWidget(box, 0, Qt::AlignLeft);

    // The measures.
    const FlushOpenInterest &oi = reply.openInterest;
    const FlushFunding &funding = reply.funding;
    const auto sign = [&](bool met) { return met ? l.flushSignYes() : l.flushSignNotYet(); };
    QString oiSign = sign(reply.leverageMet);
    // Without a latest open interest the cell holds the bare sign; otherwise the drop and the
    // 7-day high explain it.
    if (oi.latest)
        oiSign += l.flushOiDetail(formatDropPercent(oi.dropFromHigh), formatFlushWhole(oi.high7d));
    QString fundingDayAgo = QStringLiteral("-");
    // The fourth entry stands for a day ago, which fits a list with the newest first and eight
    // hours between settlements (3 × 8 = 24). With fewer than four entries the cell keeps "-".
    if (funding.settlements.size() >= 4)
        fundingDayAgo = formatRatePercent(funding.settlements[3].rate);

    auto *table = new QWidget;
    table->setObjectName(QString::fromLatin1(flush_key::kTable));
    auto *rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(flushTableRow({l.flushColMeasure(), l.flushColNow(), l.flushColDayAgo(), l.flushColUsual(), l.flushColFlushedWhen(),
                                   l.flushColSignMet()},
                                  true, QString()));
    const auto rowKey = [](const char *id) { return QString::fromLatin1(flush_key::kRowPrefix) + QLatin1String(id); };
    // Gives the three middle cells in column order: now, a day ago, usual. Each row adds one cell
    // before them and two after, which makes the six of the header.
    const auto ratios = [](const FlushRatioGroup &group) {
        return QStringList{formatFlushRatio(group.latest), formatFlushRatio(group.dayAgo), formatFlushRatio(group.median30d)};
    };
    rows->addWidget(flushTableRow(QStringList{l.flushRowCrowd()} + ratios(reply.crowd)
                                      + QStringList{l.flushWhenAtOrBelowUsual(), sign(reply.crowdMet)},
                                  false, rowKey("crowd")));
    // The two top-trader rows are there for information: they have no condition to meet, so their
    // sign cell stays empty.
    rows->addWidget(flushTableRow(QStringList{l.flushRowTopAccounts()} + ratios(reply.topAccounts)
                                      + QStringList{l.flushWhenForInformation(), QString()},
                                  false, rowKey("top-accounts")));
    rows->addWidget(flushTableRow(QStringList{l.flushRowTopPositions()} + ratios(reply.topPositions)
                                      + QStringList{l.flushWhenForInformation(), QString()},
                                  false, rowKey("top-positions")));
    // The threshold comes with the reply rather than from a constant here: a flush_drop of 0.1 is
    // shown as 10.0%.
    rows->addWidget(flushTableRow({l.flushRowOpenInterest(), formatFlushWhole(oi.latest), formatFlushWhole(oi.dayAgo),
                                   formatFlushWhole(oi.median30d), l.flushWhenOiDrop(formatDropPercent(oi.flushDrop)), oiSign},
                                  false, rowKey("oi")));
    // The reply type has no median for funding, so the "usual" cell is a fixed dash.
    rows->addWidget(flushTableRow({l.flushRowFunding(), formatRatePercent(funding.latest), fundingDayAgo, QStringLiteral("-"),
                                   l.flushWhenZeroOrBelow(), sign(reply.fundingMet)},
                                  false, rowKey("funding")));
    auto *sideways = new QScrollArea;
    sideways->setFrameShape(QFrame::NoFrame);
    sideways->setWidgetResizable(true);
    sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideways->setWidget(table);
    // The card shows through the table.
    sideways->viewport()->setAutoFillBackground(false);
    // As with the outer scroll area, this works only after setWidget().
    table->setAutoFillBackground(false);
    table->adjustSize();
    // Measured once all rows are in. Vertical scrolling is off here, so the height of the
    // horizontal bar is added up front; otherwise the bar would cover the last row when it
    // appears.
    sideways->setFixedHeight(table->sizeHint().height() + sideways->horizontalScrollBar()->sizeHint().height());
    column->addWidget(sideways);

    // The funding settlements.
    column->addWidget(flushLabel(ui::TextRole::SectionTitle, l.flushSettlementsTitle()));
    // The line depends on the object being there, not on its figures; a missing time or rate
    // inside it shows as "-".
    if (funding.hasCurrent) {
        QLabel *next = flushLabel(ui::TextRole::Body, l.flushNextSettlement(formatFlushTime(funding.nextFundingTimeMs, zone),
                                                                          formatRatePercent(funding.currentRate)));
        next->setObjectName(QString::fromLatin1(flush_key::kNext));
        next->setFont(ui::theme().font(ui::textStyle(ui::TextRole::Body).px, QFont::DemiBold));
        next->setWordWrap(true);
        column->addWidget(next);
    }
    if (!funding.settlements.isEmpty()) {
        auto *chips = new QWidget;
        auto *flow = new ui::FlowLayout(chips, ui::kSpacingS, ui::kSpacingS);
        for (const FlushSettlement &settlement : funding.settlements) {
            const FlushFigure &time = settlement.timeMs;
            const FlushFigure &rate = settlement.rate;
            // Zero counts as well, in line with the "zero or below" condition of the funding row.
            // A rate of -0.0001 gets the check mark and the primary colour, 0.0001 does not, and
            // neither does a missing rate.
            const bool paid = rate && *rate <= 0;
            auto *chip = new ui::InfoChip(formatFlushTime(time, zone) + QStringLiteral("  ") + formatRatePercent(rate),
                                          paid ? colors.primary : colors.onSurfaceVariant);
            // The name comes from the time, so entries without one all share the suffix "-".
            chip->setObjectName(QString::fromLatin1(flush_key::kSettlementPrefix) + formatFlushWhole(time));
            if (paid)
                chip->setIcon(QStringLiteral("check_circle"));
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    QLabel *footer = flushLabel(ui::TextRole::BodySmall,
                                l.flushFooter(formatFlushTime(reply.checkedAtMs, zone), formatFlushTime(reply.recordedUntilMs, zone)),
                                ui::Tone::Muted);
    footer->setObjectName(QString::fromLatin1(flush_key::kFooter));
    footer->setWordWrap(true);
    column->addWidget(footer);
    column->addStretch(1);
    return content;
}

} // namespace analytics
