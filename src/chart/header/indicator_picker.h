#pragma once
// The "Indicators" dialog: the chart style (Simple, Trader, Pro) with its hint, and one row per
// offered indicator in the four groups, each with its switch, its names (the description as the
// tooltip) and a pin that shows it as a shortcut (at most 20). Every change goes to the chart at
// once; the dialog keeps nothing and follows the chart until "Done" closes it.
#include "ui/future.h"
#include "ui/navigator.h"

#include <QString>
#include <QWidget>

#include <map>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace ui {
class SegmentedChoice;
}

namespace chart {

class PriceChartState;

class IndicatorPickerDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "price-indicator-picker";
    static constexpr char kPreset[] = "price-chart-preset";
    static constexpr char kPresetHint[] = "price-chart-preset-hint";
    static constexpr char kDone[] = "price-indicator-picker-done";
    static constexpr int kWidth = 420;
    static QString rowKey(const QString &id);  // "price-indicator-setting:" + id
    static QString pinKey(const QString &id);  // "price-indicator-pin:" + id
    static QString checkKey(const QString &id);

    explicit IndicatorPickerDialog(PriceChartState &state, QWidget *parent = nullptr);
    // Reads the chart again (also after every change of it).
    void refresh();

Q_SIGNALS:
    void doneRequested();

private:
    struct Row {
        QCheckBox *check = nullptr;
        QLabel *name = nullptr;
        QToolButton *pin = nullptr;
    };
    void retranslate();

    PriceChartState &m_state;
    QLabel *m_title;
    QLabel *m_styleTitle;
    ui::SegmentedChoice *m_presets;
    QLabel *m_hint;
    QLabel *m_intro;
    std::map<QString, QLabel *> m_groupTitles;
    std::map<QString, Row> m_rows;
    QPushButton *m_done;
};

// Shows the dialog over the window of `context`; completes when it closes.
ui::Future<ui::RouteResult> openIndicatorPicker(QWidget *context, PriceChartState &state);

} // namespace chart
