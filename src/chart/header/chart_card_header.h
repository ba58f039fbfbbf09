#pragma once
// The header row of the dashboard's "Va Zerud" card: the title, its "How to read" guide button,
// "Open full screen" and "Remove widget" when the host offers them, and "Refresh", which a small
// busy ring replaces while the chart loads (so a second load cannot start from here).
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace settings {
class WidgetGuideButton;
}
namespace ui {
class BusyRing;
}

namespace chart {

struct ChartCardActions {
    std::function<void()> openFullScreen;  // none: no button
    std::function<void()> refresh;
    std::function<void()> remove;  // none: no button and no gap
};

class ChartCardHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "price-card-title";
    static constexpr char kOpenFullScreen[] = "price-card-open-full-screen";
    static constexpr char kRefresh[] = "price-card-refresh";
    static constexpr char kBusy[] = "price-card-busy";
    static constexpr char kRemove[] = "price-card-remove";

    explicit ChartCardHeader(ChartCardActions actions, QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }

private:
    void retranslate();
    void restyle();

    ChartCardActions m_actions;
    bool m_loading = false;
    QLabel *m_title;
    settings::WidgetGuideButton *m_guide;
    QToolButton *m_openFullScreen = nullptr;
    QToolButton *m_refresh;
    ui::BusyRing *m_busy;
    QToolButton *m_remove = nullptr;
};

// The header row of the card (the chart header of the page is a different row).
ChartCardHeader *buildChartCardHeader(ChartCardActions actions);

} // namespace chart
