#pragma once
// The "Anchors" tab of the Fibonacci settings: both anchors typed exactly by price and by date and
// time in the user's zone, snapped to a loaded candle's high or low, or swapped. Anchor 1 is the
// 100 % end, anchor 2 the 0 % end. The tab works on the dialog's working copy through the two
// functions it is given, so every accepted change is previewed at once; texts the user is typing
// are never rewritten, and an invalid text changes nothing until Save shows the field errors.
#include "chart/drawings/chart_drawing.h"

#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace ui {
class FormField;
}

namespace drawings {

// "2024-03-05 09:07:00": the instant (to the nearest millisecond) as wall-clock time in `zone`;
// empty for a time that is not finite or out of range.
QString formatAnchorDateTime(const QTimeZone &zone, double timeMs);
// "YYYY-MM-DD HH:mm[:ss]" (a blank or "T" between) read as wall-clock time in `zone`, years 1971
// to 2200; none for impossible dates and times and for local times a clock change skips.
std::optional<double> parseAnchorDateTime(const QTimeZone &zone, const QString &text);
// A trimmed decimal number, an exponent allowed ("1e-7"); none for anything else.
std::optional<double> parseDecimalText(const QString &text);
// The anchors' price texts: the shortest form that reads back, at least one decimal.
QString anchorPriceText(double price);
// The candle whose open time is nearest to `reference`; the earlier one on a tie.
std::optional<std::size_t> nearestCandleIndex(const std::vector<double> &openTimes, double reference);
// The zone of a user's time-zone name (normalised; UTC for an unknown one).
QTimeZone anchorTimeZone(const QString &timeZoneName);

struct FibAnchorCandles {
    std::vector<double> times, highs, lows;
};

class FibAnchorsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTimezone[] = "fib-timezone";
    static constexpr char kPricePrefix[] = "fib-price-";
    static constexpr char kDatePrefix[] = "fib-date-";
    static constexpr char kSnapHighPrefix[] = "fib-snap-high-";
    static constexpr char kSnapLowPrefix[] = "fib-snap-low-";
    static constexpr char kSwap[] = "fib-swap";

    using EditedFn = std::function<const ChartDrawing &()>;
    using SetEditedFn = std::function<void(ChartDrawing)>;

    FibAnchorsTab(QString timeZoneName, QTimeZone location, FibAnchorCandles candles, EditedFn edited,
                  SetEditedFn setEdited, QWidget *parent = nullptr);

    // Both anchors' texts from the working copy (never while the user types).
    void refreshFibLevelTexts();
    // Both anchors read from their texts into the working copy; false (and nothing changed) when
    // a text does not read or the two points do not make a drawing.
    bool applyAnchorTexts();
    // Anchor `index` to the open time and value of the nearest candle of `series`.
    void snapAnchor(int index, const std::vector<double> &series);
    void swapAnchors();
    // Shows or clears each field's error (Save); true when all four read.
    bool validate(const QString &errorText);

private:
    void retranslate();
    std::optional<double> readTime(int index, const QString &text) const;

    QString m_timeZoneName;
    QTimeZone m_location;
    FibAnchorCandles m_candles;
    EditedFn m_edited;
    SetEditedFn m_setEdited;
    bool m_refreshing = false;

    QLabel *m_timezone = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_headings[2] = {};
    ui::FormField *m_price[2] = {};
    ui::FormField *m_date[2] = {};
    QPushButton *m_snapHigh[2] = {};
    QPushButton *m_snapLow[2] = {};
    QPushButton *m_swap = nullptr;
};

} // namespace drawings
