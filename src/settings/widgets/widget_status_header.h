#pragma once
// The header row of a dashboard widget: the widget's own controls, a busy ring while it loads and
// the time of the last refresh ("Last refreshed: ..."), limited to 45 % of the row. Compact means
// a window narrower than 600 px: there the header of a widget without leading controls takes no
// space. A header with nothing to show takes no space either.
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace ui {
class BusyRing;
class LastRefreshedLabel;
class WindowSizeWatch;
}

namespace settings {

inline constexpr int kHeaderBusyRingSize = 13;
inline constexpr int kHeaderBusyRingGap = 6;
inline constexpr double kHeaderTimeShare = 0.45;
inline constexpr int kHeaderCompactWidth = 600;
inline constexpr char kLastRefreshedKey[] = "widget-last-refreshed";

class WidgetStatusHeader : public QWidget {
    Q_OBJECT
public:
    explicit WidgetStatusHeader(QWidget *parent = nullptr);

    void setShowLeading(bool show);
    void setLastUpdatedText(const std::optional<QString> &text);
    // Takes ownership; replaces (and deletes) the previous leading part.
    void setLeading(QWidget *leading);
    void setBusy(bool busy);
    void setScrollLeading(bool scroll);
    void setPadding(const QMargins &padding);

    // False while the header takes no space.
    bool isShown() const { return m_shown; }
    ui::LastRefreshedLabel *timeLabel() const { return m_time; }
    ui::BusyRing *busyRing() const { return m_ring; }
    QWidget *leading() const { return m_leading; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void retranslate();

    bool m_showLeading = true;
    std::optional<QString> m_time_text;
    QPointer<QWidget> m_leading;
    bool m_busy = false;
    bool m_scrollLeading = false;
    bool m_shown = false;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QScrollArea *m_scroll;
    QWidget *m_spacer;
    ui::BusyRing *m_ring;
    ui::LastRefreshedLabel *m_time;
    ui::WindowSizeWatch *m_watch;
};

} // namespace settings
