#pragma once
// The two chip rows of Trend Tracker's coins view: one lifecycle stage (with an All chip) and one
// status. Each chip counts the rows it would leave under every other filter: the status counts
// follow the lifecycle filter but not the status filter, the lifecycle counts the reverse. A
// choice without rows has no chip unless it is the selected one. The chips act on the device
// only: a tap stores the filter (the selected chip's tap clears it) and saves.
#include "analytics/trends/trend_tracker_types.h"

#include <QAbstractButton>
#include <QColor>
#include <QHash>

namespace l10n { class AppLocalizations; }

namespace analytics {

class TrendTrackerState;

inline constexpr char kTrendStatusChipKey[] = "trend-tracker-status:";
inline constexpr char kTrendLifecycleChipKey[] = "trend-tracker-lifecycle:";

// Per distinct non-empty text of `field`, the rows of `reply` that pass the filters; the status
// and lifecycle filters take part only when asked, the others always.
QHash<QString, int> countRowsByField(const TrendTrackerReply *reply, const TrendFilters &filters, QString TrendCoin::*field,
                                     bool applyStatus, bool applyLifecycle);
// The rows that pass the filters with the lifecycle filter left out (the All chip's count).
int countRowsWithoutLifecycle(const TrendTrackerReply *reply, const TrendFilters &filters);

struct TrendChipChoice {
    QString value;
    int count = 0;
};
// The status or lifecycle choices of the reply (or the defaults) that keep a chip, in list order.
QList<TrendChipChoice> trendStatusChipChoices(const TrendTrackerReply *reply, const TrendFilters &filters);
QList<TrendChipChoice> trendLifecycleChipChoices(const TrendTrackerReply *reply, const TrendFilters &filters);

// A compact filter chip without border: an optional 14 px icon in its colour, the label and the
// count; its colour tints the fill while selected.
class TrendFilterChip : public QAbstractButton {
    Q_OBJECT
public:
    TrendFilterChip(const QString &label, int count, const QString &icon, const QColor &color, bool selected,
                    QWidget *parent = nullptr);
    // A chip of the whole text, without a count.
    TrendFilterChip(const QString &text, const QString &icon, const QColor &color, bool selected, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QString labelText() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont chipFont() const;

    QString m_label;
    QString m_icon;
    QColor m_color;
    bool m_selected;
};

// The rows; an empty widget of no size without a reply.
QWidget *buildStatusChipRow(const l10n::AppLocalizations &l, TrendTrackerState &state, bool compact);
QWidget *buildLifecycleChipRow(const l10n::AppLocalizations &l, TrendTrackerState &state, bool compact);

} // namespace analytics
