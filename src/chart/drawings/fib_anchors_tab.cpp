/*
 * Edits the two anchor points of a Fibonacci drawing as text and converts prices and wall-clock
 * times to and from that text. The tab holds no drawing of its own: it reads the working copy
 * through m_edited and hands back a changed copy through m_setEdited. Typing runs
 * applyAnchorTexts, which takes all four fields or none; snapping and swapping change the points
 * first and then call refreshFibLevelTexts so that the fields follow. The constructor leaves the
 * fields empty, so the owner calls refreshFibLevelTexts once afterwards.
 */
#include "chart/drawings/fib_anchors_tab.h"

#include "core/number_text.h"
#include "core/zoned_time.h"
#include "l10n/catalogue.h"
#include "platform/time_zone_name.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace drawings {

namespace {

// Pads with zeros to at least two digits: 7 gives "07", 12 stays "12".
QString anchorTwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// snapAnchor looks up an index in the times and reads the series at that index, so both must have
// the same length.
bool anchorSeriesUsable(const std::vector<double> &series, const std::vector<double> &times)
{
    return !series.empty() && series.size() == times.size();
}

} // namespace

QString formatAnchorDateTime(const QTimeZone &zone, double timeMs)
{
    // Must come before llround, whose result for NaN or infinity is unspecified.
    if (!std::isfinite(timeMs))
        return QString();
    try {
        const QDateTime local = zoned::zonedDateTimeFromMs(zone, qint64(std::llround(timeMs)));
        const QDate d = local.date();
        const QTime t = local.time();
        // Put together from plain numbers, so the user's locale cannot change the shape that
        // parseAnchorDateTime has to read back.
        return QString::number(d.year()) + QLatin1Char('-') + anchorTwoDigits(d.month()) + QLatin1Char('-')
            + anchorTwoDigits(d.day()) + QLatin1Char(' ') + anchorTwoDigits(t.hour()) + QLatin1Char(':')
            + anchorTwoDigits(t.minute()) + QLatin1Char(':') + anchorTwoDigits(t.second());
    } catch (const std::invalid_argument &) {
        // A time the conversion rejects ends as an empty text, just like one that is not finite.
        return QString();
    }
}

std::optional<double> parseAnchorDateTime(const QTimeZone &zone, const QString &text)
{
    // The digit counts are fixed, so "2024-3-5 9:07" is refused. Group 6 is optional and captured
    // as empty when the seconds are left out.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    if (year <= 1970 || year >= 2201)
        return std::nullopt;
    // Qt refuses impossible fields itself; the round trip refuses local times a clock change
    // skips (Qt moves them past the gap).
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime typed(date, time, zone.isValid() ? zone : QTimeZone::utc());
    if (!typed.isValid())
        return std::nullopt;
    const qint64 ms = typed.toMSecsSinceEpoch();
    // Where clocks jump from 02:00 to 03:00, a typed 02:30 does not exist, comes back with another
    // hour and is refused. A local time that occurs twice passes, since either instant reads back
    // the same.
    const QDateTime back = zoned::zonedDateTimeFromMs(zone, ms);
    if (back.date() != date || back.time().hour() != hour || back.time().minute() != minute
        || back.time().second() != second)
        return std::nullopt;
    // Years up to 2200 keep ms below 7.3e12, far under 2^53, so the double holds it exactly.
    return double(ms);
}

std::optional<double> parseDecimalText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (!pattern.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // An overflowing exponent reads as infinity; the callers refuse it as not finite.
    if (!ok && !std::isinf(v))
        return std::nullopt;
    return v;
}

QString anchorPriceText(double price) { return numtext::shortest(price); }

std::optional<std::size_t> nearestCandleIndex(const std::vector<double> &openTimes, double reference)
{
    // Checked first because the search starts from element 0.
    if (openTimes.empty())
        return std::nullopt;
    std::size_t best = 0;
    double bestDistance = std::fabs(openTimes[0] - reference);
    for (std::size_t i = 1; i < openTimes.size(); ++i) {
        const double distance = std::fabs(openTimes[i] - reference);
        // The strict comparison keeps the first of two equal distances: open times 100 and 200
        // with reference 150 give index 0. Each element is visited, so the times need not be
        // sorted.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QTimeZone anchorTimeZone(const QString &timeZoneName)
{
    const QString name = platform::normalizeTimeZoneName(timeZoneName);
    if (name == QLatin1String("UTC"))
        return QTimeZone::utc();
    const QTimeZone zone(name.toUtf8());
    // An unknown name gives an invalid QTimeZone instead of an error, so it is replaced here,
    // before the tab converts with it.
    return zone.isValid() ? zone : QTimeZone::utc();
}

// ---- The tab ------------------------------------------------------------------------------------

FibAnchorsTab::FibAnchorsTab(QString timeZoneName, QTimeZone location, FibAnchorCandles candles, EditedFn edited,
                             SetEditedFn setEdited, QWidget *parent)
    : QWidget(parent),
      m_timeZoneName(std::move(timeZoneName)),
      m_location(std::move(location)),
      m_candles(std::move(candles)),
      m_edited(std::move(edited)),
      m_setEdited(std::move(setEdited))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, ui::kSpacingS, 0, ui::kSpacingS);
    column->setSpacing(ui::kSpacingS);
    m_timezone = ui::keyed(ui::label(ui::TextRole::BodyStrong), QString::fromLatin1(kTimezone));
    m_note = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_note->setWordWrap(true);
    column->addWidget(m_timezone);
    column->addWidget(m_note);
    // j is the anchor's index in the drawing's points. The keys carry it as 0 or 1, while the
    // headings show j + 1.
    for (int j = 0; j < 2; ++j) {
        m_headings[j] = ui::label(ui::TextRole::SectionTitle);
        column->addSpacing(ui::kSpacingXs);
        column->addWidget(m_headings[j]);
        m_price[j] = new ui::FormField;
        ui::keyed(m_price[j]->input(), QString::fromLatin1(kPricePrefix) + QString::number(j));
        m_price[j]->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        column->addWidget(m_price[j]);
        m_date[j] = new ui::FormField;
        ui::keyed(m_date[j]->input(), QString::fromLatin1(kDatePrefix) + QString::number(j));
        column->addWidget(m_date[j]);
        for (QLineEdit *input : {m_price[j]->input(), m_date[j]->input()})
            connect(input, &QLineEdit::textEdited, this, [this] {
                // textEdited comes from the user's typing and not from setText; the flag
                // additionally keeps a half-finished refresh from being read back. The result is
                // ignored, because an unfinished text simply changes nothing yet.
                if (!m_refreshing)
                    applyAnchorTexts();
            });
        auto *snaps = new ui::FlowLayout(nullptr, ui::kSpacingS, ui::kSpacingXs);
        m_snapHigh[j] = ui::keyed(ui::textButton(), QString::fromLatin1(kSnapHighPrefix) + QString::number(j));
        m_snapLow[j] = ui::keyed(ui::textButton(), QString::fromLatin1(kSnapLowPrefix) + QString::number(j));
        // Set once: the tab keeps its own copy of the candles, which does not change afterwards.
        m_snapHigh[j]->setEnabled(anchorSeriesUsable(m_candles.highs, m_candles.times));
        m_snapLow[j]->setEnabled(anchorSeriesUsable(m_candles.lows, m_candles.times));
        connect(m_snapHigh[j], &QPushButton::clicked, this, [this, j] { snapAnchor(j, m_candles.highs); });
        connect(m_snapLow[j], &QPushButton::clicked, this, [this, j] { snapAnchor(j, m_candles.lows); });
        snaps->addWidget(m_snapHigh[j]);
        snaps->addWidget(m_snapLow[j]);
        column->addLayout(snaps);
    }
    m_swap = ui::keyed(ui::textButton(), QString::fromLatin1(kSwap));
    connect(m_swap, &QPushButton::clicked, this, [this] { swapAnchors(); });
    column->addWidget(m_swap, 0, Qt::AlignLeft);
    column->addStretch(1);
    // Comes last because both functions use widgets made above, which have no texts or icon of
    // their own yet.
    ui::followLanguageAndTheme(this, [this] { retranslate(); },
                               [this] { m_swap->setIcon(ui::materialIcon(QStringLiteral("swap_vert"), ui::theme().colors().primary, ui::kSmallIconSize)); });
}

// Writes captions and hints only. The texts in the price and date fields stay as they are, so a
// change of language loses no typing.
void FibAnchorsTab::retranslate()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    m_timezone->setText(t.fibTimezone() + QStringLiteral(": ") + m_timeZoneName);
    m_note->setText(t.fibAnchorsNote());
    for (int j = 0; j < 2; ++j) {
        m_headings[j]->setText(t.fibPoint() + QLatin1Char(' ') + QString::number(j + 1) + QStringLiteral(" · ")
                               + (j == 0 ? QStringLiteral("100%") : QStringLiteral("0%")));
        m_price[j]->setLabel(t.fibPrice());
        m_date[j]->setLabel(t.fibDateTime());
        m_date[j]->input()->setPlaceholderText(t.fibDateHint());
        m_snapHigh[j]->setText(t.fibSnapHigh());
        m_snapLow[j]->setText(t.fibSnapLow());
    }
    m_swap->setText(t.fibSwapAnchors());
}

void FibAnchorsTab::refreshFibLevelTexts()
{
    const ChartDrawing &d = m_edited();
    // Raised while the fields are filled one after another, when they hold a mix of old and new
    // texts that must not be applied.
    m_refreshing = true;
    // Stops at the number of points, so a drawing with fewer than two leaves the remaining fields
    // untouched.
    for (int j = 0; j < 2 && j < int(d.points.size()); ++j) {
        m_price[j]->input()->setText(anchorPriceText(d.points[std::size_t(j)].price));
        m_date[j]->input()->setText(formatAnchorDateTime(m_location, d.points[std::size_t(j)].time));
        for (QLineEdit *input : {m_price[j]->input(), m_date[j]->input()}) {
            input->deselect();
            input->setCursorPosition(input->text().size());
        }
    }
    m_refreshing = false;
}

// The text shows whole seconds, so parsing it would drop the rest: an anchor at 09:07:00.400 shows
// "09:07:00" and would move to 09:07:00.000. Comparing with the formatted text first avoids that
// when only a price is edited.
std::optional<double> FibAnchorsTab::readTime(int index, const QString &text) const
{
    const ChartDrawing &d = m_edited();
    if (index < int(d.points.size())) {
        const double current = d.points[std::size_t(index)].time;
        // An untouched text keeps the anchor's time to the millisecond.
        if (text == formatAnchorDateTime(m_location, current))
            return current;
    }
    return parseAnchorDateTime(m_location, text);
}

bool FibAnchorsTab::applyAnchorTexts()
{
    const ChartDrawing &d = m_edited();
    if (d.points.size() < 2)
        return false;
    // Starts from a copy of the drawing's points: a failure at the second anchor leaves the first
    // unchanged too, and points after the first two are carried over.
    std::vector<DrawingPoint> points = d.points;
    for (int j = 0; j < 2; ++j) {
        const std::optional<double> price = parseDecimalText(m_price[j]->input()->text());
        // The finite check is needed here because parseDecimalText lets an overflowing text such
        // as "1e999" through as infinity.
        if (!price || !std::isfinite(*price) || *price <= 0)
            return false;
        const std::optional<double> time = readTime(j, m_date[j]->input()->text());
        if (!time)
            return false;
        points[std::size_t(j)] = DrawingPoint{*time, *price};
    }
    if (!isValidDrawing(DrawingTool::Fibonacci, points))
        return false;
    DrawingChanges changes;
    changes.points = std::move(points);
    // d refers to the working copy that this call replaces, so it must not be used afterwards. The
    // fields are not refreshed here, as that would rewrite the text under the user's cursor.
    m_setEdited(copyChartDrawing(d, changes));
    return true;
}

void FibAnchorsTab::snapAnchor(int index, const std::vector<double> &series)
{
    if (!anchorSeriesUsable(series, m_candles.times) || index < 0 || index > 1)
        return;
    const ChartDrawing &d = m_edited();
    if (d.points.size() < 2)
        return;
    const std::optional<double> typed = parseAnchorDateTime(m_location, m_date[index]->input()->text());
    // The date in the field wins, so the user can type a rough time and snap to it; a text that
    // does not read falls back to the stored time. With hourly candles, 09:40 picks the 10:00
    // candle, 20 minutes away against 40.
    const double reference = typed.value_or(d.points[std::size_t(index)].time);
    const std::optional<std::size_t> candle = nearestCandleIndex(m_candles.times, reference);
    if (!candle)
        return;
    const double value = series[*candle];
    // A candle value that is not a positive number would make an unusable price, so the anchor
    // stays where it is.
    if (!std::isfinite(value) || value <= 0)
        return;
    std::vector<DrawingPoint> points = d.points;
    points[std::size_t(index)] = DrawingPoint{m_candles.times[*candle], value};
    DrawingChanges changes;
    changes.points = std::move(points);
    m_setEdited(copyChartDrawing(d, changes));
    // Rewrites the fields of both anchors, so an invalid text at the other one gives way to its
    // stored value.
    refreshFibLevelTexts();
}

void FibAnchorsTab::swapAnchors()
{
    const ChartDrawing &d = m_edited();
    if (d.points.size() < 2)
        return;
    std::vector<DrawingPoint> points = d.points;
    // Exchanges price and time together, which turns the 100 % end into the 0 % end. It works on
    // the stored points, not on texts that have not been accepted.
    std::swap(points[0], points[1]);
    DrawingChanges changes;
    changes.points = std::move(points);
    m_setEdited(copyChartDrawing(d, changes));
    refreshFibLevelTexts();
}

// Only marks the fields and leaves the drawing alone; the dialog's save calls applyAnchorTexts
// after it.
bool FibAnchorsTab::validate(const QString &errorText)
{
    bool ok = true;
    for (int j = 0; j < 2; ++j) {
        const std::optional<double> price = parseDecimalText(m_price[j]->input()->text());
        const bool priceOk = price && std::isfinite(*price) && *price > 0;
        const bool dateOk = parseAnchorDateTime(m_location, m_date[j]->input()->text()).has_value();
        // An empty text clears an earlier error. Both fields are set before ok is combined, so one
        // pass marks each wrong field.
        m_price[j]->setError(priceOk ? QString() : errorText);
        m_date[j]->setError(dateOk ? QString() : errorText);
        ok = ok && priceOk && dateOk;
    }
    return ok;
}

} // namespace drawings
