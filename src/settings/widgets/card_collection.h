#pragma once
// A dashboard widget's cards as a list or as a grid of up to four columns. In grid layout the
// columns are clamp(floor((width - left - right padding + 8) / 428), 1, 4); one column falls back
// to the list with the caller's separators. Grid rows hold equal cells 8 px apart (empty after
// the last card), optionally framed. The layout follows the collection's remembered value.
#include "settings/widgets/card_layout_store.h"

#include <QMargins>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace ui { class WindowSizeWatch; }

namespace settings {

inline constexpr int kCardSpacing = 8;
inline constexpr int kCardColumnWidth = 428;
inline constexpr int kCardMaxColumns = 4;
inline constexpr int kCardCellPadding = 8;
inline constexpr int kCardCellRadius = 10;
inline constexpr double kCardCellBorderOpacity = 0.6;
inline constexpr int kCardLayoutToggleWidth = 880;
inline constexpr int kCardLayoutToggleSize = 32;
inline constexpr int kCardLayoutToggleIcon = 18;

// "card_grid_" + layoutId: the scrolling grid.
QString cardGridKey(const QString &layoutId);
// "card_layout_" + layoutId: the list-or-grid toggle.
QString cardLayoutToggleKey(const QString &layoutId);

// A card inside a grid cell: 8 px in, a 1 px rounded border in outline-variant at 60 %.
class FramedCardCell : public QWidget {
    Q_OBJECT
public:
    explicit FramedCardCell(QWidget *card, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class CardCollection : public QWidget {
    Q_OBJECT
public:
    CardCollection(CardLayoutStore &store, const QString &layoutId, QWidget *parent = nullptr);

    static int columnsFor(CardLayout layout, int width, const QMargins &padding);

    void setItemCount(int count);
    void setItemBuilder(std::function<QWidget *(int index)> builder);
    void setSeparatorBuilder(std::function<QWidget *()> builder);
    void setPadding(const QMargins &padding);
    void setFramed(bool framed);
    // Builds the cards again (after the caller's data changed).
    void rebuild();

    QString layoutId() const { return m_layoutId; }
    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The cell widgets in index order (grid), or the cards (list).
    QList<QWidget *> cells() const { return m_cells; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildIfColumnsChanged();

    CardLayoutStore &m_store;
    QString m_layoutId;
    CardLayoutValue *m_value;
    int m_count = 0;
    std::function<QWidget *(int)> m_builder;
    std::function<QWidget *()> m_separator;
    QMargins m_padding;
    bool m_framed = false;
    QScrollArea *m_scroll;
    int m_columns = 0;
    int m_rows = 0;
    QList<QWidget *> m_cells;
};

// The icon button that switches a collection between list and grid; hidden below 880 px of
// window width.
class CardLayoutToggle : public QToolButton {
    Q_OBJECT
public:
    CardLayoutToggle(CardLayoutStore &store, const QString &layoutId, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    void refresh();

    CardLayoutStore &m_store;
    QString m_layoutId;
    CardLayoutValue *m_value;
    ui::WindowSizeWatch *m_watch;
};

} // namespace settings
