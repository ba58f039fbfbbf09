/*
 * Draws one month of the PnL report as a card with month buttons and a grid of clickable days.
 * showMonth() stores the report, its bounds and the month, and retranslate() turns them into
 * texts, button states and cells for the grid. The grid reuses its day buttons from month to month
 * and lays them out itself, without a Qt layout. Clicks travel the other way: a day button signals
 * the grid, the grid signals the card, and the card calls the owner's callbacks. A month button
 * only asks for another month; the view changes when showMonth() is called again.
 */
#include "trades/pnl/pnl_calendar_card.h"

#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "trades/pnl/pnl_amounts.h"
#include "trades/pnl/pnl_export.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"
#include "widget_kit/signed_value_color.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace trades {

namespace {

// Scales the font by room / wide: a text 60 wide at 12 px in a room of 40 gets 12 * 40 / 60 = 8
// px. A QFont set in points reports a pixel size of -1, hence the second branch. The size never
// drops below 1, and a room of 0 or less leaves the font alone.
QFont shrunkToFit(QFont font, const QString &text, int room)
{
    const int wide = QFontMetrics(font).horizontalAdvance(text);
    if (wide > room && room > 0 && font.pixelSize() > 0)
        font.setPixelSize(std::max(1, font.pixelSize() * room / wide));
    else if (wide > room && room > 0 && font.pointSizeF() > 0)
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * room / wide));
    return font;
}

} // namespace

// ---- Day cell ----------------------------------------------------------------------------------

PnlDayCellButton::PnlDayCellButton(QWidget *parent) : QAbstractButton(parent)
{
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kPnlDayAnimationMs);
    // Each step stores the colour in m_fill, which paintEvent() reads, so a running change shows
    // only through these repaints.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fill = v.value<QColor>();
        update();
    });
    setCursor(Qt::PointingHandCursor);
}

// Out of range is transparent, a day without a signed result gets a half-transparent neutral tone,
// and a signed one gets a faint tint of its gain or loss colour.
QColor PnlDayCellButton::targetFill() const
{
    if (!m_cell.inRange)
        return Qt::transparent;
    QColor fill;
    if (!m_cell.isSigned()) {
        fill = ui::theme().colors().surfaceContainerHighest;
        fill.setAlphaF(0.5f);
    } else {
        fill = widget_kit::signedValueColor(m_cell.pnl, ui::theme().colors().onSurfaceVariant);
        fill.setAlphaF(0.16f);
    }
    return fill;
}

void PnlDayCellButton::setCell(const PnlDayCell &cell, const QString &todayWord)
{
    // Assigned before the rest, since secondLine() and targetFill() below read m_cell.
    m_cell = cell;
    m_todayWord = todayWord;
    // The name follows the day, so it changes when the button is reused for another month.
    setObjectName(QString::fromLatin1(PnlCalendarCard::kDayPrefix) + cell.key);
    setEnabled(cell.inRange);
    setFocusPolicy(cell.inRange ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(cell.key + (cell.inRange ? QLatin1Char(' ') + secondLine() : QString()));
    const QColor target = targetFill();
    // A change still running from the previous cell would go on overwriting m_fill.
    m_animation->stop();
    // A hidden button has nothing to animate, and a new one has no valid colour to start from, so
    // both take the target at once.
    if (!isVisible() || !m_fill.isValid()) {
        m_fill = target;
        update();
        return;
    }
    // Starts from the colour now on screen, so a change that interrupts another one does not jump.
    m_animation->setStartValue(m_fill);
    m_animation->setEndValue(target);
    m_animation->start();
}

QString PnlDayCellButton::firstLine() const
{
    return m_cell.isToday ? m_todayWord : QStringLiteral("%1").arg(m_cell.date.day(), 2, 10, QLatin1Char('0'));
}

QString PnlDayCellButton::secondLine() const
{
    // The empty text makes paintEvent() leave out the second line and centre the first one alone.
    if (!m_cell.inRange)
        return {};
    return m_cell.pnlShown ? formatSignedAmount(m_cell.pnl) : numtext::notFiniteText();
}

void PnlDayCellButton::paintEvent(QPaintEvent *)
{
    const ui::ColorScheme &c = ui::theme().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kPnlDayRadius, kPnlDayRadius);
    p.fillPath(path, m_fill.isValid() ? m_fill : Qt::transparent);
    if (hasFocus()) {
        p.setPen(QPen(c.primary, ui::kBorderWidth));
        p.drawPath(path);
    }
    // The width both texts must fit in; each line is shrunk on its own, so a long amount does not
    // make the day number smaller.
    const int room = width() - 2 * ui::kSpacingXxs;
    QColor firstColour = c.onSurface;
    if (!m_cell.inRange) {
        firstColour = c.onSurfaceVariant;
        firstColour.setAlphaF(0.5f);
    }
    const QString first = firstLine();
    const QFont firstFont = shrunkToFit(ui::font(ui::TextRole::BodySmall), first, room);
    const QString second = secondLine();
    QFont secondFont = ui::font(ui::TextRole::CaptionStrong);
    secondFont = shrunkToFit(secondFont, second, room);
    const int h1 = QFontMetrics(firstFont).height();
    const int h2 = second.isEmpty() ? 0 : QFontMetrics(secondFont).height();
    // Centres the two lines as one block: at a height of 40 with lines of 14 and 12, the first
    // starts at 7.
    int y = (height() - h1 - h2) / 2;
    p.setFont(firstFont);
    p.setPen(firstColour);
    p.drawText(QRect(0, y, width(), h1), Qt::AlignCenter, first);
    if (!second.isEmpty()) {
        y += h1;
        p.setFont(secondFont);
        p.setPen(widget_kit::signedValueColor(m_cell.pnl, c.onSurfaceVariant));
        p.drawText(QRect(0, y, width(), h2), Qt::AlignCenter, second);
    }
}

// ---- Month grid --------------------------------------------------------------------------------

PnlMonthGrid::PnlMonthGrid(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and the rows would not
    // follow the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (int i = 0; i < 7; ++i) {
        QLabel *name = ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted);
        name->setParent(this);
        name->setAlignment(Qt::AlignCenter);
        m_weekdays << name;
    }
}

void PnlMonthGrid::setMonth(const QList<PnlDayCell> &cells, int leadingBlanks, const QStringList &weekdayNames,
                            const QString &todayWord)
{
    for (int i = 0; i < 7 && i < weekdayNames.size(); ++i)
        m_weekdays[i]->setText(weekdayNames.at(i));
    // Only the difference is created or deleted: going from 31 to 28 days removes the last three
    // buttons.
    while (m_cells.size() > cells.size())
        delete m_cells.takeLast();
    while (m_cells.size() < cells.size()) {
        auto *cell = new PnlDayCellButton(this);
        // Reads the key at the time of the click, because the same button stands for different
        // days over time.
        connect(cell, &QAbstractButton::clicked, this, [this, cell] {
            if (cell->cell().inRange)
                Q_EMIT dayChosen(cell->cell().key);
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        cell->show();
        m_cells << cell;
    }
    for (int i = 0; i < cells.size(); ++i)
        m_cells[i]->setCell(cells.at(i), todayWord);
    // Set before the two calls below, as both the height and the positions depend on it.
    m_blanks = leadingBlanks;
    updateGeometry();
    // Needed even after updateGeometry(), since no resize event comes when the size stays the
    // same.
    place();
}

// The area the grid fills, centred once the widget is wider than the maximum: at 700 px it starts
// at 70 and is 560 wide.
QRect PnlMonthGrid::block() const
{
    const int w = std::min(width(), kPnlCalendarMaxWidth);
    return QRect((width() - w) / 2, 0, w, height());
}

// Uses the same cell arithmetic as place(), and the two must change together or the rows get cut
// off. At 560 px a cell is (560 - 24) / 7 = 76 wide and 80 high; 5 blanks and 31 days need (36 +
// 6) / 7 = 6 rows, so 6 * 80 + 5 * 4 = 500 below the header.
int PnlMonthGrid::heightForWidth(int width) const
{
    const int w = std::min(width, kPnlCalendarMaxWidth);
    const int cellW = std::max(1, (w - 6 * kPnlDayGap) / 7);
    const int cellH = int(cellW / kPnlDayAspect);
    const int rows = (m_blanks + int(m_cells.size()) + 6) / 7;
    const int header = QFontMetrics(ui::font(ui::TextRole::Caption)).height() + kPnlDayGap;
    return header + rows * cellH + std::max(0, rows - 1) * kPnlDayGap;
}

QSize PnlMonthGrid::sizeHint() const { return {kPnlCalendarMaxWidth, heightForWidth(kPnlCalendarMaxWidth)}; }

void PnlMonthGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void PnlMonthGrid::place()
{
    const QRect b = block();
    const int cellW = std::max(1, (b.width() - 6 * kPnlDayGap) / 7);
    const int cellH = int(cellW / kPnlDayAspect);
    const int header = QFontMetrics(ui::font(ui::TextRole::Caption)).height();
    for (int i = 0; i < 7; ++i)
        m_weekdays[i]->setGeometry(b.left() + i * (cellW + kPnlDayGap), 0, cellW, header);
    const int top = header + kPnlDayGap;
    for (int i = 0; i < m_cells.size(); ++i) {
        // Blanks take up slots without having a widget: with 2 blanks the sixth day has slot 7, so
        // column 0 of the second row.
        const int slot = m_blanks + i;
        const int col = slot % 7, row = slot / 7;
        m_cells[i]->setGeometry(b.left() + col * (cellW + kPnlDayGap), top + row * (cellH + kPnlDayGap), cellW, cellH);
    }
}

// ---- Card --------------------------------------------------------------------------------------

Qt::DayOfWeek PnlCalendarCard::firstDayOfWeekFor(const QString &localeTag) { return localeOfLanguageTag(localeTag).firstDayOfWeek(); }

PnlCalendarCard::PnlCalendarCard(std::function<void(const QDate &)> monthChanged, std::function<void(const QString &)> openDay,
                                 QWidget *parent)
    : ui::Screen(parent), m_monthChanged(std::move(monthChanged)), m_openDay(std::move(openDay))
{
    setObjectName(QString::fromLatin1(kCard));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new ui::Card;
    outer->addWidget(card);
    m_title = ui::label(ui::TextRole::SectionTitle, QString());
    card->body()->addWidget(m_title);
    auto *nav = new QHBoxLayout;
    nav->addStretch();
    m_previous = ui::keyed(new QToolButton, QString::fromLatin1(kPrevious));
    m_previous->setAutoRaise(true);
    m_previous->setFocusPolicy(Qt::StrongFocus);
    m_next = ui::keyed(new QToolButton, QString::fromLatin1(kNext));
    m_next->setAutoRaise(true);
    m_next->setFocusPolicy(Qt::StrongFocus);
    m_monthLabel = ui::keyed(ui::label(ui::TextRole::BodyStrong, QString()), QString::fromLatin1(kMonthLabel));
    nav->addWidget(m_previous);
    nav->addWidget(m_monthLabel);
    nav->addWidget(m_next);
    nav->addStretch();
    card->body()->addLayout(nav);
    m_grid = new PnlMonthGrid;
    card->body()->addWidget(m_grid);
    m_note = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    card->body()->addWidget(m_note);
    // The bounds are tested again here, and an empty callback is allowed; m_month itself stays as
    // it is until showMonth().
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_bounds && m_month > m_bounds->firstMonth && m_monthChanged)
            m_monthChanged(previousMonth(m_month));
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_bounds && m_month < m_bounds->lastMonth && m_monthChanged)
            m_monthChanged(nextMonth(m_month));
    });
    connect(m_grid, &PnlMonthGrid::dayChosen, this, [this](const QString &key) {
        if (m_openDay)
            m_openDay(key);
    });
    // Stays last, because retranslate() and restyle() write through the labels, buttons and grid
    // created above.
    applyTextsAndStyle();
}

void PnlCalendarCard::showMonth(const DailyPnlReport &report, const PnlCalendarBounds &bounds, const QDate &month)
{
    // Copies are kept so that retranslate() can fill the grid again without the caller.
    m_report = report;
    m_bounds = bounds;
    // Brought to the first day, because it is compared with firstMonth and lastMonth, which are
    // first days too.
    m_month = QDate(month.year(), month.month(), 1);
    retranslate();
}

void PnlCalendarCard::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.pnlDailyPnl());
    m_note->setText(l.pnlSelectDay());
    m_previous->setToolTip(l.pnlPreviousMonth());
    m_previous->setAccessibleName(l.pnlPreviousMonth());
    m_next->setToolTip(l.pnlNextMonth());
    m_next->setAccessibleName(l.pnlNextMonth());
    // Before the first showMonth() there is no month to draw, so only the fixed texts are set.
    if (!m_bounds || !m_month.isValid())
        return;
    m_monthLabel->setText(QStringLiteral("%1-%2").arg(m_month.year(), 4, 10, QLatin1Char('0')).arg(m_month.month(), 2, 10, QLatin1Char('0')));
    m_previous->setEnabled(m_month > m_bounds->firstMonth);
    m_next->setEnabled(m_month < m_bounds->lastMonth);
    // Follows the language of the catalogue, not the system locale, so the weekday names match the
    // other texts.
    const QLocale locale = localeOfLanguageTag(l.localeTag());
    const Qt::DayOfWeek first = locale.firstDayOfWeek();
    QStringList names;
    // dayName() takes 1 to 7, Monday first. For a week starting on Sunday (7), i = 0 gives 6 % 7 +
    // 1 = 7 and i = 1 gives 7 % 7 + 1 = 1.
    for (int i = 0; i < 7; ++i)
        names << locale.dayName((int(first) - 1 + i) % 7 + 1, QLocale::NarrowFormat);
    // The blanks and the names use the same `first`; otherwise the days would stand under the
    // wrong weekday.
    m_grid->setMonth(pnlMonthCells(m_report, *m_bounds, m_month), leadingBlankCells(m_month, first), names, l.pnlToday());
}

void PnlCalendarCard::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    // The colour is part of the icon, so a theme change needs new icons.
    m_previous->setIcon(ui::materialIcon(QStringLiteral("chevron_left"), c.onSurface, ui::kIconSize));
    m_next->setIcon(ui::materialIcon(QStringLiteral("chevron_right"), c.onSurface, ui::kIconSize));
}

} // namespace trades
