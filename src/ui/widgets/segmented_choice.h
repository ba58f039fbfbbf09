#pragma once
// A left-aligned row of icon segments, one selected: each shows its icon with its label as a
// tooltip, and the label as well once the available width reaches the choice's label width (360 px
// unless the instance sets its own, for rows of longer or shorter labels); a segment without
// an icon always shows its label alone (smaller, on two lines, when squeezed). Choosing a segment
// reports its value. The row sits in the full-screen header inset. In the fitting mode every
// segment shows its icon and label at any width, scaled down as a whole when the row is wider than
// the room it is given.
#include <QAbstractButton>
#include <QVariant>

class QButtonGroup;
class QHBoxLayout;

namespace ui {

class FullScreenHeaderInset;

inline constexpr int kSegmentLabelsFromWidth = 360;  // the default label width
inline constexpr int kSegmentHeight = 32;  // the compact density of a 40 px control

struct SegmentOption {
    QVariant value;
    QString iconName;
    QString label;
};

class SegmentButton : public QAbstractButton {
    Q_OBJECT
public:
    SegmentButton(const SegmentOption &option, QWidget *parent = nullptr);
    void setShowsLabel(bool shows);
    bool showsLabel() const { return m_showsLabel; }
    void setEdges(bool first, bool last);
    // Lengths and text drawn at this fraction of their size (1: as designed).
    void setScale(qreal scale);
    qreal scale() const { return m_scale; }
    QVariant value() const { return m_option.value; }
    const SegmentOption &option() const { return m_option; }
    QString label() const { return m_option.label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SegmentOption m_option;
    bool m_showsLabel = false;
    bool m_first = false, m_last = false;
    qreal m_scale = 1;
};

class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedChoice(QWidget *parent = nullptr);

    void setOptions(const QList<SegmentOption> &options);
    void setSelected(const QVariant &value);
    QVariant selected() const { return m_selected; }
    QList<SegmentButton *> segments() const { return m_segments; }
    bool showsLabels() const;
    // Labels at every width, the row scaled down to fit (off by default).
    void setFitsLabels(bool fits);
    // The width of the row from which the segments show their labels.
    void setLabelsFromWidth(int px);
    int labelsFromWidth() const { return m_labelsFromWidth; }

Q_SIGNALS:
    void changed(const QVariant &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateLabels();

    FullScreenHeaderInset *m_inset;
    QWidget *m_strip;
    QHBoxLayout *m_row;
    QButtonGroup *m_group;
    QList<SegmentButton *> m_segments;
    QVariant m_selected;
    bool m_fitsLabels = false;
    int m_labelsFromWidth = kSegmentLabelsFromWidth;
};

} // namespace ui
