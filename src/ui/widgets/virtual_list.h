#pragma once
// A column of rows of which only those in view exist as widgets: the list is as tall as all its
// rows, placed in any scroll area (its own, or the scroll body of a page with more above and
// below it), and builds a row's widget when the row comes into view (one row beyond each edge
// besides), deleting the widgets of the rows that left it. So a reply of 20,000 rows costs a
// screenful of widgets, whatever is scrolled.
//
// Heights: a built row has the height its layout gives it at the list's width (measured again
// when the width changes or the row asks for another size); a row not built yet counts the
// average of the first rows measured. When rows above the view change height, the view keeps
// showing what it showed (the scroll area moves by the difference); at the end of the scroll
// area it stays at the end.
//
// Keyboard: the built rows' tab stops follow each other in row order at the list's place in the
// window's chain, so Tab walks the rows (a focused control comes into view, and the row after it
// is built); Up and Down move to the control at the same place in the row above or below; Enter
// on a button clicks it (Space as usual). The row holding the keyboard focus stays built while it
// is scrolled away. `setRows` again (new data): the rows in view are built again and the focus
// goes back to the control of the same key.
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QAbstractScrollArea;

namespace ui {

// A widget shown just now (or inside a box shown just now) is placed by the layouts above it a
// turn later; this lets them place it at once, from the nearest widget that has a width.
void placeNow(QWidget *widget);

class VirtualList : public QWidget {
    Q_OBJECT
public:
    // The widget of one row, made when the row comes into view, best with `parent` (the list) as
    // its parent: a widget that changes parent takes the style again with all its children, which
    // costs about as much as making it. Null: the row takes no place.
    using RowBuilder = std::function<QWidget *(int row, QWidget *parent)>;

    explicit VirtualList(QWidget *parent = nullptr);
    ~VirtualList() override;

    // New rows: every built row is dropped and the rows in view are built from `builder`.
    void setRows(int count, RowBuilder builder);
    // The same rows made again (their data changed); the heights measured so far stand until the
    // rows are measured again.
    void rebuild();
    // The gap between two rows; with dividers, a line of the border width in the divider colour
    // between two rows (after the gap).
    void setSpacing(int spacing);
    void setDividers(bool dividers);
    // The height a row counts before any row was measured (rows of one height: theirs).
    void setEstimatedRowHeight(int height);

    int count() const { return int(m_heights.size()); }
    // The widget of a built row, else null.
    QWidget *rowWidget(int row) const;
    // The rows built as widgets in order, and how many there are.
    QList<int> builtRows() const;
    int builtCount() const;
    // The row whose widget is or holds `widget`; -1 for none.
    int rowOf(const QWidget *widget) const;
    // The row at `y` (list coordinates; the nearest row above or below the list's ends).
    int rowAt(int y) const;
    // Where a row is in the list (estimated until it is built).
    QRect rowRect(int row) const;
    // The part of the list in view of its scroll area (list coordinates), empty when none.
    QRect visibleBand() const;
    // Brings a row into view (its top, when it is taller than the view) and builds it.
    void scrollToRow(int row);
    // Gives the focus to the tab stop `stop` of the row (the last one when it has fewer); false
    // when the row has none.
    bool focusRow(int row, int stop = 0);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Built {
        QPointer<QWidget> widget;
        QList<QPointer<QWidget>> stops;  // the row's tab stops in their chain order
    };

    int heightOf(int row) const;
    int gapAfter(int row) const;
    int total() const { return m_tops.empty() ? 0 : m_tops.back(); }
    void recomputeTops();
    void attachToScrollArea();
    void queueFill();
    void settleScrollArea();
    void fill();
    // The view in list coordinates (beyond the list's ends too).
    QRect viewRect() const;
    // Builds the rows the view needs and gives them: from first to last, or none (first > last).
    std::pair<int, int> buildInView(bool *changed);
    bool buildRow(int row);
    int measure(QWidget *widget) const;
    enum class Drop { Detach, OutOfView };
    void dropRow(std::map<int, Built>::iterator at, Drop drop);
    void dropAll();
    void placeRows();
    bool remeasureBuilt();
    void threadTabOrder();
    void shiftView(int dy);
    void applyPendingScroll();
    void onFocusChanged(QWidget *now);
    bool moveFocusByRow(QWidget *from, int step);
    void takeFocusForRebuild();
    void restoreFocus();
    int focusRowIndex() const;

    RowBuilder m_builder;
    std::vector<int> m_heights;  // measured heights; -1 until the row was built
    std::vector<int> m_tops;     // the top of each row, then the total height
    std::map<int, Built> m_built;
    int m_spacing = 0;
    bool m_dividers = false;
    int m_overscan = 1;
    int m_estimate = 0;          // the average of the first rows measured
    int m_estimateSum = 0;
    int m_estimateCount = 0;
    int m_measuredWidth = -1;
    QWidget *m_sentinel;         // the list's place in the window's tab chain
    QPointer<QAbstractScrollArea> m_area;
    std::optional<int> m_pendingValue;
    bool m_keepAtEnd = false;
    bool m_settingValue = false;
    bool m_filling = false;
    bool m_fillQueued = false;
    bool m_tabOrderStale = false;
    QString m_restoreKey;
    int m_restoreRow = -1;
};

} // namespace ui
