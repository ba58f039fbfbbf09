#pragma once
// A dashboard widget's cards as a list or as a grid of up to four columns. In grid layout the
// columns are clamp(floor((width - left - right padding + 8) / 428), 1, 4); one column falls back
// to the list with the caller's separators. Grid rows hold equal cells 8 px apart (empty after
// the last card), optionally framed. The layout follows the collection's remembered value.
//
// Cards are built only as their rows come into view (nothing while the collection is not
// shown); once the view rests for a moment the rows up to a page beyond each edge follow, one row
// per turn. The rows not built yet are empty space of the average built row's height. Built cards
// stay while scrolling and across changes of width, columns and layout, the first card in view
// staying in view. The cards take part in the tab order in their index order; a card that takes
// the focus has the rows around it built, and comes into view when it was out of it. `rebuild()`
// keeps the built cards whose key (`setItemKey`) is unchanged, wherever they moved; a built card
// whose key leaves the list is set aside hidden (the most recent kCardsSetAside of them) and comes
// back when its key does, so that a filter switched off and on again builds nothing.
#include "settings/widgets/card_layout_store.h"

#include <QMargins>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QScrollArea;
class QTimer;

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
inline constexpr int kCardsSetAside = 64;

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
    ~CardCollection() override;

    static int columnsFor(CardLayout layout, int width, const QMargins &padding);

    // A new count keeps the built cards whose key is unchanged (see rebuild()).
    void setItemCount(int count);
    // A new builder drops every built card.
    void setItemBuilder(std::function<QWidget *(int index)> builder);
    // What a card shows, as a text: equal keys are the same card. Without keys every built card
    // is built again by rebuild().
    void setItemKey(std::function<QString(int index)> key);
    void setSeparatorBuilder(std::function<QWidget *()> builder);
    void setPadding(const QMargins &padding);
    void setFramed(bool framed);
    // After the caller's data changed: cards whose key is unchanged stay (moved to their new
    // index), the others are built again as they come into view.
    void rebuild();
    // The control that Tab reaches the first card from, for a list whose neighbours are built or
    // built again after it (their tab stops then stand after the cards in the window's chain).
    void setTabAnchor(QWidget *anchor);
    // Deletes the cards set aside, for when their keys cannot come back (new data).
    void dropSetAside();

    QString layoutId() const { return m_layoutId; }
    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The widget the cards are placed in. A builder that makes its card a child of it spares the
    // card (and each of its children) a second polish by the style sheet when the card is placed.
    QWidget *cardParent() const;
    // The cell widgets in index order (grid, with the empty cells after the last card), or the
    // cards (list); null where a card is not built yet.
    QList<QWidget *> cells() const;
    // The card of an index; null while it is not built.
    QWidget *card(int index) const;
    int builtCount() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Item {
        QPointer<QWidget> card;
        QPointer<QWidget> cell;       // the card, or the frame around it in a framed grid
        QPointer<QWidget> separator;  // list: the caller's line above the card
        QList<QPointer<QWidget>> focusables;  // the card's tab stops in its own order
        QString key;
        int cellHeight = 0;
        int separatorHeight = 0;
        bool hiddenByCaller = false;  // set aside: the card was hidden on purpose
    };
    // The first card in view when the rows are regrouped, and how far into its row the view
    // starts; the next fill keeps it there.
    struct Anchor {
        bool set = false;
        int index = 0;
        QPointer<QWidget> card;
        int offset = 0;
    };
    friend class CardCollectionContent;

    bool listMode() const { return m_columns <= 1; }
    bool wantsFrame() const { return !listMode() && m_framed; }
    bool rowBuilt(int row) const;
    int rowOfItem(int index) const { return m_columns > 0 ? index / m_columns : index; }
    int rowAt(int y) const;
    int estimatedRowHeight() const;
    int innerWidth() const;
    int cellWidth() const;

    void captureAnchor();
    void dropItem(Item &item);
    void dropAll();
    void setAside(Item &item);
    // Moves the card set aside under `key` into `item`, shown; false when there is none.
    bool takeAside(const QString &key, Item &item);
    void dropFillers();
    void regroup();
    void wrapCell(int index);
    void buildRow(int row);
    void threadTabOrder(int index);
    void threadAllTabOrder();
    QWidget *stopBeforeCards() const;
    void measureRow(int row);
    void measureAll();
    void placeRows();
    // Builds the rows in view (and one beyond each edge), then places every built row; keeps the
    // first row in view where it was.
    void fill();
    // The first and last rows that meet the band from `top` to `bottom`.
    std::pair<int, int> rowsBetween(int top, int bottom) const;
    int nextRowToPrebuild() const;
    void prebuildOne();
    void relayout();
    void onFocusChanged(QWidget *now);

    CardLayoutStore &m_store;
    QString m_layoutId;
    CardLayoutValue *m_value;
    int m_count = 0;
    std::function<QWidget *(int)> m_builder;
    std::function<QString(int)> m_key;
    std::function<QWidget *()> m_separator;
    QMargins m_padding;
    bool m_framed = false;
    QScrollArea *m_scroll;
    QWidget *m_content;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<Item> m_items;
    std::vector<Item> m_aside;  // cards whose key left the list, the most recent last
    QPointer<QWidget> m_tabAnchor;
    std::vector<QPointer<QWidget>> m_fillers;  // grid: the empty cells after the last card
    std::vector<int> m_rowHeight;              // -1: nothing of the row is built
    std::vector<int> m_rowTop;
    Anchor m_anchor;
    std::vector<int> m_wantedRows;  // rows the next fill builds besides those in view
    QTimer *m_prebuild;
    int m_placedWidth = -1;
    bool m_placeRows = true;
    bool m_filling = false;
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
