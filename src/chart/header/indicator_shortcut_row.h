#pragma once
// The row of pinned indicator chips above the chart: the pinned overlays, a rule, the pinned
// panels, a rule, the "Indicators" button that opens the picker, and on wide screens with a
// panel enabled the wheel hint. A chip toggles its indicator; a chip that needs a sign-in shows a
// lock while nobody is signed in. The row keeps nothing of its own: refresh() reads the chart.
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;

namespace chart {

class HeaderChip;
class PriceChartState;

class IndicatorShortcutRow : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "price-indicator-shortcuts";
    static constexpr char kIndicatorsButton[] = "price-indicators-more";
    static constexpr char kWheelHint[] = "price-wheel-hint";
    static QString chipKey(const QString &id);  // "price-indicator:" + id
    static QString lockKey(const QString &id);  // "price-indicator-locked:" + id

    IndicatorShortcutRow(PriceChartState &state, bool oneRow, bool compact, std::function<void()> openPicker,
                         QWidget *parent = nullptr);
    void refresh();

    QList<HeaderChip *> chips() const { return m_chips; }
    int ruleCount() const;
    bool showsWheelHint() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void retranslate();
    void restyle();
    void updateChipStates();
    QWidget *makeRule();

    PriceChartState &m_state;
    bool m_oneRow;
    bool m_compact;
    std::function<void()> m_openPicker;
    QStringList m_shownIds;
    bool m_shownNarrow = false;
    QScrollArea *m_scroll;
    QWidget *m_strip;
    QHBoxLayout *m_row;
    QHBoxLayout *m_chipsRow;
    QList<HeaderChip *> m_chips;
    QList<QWidget *> m_rules;
    QToolButton *m_indicators;
    QWidget *m_hint;
    QLabel *m_hintIcon;
    QLabel *m_hintText = nullptr;
};

// Whether the wheel hint shows: not on a narrow screen, and only with a panel id enabled.
bool showsWheelHint(bool narrow, const QStringList &enabledIndicators);

} // namespace chart
