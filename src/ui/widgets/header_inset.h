#pragma once
// Header rows under the floating buttons of a full-screen widget view. The view marks its content
// area with a StickyHeaderScope that names the area; a FullScreenHeaderInset around a header row
// pads it sideways (80 px at the leading edge, 44 px at the trailing edge) while the row's top is
// less than 38 px below the area's top, so that the buttons do not cover it. Outside such a view,
// or below a scope without an area (the chart's mask), the inset does nothing.
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace ui {

class StickyHeaderScope : public QWidget {
    Q_OBJECT
public:
    // `area`: the content area of a full-screen view; null makes a masking scope.
    explicit StickyHeaderScope(QWidget *child = nullptr, QWidget *area = nullptr, QWidget *parent = nullptr);
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    void setArea(QWidget *area);
    QWidget *area() const { return m_area; }
    // A scope that passes through stands aside: the scopes above decide for what is inside it.
    void setPassThrough(bool passThrough);
    bool passesThrough() const { return m_passThrough; }

Q_SIGNALS:
    void areaChanged();

private:
    QVBoxLayout *m_column;
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_area;
    bool m_passThrough = false;
};

// The nearest scope above `w` that does not pass through, when it names an area; null when there
// is none or the nearest one masks (has no area).
StickyHeaderScope *chartHostScopeOf(const QWidget *w);
// The nearest scope above `w`, whatever it does (its areaChanged() tells of any change to the answer above).
StickyHeaderScope *nearestStickyHeaderScope(const QWidget *w);
// Wraps `content` in a scope without an area, so that no header inside it is inset.
StickyHeaderScope *maskStickyHeaderScope(QWidget *content);

inline constexpr int kHeaderInsetLeading = 80;
inline constexpr int kHeaderInsetTrailing = 44;
inline constexpr int kHeaderInsetTopLimit = 38;

class FullScreenHeaderInset : public QWidget {
    Q_OBJECT
public:
    explicit FullScreenHeaderInset(QWidget *child = nullptr, QWidget *parent = nullptr);
    void setChild(QWidget *child);
    QWidget *child() const;
    bool isInset() const { return m_inset; }

protected:
    bool event(QEvent *event) override;

private:
    void build();
    void scheduleMeasure();
    void measure();
    void applyPadding();

    QVBoxLayout *m_column;
    StickyHeaderScope *m_mask;
    QPointer<StickyHeaderScope> m_scope;
    QPointer<StickyHeaderScope> m_watched;  // the nearest scope, whose changes rebuild the inset
    QMetaObject::Connection m_scopeConnection;
    QMetaObject::Connection m_watchedConnection;
    bool m_inset = false;
    bool m_measureScheduled = false;
};

} // namespace ui
