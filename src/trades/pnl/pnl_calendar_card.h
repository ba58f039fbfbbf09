#pragma once
// The calendar card of the daily PnL report: one month of the report's range as a grid of days
// coloured by their PnL, with the month buttons, the locale's narrow weekday names and the day
// cells that open the closed trades of a day. It holds no state: the report screen hands it the
// report and the visible month and hears the month it moves to.
#include "trades/pnl/pnl_calendar.h"
#include "ui/screen.h"

#include <QAbstractButton>
#include <QList>

#include <functional>

class QLabel;
class QToolButton;
class QVariantAnimation;

namespace trades {

inline constexpr int kPnlCalendarMaxWidth = 560;
inline constexpr double kPnlDayAspect = 0.95;  // width to height
inline constexpr int kPnlDayGap = 4;
inline constexpr int kPnlDayRadius = 6;
inline constexpr int kPnlDayAnimationMs = 200;

class PnlDayCellButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PnlDayCellButton(QWidget *parent = nullptr);
    void setCell(const PnlDayCell &cell, const QString &todayWord);
    const PnlDayCell &cell() const { return m_cell; }
    QString firstLine() const;
    QString secondLine() const;
    QColor targetFill() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PnlDayCell m_cell;
    QString m_todayWord;
    QColor m_fill;
    QVariantAnimation *m_animation;
};

// The weekday row and the day grid, at most 560 px wide, cells 0.95 as wide as high.
class PnlMonthGrid : public QWidget {
    Q_OBJECT
public:
    explicit PnlMonthGrid(QWidget *parent = nullptr);
    void setMonth(const QList<PnlDayCell> &cells, int leadingBlanks, const QStringList &weekdayNames,
                  const QString &todayWord);
    const QList<PnlDayCellButton *> &dayCells() const { return m_cells; }
    int leadingBlanks() const { return m_blanks; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void dayChosen(const QString &dateKey);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QRect block() const;
    QList<QLabel *> m_weekdays;
    QList<PnlDayCellButton *> m_cells;
    int m_blanks = 0;
};

class PnlCalendarCard : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kCard[] = "pnl_calendar";
    static constexpr char kPrevious[] = "pnl_month_previous";
    static constexpr char kNext[] = "pnl_month_next";
    static constexpr char kMonthLabel[] = "pnl_month_label";
    static constexpr char kDayPrefix[] = "pnl_day_";

    // `monthChanged` gets the first day of the month to show; `openDay` a day's date key.
    PnlCalendarCard(std::function<void(const QDate &month)> monthChanged, std::function<void(const QString &dateKey)> openDay,
                    QWidget *parent = nullptr);

    // Shows `month` of the report (whose `start` and `end` must read as dates).
    void showMonth(const DailyPnlReport &report, const PnlCalendarBounds &bounds, const QDate &month);
    PnlMonthGrid *grid() const { return m_grid; }

    // The first day of the week of a catalogue's language.
    static Qt::DayOfWeek firstDayOfWeekFor(const QString &localeTag);

protected:
    void retranslate() override;
    void restyle() override;

private:
    std::function<void(const QDate &)> m_monthChanged;
    std::function<void(const QString &)> m_openDay;
    DailyPnlReport m_report;
    std::optional<PnlCalendarBounds> m_bounds;
    QDate m_month;
    QLabel *m_title = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_monthLabel = nullptr;
    PnlMonthGrid *m_grid = nullptr;
    QLabel *m_note = nullptr;
};

} // namespace trades
