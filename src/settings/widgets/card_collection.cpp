#include "settings/widgets/card_collection.h"

#include "l10n/catalogue.h"
#include "ui/screen.h"
#include "ui/layout.h"
#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/window_watch.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidgetItem>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <utility>

namespace settings {

QString cardGridKey(const QString &layoutId) { return QStringLiteral("card_grid_") + layoutId; }

QString cardLayoutToggleKey(const QString &layoutId) { return QStringLiteral("card_layout_") + layoutId; }

FramedCardCell::FramedCardCell(QWidget *card, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kCardCellPadding, kCardCellPadding, kCardCellPadding, kCardCellPadding);
    column->addWidget(card);
    connect(&ui::theme(), &ui::Notifier::changed, this, qOverload<>(&QWidget::update));
}

namespace {

// The pieces of the cells' border, drawn once per colour and pixel ratio: the rounded corners
// (a small rounded square whose quarters go to the four corners) and a column of the edge colour.
// Drawn from these the border is a few image blits instead of a stroke over every row of the
// cell, which the raster engine hands to its thread pool.
struct FramePieces {
    QColor colour;
    qreal ratio = 0;
    QImage corners;
    QImage column;
};

const FramePieces &framePieces(const QColor &colour, qreal ratio)
{
    static FramePieces pieces;
    if (pieces.colour == colour && pieces.ratio == ratio && !pieces.corners.isNull())
        return pieces;
    pieces.colour = colour;
    pieces.ratio = ratio;
    const int side = 2 * (kCardCellRadius + 1);
    pieces.corners = QImage(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    pieces.corners.setDevicePixelRatio(ratio);
    pieces.corners.fill(Qt::transparent);
    {
        QPainter p(&pieces.corners);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5), kCardCellRadius, kCardCellRadius);
        p.strokePath(path, QPen(colour, ui::kBorderWidth));
    }
    pieces.column = QImage(QSize(ui::kBorderWidth, 256) * ratio, QImage::Format_ARGB32_Premultiplied);
    pieces.column.setDevicePixelRatio(ratio);
    pieces.column.fill(colour);
    return pieces;
}

} // namespace

void FramedCardCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor border = ui::theme().colors().outlineVariant;
    border.setAlphaF(float(kCardCellBorderOpacity));
    const FramePieces &pieces = framePieces(border, devicePixelRatioF());
    const int corner = kCardCellRadius + 1;
    const int w = width(), h = height();
    if (w < 2 * corner || h < 2 * corner) {
        // Too small for the pieces: the stroke itself.
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardCellRadius, kCardCellRadius);
        p.strokePath(path, QPen(border, ui::kBorderWidth));
        return;
    }
    const qreal r = pieces.ratio;
    const int side = 2 * corner;
    const auto source = [r](int x, int y, int size) { return QRectF(x * r, y * r, size * r, size * r); };
    p.drawImage(QRectF(0, 0, corner, corner), pieces.corners, source(0, 0, corner));
    p.drawImage(QRectF(w - corner, 0, corner, corner), pieces.corners, source(side - corner, 0, corner));
    p.drawImage(QRectF(0, h - corner, corner, corner), pieces.corners, source(0, side - corner, corner));
    p.drawImage(QRectF(w - corner, h - corner, corner, corner), pieces.corners, source(side - corner, side - corner, corner));
    const int edge = ui::kBorderWidth;
    p.fillRect(QRect(corner, 0, w - 2 * corner, edge), border);
    p.fillRect(QRect(corner, h - edge, w - 2 * corner, edge), border);
    const int step = int(pieces.column.height() / r);
    for (int y = corner; y < h - corner; y += step) {
        const int length = std::min(step, h - corner - y);
        const QRectF part(0, 0, edge * r, length * r);
        p.drawImage(QRectF(0, y, edge, length), pieces.column, part);
        p.drawImage(QRectF(w - edge, y, edge, length), pieces.column, part);
    }
}

namespace {

// The height a row takes before any row of the collection was measured.
constexpr int kFirstRowEstimate = 120;
// How long the view rests before the rows beyond it are built.
constexpr int kPrebuildRest = 50;

// The height a layout would give `w` at `width`: 0 when it is hidden.
int preferredHeight(QWidget *w, int width)
{
    if (!w)
        return 0;
    QWidgetItem item(w);
    if (item.isEmpty())
        return 0;
    return std::max(0, item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height());
}

// Moves `w` under `parent`, shown unless it was hidden on purpose.
void adopt(QWidget *w, QWidget *parent)
{
    const bool hiddenOnPurpose = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (w->parentWidget() != parent)
        w->setParent(parent);
    if (!hiddenOnPurpose)
        w->show();
}

// Takes a widget out of sight at once (it may be the sender of what made the caller rebuild) and
// deletes it on the next turn. It stays under its parent until then: a polished widget that
// changes parent is polished again with all its children by the style sheet, which cost more than
// building the card.
void dropWidget(QWidget *w)
{
    if (!w)
        return;
    w->hide();
    w->deleteLater();
}

bool isTabStop(const QWidget *w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; }

// A new cell gets the width of its column before it is first shown. Shown at no size of its own,
// a widget under a parent without a layout is first made its natural size and laid out there,
// every text of it measured and wrapped once more than the cell's own width needs.
void giveWidth(QWidget *cell, int width)
{
    if (cell->testAttribute(Qt::WA_Resized) || width <= 0)
        return;
    cell->resize(width, cell->hasHeightForWidth() ? cell->heightForWidth(width) : cell->sizeHint().height());
}

} // namespace

// The scrolled content: it places the built rows itself, and lays them out again when a card's
// size hint changes.
class CardCollectionContent : public QWidget {
public:
    explicit CardCollectionContent(CardCollection *owner) : m_owner(owner) {}

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            m_owner->relayout();
            return true;
        }
        return QWidget::event(event);
    }

private:
    CardCollection *m_owner;
};

CardCollection::CardCollection(CardLayoutStore &store, const QString &layoutId, QWidget *parent)
    : QWidget(parent), m_store(store), m_layoutId(layoutId), m_value(store.cardLayoutNotifier(layoutId)), m_scroll(new QScrollArea)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ui::setStyleProperty(m_scroll, "role", QStringLiteral("plain"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new CardCollectionContent(this);
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->installEventFilter(this);
    column->addWidget(m_scroll);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &CardCollection::fill);
    connect(m_value, &CardLayoutValue::changed, this, &CardCollection::relayout);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { onFocusChanged(now); });
    m_prebuild = new QTimer(this);
    m_prebuild->setSingleShot(true);
    connect(m_prebuild, &QTimer::timeout, this, &CardCollection::prebuildOne);
    regroup();
}

CardCollection::~CardCollection()
{
    // The children go after this body: nothing may lay them out on the way.
    m_filling = true;
    m_prebuild->stop();
    m_scroll->verticalScrollBar()->disconnect(this);
    m_scroll->viewport()->removeEventFilter(this);
}

int CardCollection::columnsFor(CardLayout layout, int width, const QMargins &padding)
{
    if (layout == CardLayout::List)
        return 1;
    const int columns = int(std::floor(double(width - padding.left() - padding.right() + kCardSpacing) / kCardColumnWidth));
    return std::clamp(columns, 1, kCardMaxColumns);
}

void CardCollection::setItemCount(int count)
{
    m_count = std::max(0, count);
    rebuild();
}

void CardCollection::setItemBuilder(std::function<QWidget *(int)> builder)
{
    m_builder = std::move(builder);
    dropAll();
    rebuild();
}

void CardCollection::setItemKey(std::function<QString(int)> key)
{
    m_key = std::move(key);
    dropSetAside();
    // The built cards show what their index holds now.
    for (int i = 0; i < int(m_items.size()); ++i)
        m_items[i].key = m_key && m_items[i].card ? m_key(i) : QString();
}

void CardCollection::setSeparatorBuilder(std::function<QWidget *()> builder)
{
    m_separator = std::move(builder);
    for (Item &item : m_items) {
        dropWidget(item.separator);
        item.separator = nullptr;
    }
    relayout();
}

void CardCollection::setPadding(const QMargins &padding)
{
    m_padding = padding;
    m_placedWidth = -1;
    relayout();
}

void CardCollection::setFramed(bool framed)
{
    if (framed == m_framed)
        return;
    m_framed = framed;
    for (int i = 0; i < int(m_items.size()); ++i)
        wrapCell(i);
    m_placedWidth = -1;
    relayout();
}

void CardCollection::rebuild()
{
    captureAnchor();
    std::vector<Item> old = std::move(m_items);
    m_items.clear();
    m_items.resize(size_t(m_count));
    if (m_key) {
        // A built card whose key comes back moves to its new index.
        QHash<QString, int> byKey;
        for (int j = 0; j < int(old.size()); ++j)
            if (old[j].card && !byKey.contains(old[j].key))
                byKey.insert(old[j].key, j);
        for (int i = 0; i < m_count; ++i) {
            const QString key = m_key(i);
            if (const auto it = byKey.constFind(key); it != byKey.constEnd()) {
                m_items[i] = std::move(old[*it]);
                old[*it] = Item();
                byKey.erase(it);
            } else {
                takeAside(key, m_items[i]);
            }
            m_items[i].key = key;
        }
    }
    for (Item &item : old) {
        if (m_key)
            setAside(item);
        else
            dropItem(item);
    }
    regroup();
    threadAllTabOrder();
    fill();
}

QList<QWidget *> CardCollection::cells() const
{
    QList<QWidget *> cells;
    for (const Item &item : m_items)
        cells << (listMode() ? item.card.data() : item.cell.data());
    if (!listMode())
        for (const QPointer<QWidget> &filler : m_fillers)
            cells << filler.data();
    if (!listMode())
        while (cells.size() < m_rows * m_columns)
            cells << nullptr;
    return cells;
}

QWidget *CardCollection::card(int index) const
{
    return index >= 0 && index < int(m_items.size()) ? m_items[size_t(index)].card.data() : nullptr;
}

QWidget *CardCollection::cardParent() const { return m_content; }

int CardCollection::builtCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](const Item &item) { return !item.card.isNull(); }));
}

void CardCollection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void CardCollection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fill();
}

bool CardCollection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

bool CardCollection::rowBuilt(int row) const
{
    const int first = row * m_columns;
    const int end = std::min(first + m_columns, m_count);
    for (int i = first; i < end; ++i) {
        const Item &item = m_items[size_t(i)];
        if (!item.card || !item.cell)
            return false;
        if (listMode() && i > 0 && m_separator && !item.separator)
            return false;
    }
    if (!listMode() && row == m_rows - 1 && int(m_fillers.size()) < m_rows * m_columns - m_count)
        return false;
    return true;
}

int CardCollection::rowAt(int y) const
{
    if (m_rowTop.empty())
        return 0;
    const auto it = std::upper_bound(m_rowTop.begin(), m_rowTop.end(), y);
    return std::clamp(int(it - m_rowTop.begin()) - 1, 0, m_rows - 1);
}

int CardCollection::estimatedRowHeight() const
{
    qint64 sum = 0;
    int measured = 0;
    for (int h : m_rowHeight) {
        if (h >= 0) {
            sum += h;
            ++measured;
        }
    }
    return measured ? int(sum / measured) : kFirstRowEstimate;
}

int CardCollection::innerWidth() const
{
    return std::max(0, m_scroll->viewport()->width() - m_padding.left() - m_padding.right());
}

int CardCollection::cellWidth() const
{
    if (listMode())
        return innerWidth();
    return std::max(0, (innerWidth() - (m_columns - 1) * kCardSpacing) / m_columns);
}

void CardCollection::dropItem(Item &item)
{
    if (item.cell != item.card)
        dropWidget(item.cell);
    dropWidget(item.card);
    dropWidget(item.separator);
    item = Item();
}

void CardCollection::dropAll()
{
    for (Item &item : m_items)
        dropItem(item);
    dropSetAside();
    dropFillers();
}

void CardCollection::setAside(Item &item)
{
    if (!item.card) {
        dropItem(item);
        return;
    }
    dropWidget(item.separator);
    item.separator = nullptr;
    item.hiddenByCaller = item.card->isHidden() && item.card->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (item.cell)
        item.cell->hide();
    m_aside.push_back(std::move(item));
    item = Item();
    if (int(m_aside.size()) > kCardsSetAside) {
        dropItem(m_aside.front());
        m_aside.erase(m_aside.begin());
    }
}

bool CardCollection::takeAside(const QString &key, Item &item)
{
    for (auto it = m_aside.rbegin(); it != m_aside.rend(); ++it) {
        if (it->key != key || !it->card)
            continue;
        item = std::move(*it);
        m_aside.erase(std::next(it).base());
        if (item.cell && item.cell != item.card)
            item.cell->show();
        if (!item.hiddenByCaller)
            item.card->show();
        item.hiddenByCaller = false;
        return true;
    }
    return false;
}

void CardCollection::dropSetAside()
{
    for (Item &item : m_aside)
        dropItem(item);
    m_aside.clear();
}

void CardCollection::dropFillers()
{
    for (const QPointer<QWidget> &filler : m_fillers)
        dropWidget(filler);
    m_fillers.clear();
}

void CardCollection::captureAnchor()
{
    if (m_anchor.set)
        return;
    const int value = m_scroll->verticalScrollBar()->value();
    if (value <= 0 || m_rows == 0 || int(m_rowTop.size()) != m_rows)
        return;
    const int row = rowAt(value);
    m_anchor.set = true;
    m_anchor.index = std::min(row * m_columns, int(m_items.size()) - 1);
    m_anchor.card = m_anchor.index >= 0 ? m_items[size_t(m_anchor.index)].card : nullptr;
    m_anchor.offset = value - m_rowTop[size_t(row)];
}

void CardCollection::regroup()
{
    captureAnchor();
    m_columns = columnsFor(m_value->layout(), width(), m_padding);
    m_rows = listMode() ? m_count : (m_count + m_columns - 1) / m_columns;
    m_scroll->setObjectName(listMode() ? QString() : cardGridKey(m_layoutId));
    dropFillers();
    for (int i = 0; i < int(m_items.size()); ++i) {
        Item &item = m_items[size_t(i)];
        if (item.card.isNull()) {
            dropItem(item);
            continue;
        }
        wrapCell(i);
        // Separators belong to the list, between cards.
        if (item.separator && (!listMode() || i == 0)) {
            dropWidget(item.separator);
            item.separator = nullptr;
        }
    }
    m_rowHeight.assign(size_t(m_rows), -1);
    m_rowTop.assign(size_t(m_rows), 0);
    m_placedWidth = -1;
    m_placeRows = true;
}

void CardCollection::wrapCell(int index)
{
    Item &item = m_items[size_t(index)];
    if (!item.card)
        return;
    const bool framed = item.cell && item.cell != item.card;
    if (wantsFrame() && !framed) {
        const bool hiddenOnPurpose = item.card->isHidden() && item.card->testAttribute(Qt::WA_WState_ExplicitShowHide);
        auto *frame = new FramedCardCell(item.card, m_content);
        giveWidth(frame, cellWidth());
        if (!hiddenOnPurpose)
            item.card->show();
        frame->show();
        item.cell = frame;
    } else if (!wantsFrame() && framed) {
        QWidget *frame = item.cell;
        adopt(item.card, m_content);
        dropWidget(frame);
        item.cell = item.card;
    } else if (!item.cell) {
        // Under the content before it is measured: measured without a parent the card is polished
        // by the style sheet, and polished again with all its children when it moves in.
        const bool hiddenOnPurpose = item.card->isHidden() && item.card->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (item.card->parentWidget() != m_content)
            item.card->setParent(m_content);
        giveWidth(item.card, cellWidth());
        if (!hiddenOnPurpose)
            item.card->show();
        item.cell = item.card;
    }
}

void CardCollection::buildRow(int row)
{
    const int first = row * m_columns;
    const int end = std::min(first + m_columns, m_count);
    for (int i = first; i < end; ++i) {
        Item &item = m_items[size_t(i)];
        if (!item.card && m_key && !item.key.isEmpty() && takeAside(item.key, item)) {
            wrapCell(i);
            threadTabOrder(i);
        }
        if (!item.card) {
            const QString key = item.key;
            dropItem(item);
            QWidget *card = m_builder ? m_builder(i) : nullptr;
            if (!card)
                card = new QWidget;  // nothing to show: an empty cell
            item.key = m_key && key.isEmpty() ? m_key(i) : key;
            item.card = card;
            // The card's tab stops, in the order its own chain gives them.
            if (isTabStop(card))
                item.focusables << card;
            for (QWidget *w = card->nextInFocusChain(); w && w != card && card->isAncestorOf(w); w = w->nextInFocusChain())
                if (isTabStop(w))
                    item.focusables << w;
            wrapCell(i);
            threadTabOrder(i);
        }
        if (listMode() && i > 0 && m_separator && !item.separator) {
            QWidget *line = m_separator();
            if (!line)
                line = new QWidget;
            adopt(line, m_content);
            item.separator = line;
        }
    }
    m_placeRows = true;
    if (!listMode() && row == m_rows - 1) {
        while (int(m_fillers.size()) < m_rows * m_columns - m_count) {
            auto *filler = new QWidget(m_content);  // past the last card: an empty cell
            filler->show();
            m_fillers.emplace_back(filler);
        }
    }
    measureRow(row);
}

void CardCollection::threadTabOrder(int index)
{
    QList<QWidget *> stops;
    for (const QPointer<QWidget> &w : m_items[size_t(index)].focusables)
        if (w)
            stops << w;
    if (stops.isEmpty())
        return;
    // Right after the last stop of the nearest built card before it (or the stop before the
    // cards), so the cards keep their index order whatever order they were built in.
    QWidget *previous = nullptr;
    for (int j = index - 1; j >= 0 && !previous; --j)
        for (const QPointer<QWidget> &w : m_items[size_t(j)].focusables)
            if (w)
                previous = w;
    if (!previous)
        previous = stopBeforeCards();
    if (!previous) {
        // Nothing to follow: the later cards follow this one instead.
        threadAllTabOrder();
        return;
    }
    for (QWidget *w : stops) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void CardCollection::threadAllTabOrder()
{
    // The area (when it takes the focus) right after the anchor, then the cards.
    if (m_tabAnchor && isTabStop(m_scroll))
        QWidget::setTabOrder(m_tabAnchor, m_scroll);
    QWidget *previous = stopBeforeCards();
    for (const Item &item : m_items) {
        for (const QPointer<QWidget> &w : item.focusables) {
            if (!w)
                continue;
            if (previous)
                QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
}

// What Tab reaches the first card from: the scroll area when it takes the focus (placed after the
// anchor the owner gave), else that anchor, else the nearest
// stop before the list in the window's chain (the control above it), so that the cards, built
// after their neighbours, do not fall to the end of the window's chain.
void CardCollection::setTabAnchor(QWidget *anchor)
{
    // Threaded again each time: the anchor's neighbours may have been built again meanwhile.
    m_tabAnchor = anchor;
    threadAllTabOrder();
}

QWidget *CardCollection::stopBeforeCards() const
{
    if (isTabStop(m_scroll))
        return m_scroll;
    if (m_tabAnchor)
        return m_tabAnchor;
    // Back from the list to the window (the head of its chain): only what stands before the list,
    // past any card already threaded there.
    const QWidget *top = window();
    for (QWidget *w = previousInFocusChain(); w && w != this && w != top; w = w->previousInFocusChain())
        if (!isAncestorOf(w) && isTabStop(w))
            return w;
    return nullptr;
}

void CardCollection::measureRow(int row)
{
    if (row < 0 || row >= m_rows)
        return;
    const int first = row * m_columns;
    const int end = std::min(first + m_columns, m_count);
    const int width = cellWidth();
    int height = -1;
    for (int i = first; i < end; ++i) {
        Item &item = m_items[size_t(i)];
        if (!item.cell)
            continue;
        item.cellHeight = preferredHeight(item.cell, width);
        item.separatorHeight = listMode() ? preferredHeight(item.separator, innerWidth()) : 0;
        height = std::max(height, item.cellHeight + item.separatorHeight);
    }
    if (m_rowHeight[size_t(row)] != height)
        m_placeRows = true;
    m_rowHeight[size_t(row)] = height;
}

void CardCollection::measureAll()
{
    for (int r = 0; r < m_rows; ++r)
        measureRow(r);
}

void CardCollection::placeRows()
{
    QWidget *viewport = m_scroll->viewport();
    if (viewport->width() != m_placedWidth) {
        m_placedWidth = viewport->width();
        measureAll();
    }
    m_placeRows = false;
    const int spacing = listMode() ? 0 : kCardSpacing;
    const int estimate = estimatedRowHeight();
    const int width = cellWidth();
    int y = m_padding.top();
    for (int r = 0; r < m_rows; ++r) {
        if (r > 0)
            y += spacing;
        m_rowTop[size_t(r)] = y;
        const int height = m_rowHeight[size_t(r)] >= 0 ? m_rowHeight[size_t(r)] : estimate;
        if (m_rowHeight[size_t(r)] >= 0) {
            const int first = r * m_columns;
            const int end = std::min(first + m_columns, m_count);
            for (int i = first; i < end; ++i) {
                const Item &item = m_items[size_t(i)];
                if (!item.cell)
                    continue;
                const int x = m_padding.left() + (i - first) * (width + spacing);
                if (item.separator)
                    item.separator->setGeometry(x, y, innerWidth(), item.separatorHeight);
                item.cell->setGeometry(x, y + (item.separator ? item.separatorHeight : 0), width, item.cellHeight);
            }
            if (!listMode() && r == m_rows - 1) {
                for (int f = 0; f < int(m_fillers.size()); ++f)
                    if (m_fillers[size_t(f)])
                        m_fillers[size_t(f)]->setGeometry(m_padding.left() + (end - first + f) * (width + spacing), y, width, height);
            }
        }
        y += height;
    }
    const int total = y + m_padding.bottom();
    m_content->resize(viewport->width(), std::max(total, viewport->height()));
}

void CardCollection::fill()
{
    if (m_filling)
        return;
    m_filling = true;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    for (int round = 0; round < 4; ++round) {
        // The first row in view stays where it is while rows above it are measured (or, after a
        // regrouping, the row the first card in view went to).
        int anchor = -1;
        int offset = 0;
        if (m_anchor.set) {
            int index = m_anchor.index;
            for (int i = 0; m_anchor.card && i < int(m_items.size()); ++i)
                if (m_items[size_t(i)].card == m_anchor.card)
                    index = i;
            if (m_rows > 0) {
                anchor = std::clamp(rowOfItem(index), 0, m_rows - 1);
                offset = m_anchor.offset;
            }
            m_anchor = Anchor();
        } else if (const int value = bar->value(); value > 0 && m_rows > 0) {
            anchor = rowAt(value);
            offset = value - m_rowTop[size_t(anchor)];
        }
        for (int pass = 0; pass <= m_rows; ++pass) {
            if (m_placeRows)
                placeRows();
            // A collection out of sight builds nothing: it has no view yet.
            if (!m_builder || m_rows == 0 || !isVisible())
                break;
            const int top = anchor >= 0 ? m_rowTop[size_t(anchor)] + offset : 0;
            const auto [first, last] = rowsBetween(top, top + m_scroll->viewport()->height());
            // One row at a time: its measured height moves the rows after it.
            bool built = false;
            for (int r = first; r <= last && !built; ++r) {
                if (!rowBuilt(r)) {
                    buildRow(r);
                    built = true;
                }
            }
            for (int r : std::exchange(m_wantedRows, {})) {
                if (r >= 0 && r < m_rows && !rowBuilt(r)) {
                    buildRow(r);
                    built = true;
                }
            }
            if (!built)
                break;
        }
        if (m_placeRows)
            placeRows();
        const int target = anchor >= 0 ? m_rowTop[size_t(anchor)] + offset : 0;
        bar->setValue(target);
        // Clamped by a shorter content: build around where the view ended up.
        if (bar->value() == target || anchor < 0)
            break;
    }
    m_filling = false;
    if (nextRowToPrebuild() >= 0)
        m_prebuild->start(kPrebuildRest);
}

std::pair<int, int> CardCollection::rowsBetween(int top, int bottom) const
{
    if (m_rows == 0)
        return {0, -1};
    return {rowAt(top), std::min(m_rows - 1, rowAt(std::max(top, bottom - 1)))};
}

int CardCollection::nextRowToPrebuild() const
{
    if (!m_builder || m_rows == 0 || !isVisible())
        return -1;
    // Up to a page beyond each edge of the view, nearest first, below before above.
    const int top = m_scroll->verticalScrollBar()->value();
    const int page = m_scroll->viewport()->height();
    const auto [first, last] = rowsBetween(top, top + page);
    const auto [above, below] = rowsBetween(std::max(0, top - page), top + 2 * page);
    for (int step = 1; last + step <= below || first - step >= above; ++step) {
        if (last + step <= below && !rowBuilt(last + step))
            return last + step;
        if (first - step >= above && !rowBuilt(first - step))
            return first - step;
    }
    return -1;
}

void CardCollection::prebuildOne()
{
    const int row = nextRowToPrebuild();
    if (row < 0)
        return;
    m_wantedRows.push_back(row);
    fill();
    // The rest of the prebuilding goes a row per turn, so input still comes through.
    if (m_prebuild->isActive())
        m_prebuild->start(0);
}

void CardCollection::relayout()
{
    if (m_filling)
        return;
    m_placeRows = true;
    if (columnsFor(m_value->layout(), width(), m_padding) != m_columns) {
        regroup();
    } else {
        measureAll();
    }
    fill();
}

void CardCollection::onFocusChanged(QWidget *now)
{
    if (!now || !m_content->isAncestorOf(now))
        return;
    int index = -1;
    for (int i = 0; i < int(m_items.size()) && index < 0; ++i) {
        const Item &item = m_items[size_t(i)];
        if ((item.cell && (item.cell == now || item.cell->isAncestorOf(now))))
            index = i;
    }
    if (index < 0)
        return;
    // The cards before and after it are there for the next Tab or Shift+Tab.
    const int row = rowOfItem(index);
    m_wantedRows.push_back(row - 1);
    m_wantedRows.push_back(row + 1);
    fill();
    // A card reached from outside (by Tab, or a search) that lies out of view comes into it.
    const QRect inViewport(now->mapTo(m_scroll->viewport(), QPoint(0, 0)), now->size());
    if (!inViewport.intersects(m_scroll->viewport()->rect()))
        m_scroll->ensureWidgetVisible(now);
}

CardLayoutToggle::CardLayoutToggle(CardLayoutStore &store, const QString &layoutId, QWidget *parent)
    : QToolButton(parent), m_store(store), m_layoutId(layoutId), m_value(store.cardLayoutNotifier(layoutId))
{
    setObjectName(cardLayoutToggleKey(layoutId));
    setAutoRaise(true);
    setFixedSize(kCardLayoutToggleSize, kCardLayoutToggleSize);
    setIconSize(QSize(kCardLayoutToggleIcon, kCardLayoutToggleIcon));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] {
        m_store.saveCardViewMode(m_layoutId, m_value->layout() == CardLayout::Grid ? CardLayout::List : CardLayout::Grid);
    });
    connect(m_value, &CardLayoutValue::changed, this, &CardLayoutToggle::refresh);
    ui::onLanguageChanged(this, [this] { refresh(); });
    connect(&ui::theme(), &ui::Notifier::changed, this, &CardLayoutToggle::refresh);
    m_watch = new ui::WindowSizeWatch(
        this, [](QSize s) { return ui::atLeastWidth(s, kCardLayoutToggleWidth) ? 1 : 0; }, [this] { refresh(); });
    refresh();
}

void CardLayoutToggle::refresh()
{
    const bool grid = m_value->layout() == CardLayout::Grid;
    const auto &l = l10n::catalogueOf(this);
    const QString tip = grid ? l.listView() : l.gridViewCardsSideBySide();
    setToolTip(tip);
    setAccessibleName(tip);
    setIcon(ui::materialIcon(grid ? QStringLiteral("view_list") : QStringLiteral("grid_view"),
                             ui::theme().colors().onSurfaceVariant, kCardLayoutToggleIcon));
    const bool shown = ui::atLeastWidth(ui::windowSizeOf(this), kCardLayoutToggleWidth);
    if (!shown)
        hide();
    else if (parentWidget())
        show();  // a toggle without a parent never becomes a window of its own
}

bool CardLayoutToggle::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        refresh();
    return QToolButton::event(event);
}

} // namespace settings
