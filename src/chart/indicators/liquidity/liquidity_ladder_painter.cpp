/*
 * Sums a book sample's buckets into price rows and draws them as bars, labels and a dashed line.
 * paint takes the visible rows from entries, draws the bars first while it gathers label
 * candidates, then passes these one by one to placeLabel with the boxes placed before them. The
 * painter's fields are the input to both methods, which leave them unchanged, and shouldRepaint
 * compares some of them with an earlier painter's.
 */
#include "chart/indicators/liquidity/liquidity_ladder_painter.h"

#include "chart/indicators/liquidity/compact_quantity.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace indicators {

namespace {

constexpr double kLadderBarX = 2;
constexpr double kLadderBarAlpha = 0.85;
constexpr double kLadderLabelGap = 4;
constexpr double kLadderMinLabelRowHeight = 6;
constexpr int kLadderTopEntries = 3;
constexpr int kLadderLabelBoxAlpha = 179;
// Wider than the 1 px collision margin, so a pushed label no longer collides with the box it was
// pushed off.
constexpr double kLadderLabelPushGap = 2;
constexpr double kLadderDashStep = 6;
constexpr double kLadderDashLength = 3;
// Bucket and row indices are converted to double to get prices. A double holds integers exactly up
// to 2^53, so this bound leaves room for the offset within the sample.
constexpr qint64 kLadderIndexLimit = qint64(1) << 52;

struct LadderRowTotals {
    qint64 row = 0;
    double bids = 0;
    double asks = 0;
};

// Strict comparisons let edges touch: a placed box ending at y 20 grows to 21, so a box starting
// at 21 is free and one starting at 20.5 collides, if they also overlap in x.
bool ladderBoxesCollide(const QRectF &placed, const QRectF &box)
{
    const QRectF grown = placed.adjusted(-1, -1, 1, 1);
    const double w = std::min(grown.right(), box.right()) - std::max(grown.left(), box.left());
    const double h = std::min(grown.bottom(), box.bottom()) - std::max(grown.top(), box.top());
    return w > 0 && h > 0;
}

const QRectF *firstLadderCollision(const QRectF &box, const QList<QRectF> &placed)
{
    for (const QRectF &p : placed)
        if (ladderBoxesCollide(p, box))
            return &p;
    return nullptr;
}

} // namespace

std::optional<QRectF> placeLabel(const QRectF &box, const QList<QRectF> &placed, bool isLargest, bool moveUp,
                                 double panelHeight)
{
    if (!firstLadderCollision(box, placed))
        return box;
    if (!isLargest)
        return std::nullopt;
    QRectF moved = box;
    // Pushes go in one direction only, so the label cannot bounce between two boxes. With moveUp,
    // a label 10 high that hits a box whose top is 12 gets its bottom at 10 and its top at 0, and
    // is then tested against all boxes again.
    for (int i = 0; i < kLadderMaxLabelMoves; ++i) {
        const QRectF *hit = firstLadderCollision(moved, placed);
        if (!hit)
            break;
        if (moveUp)
            moved.moveBottom(hit->top() - kLadderLabelPushGap);
        else
            moved.moveTop(hit->bottom() + kLadderLabelPushGap);
    }
    // The inner max keeps the upper bound at 0 or more when the label is taller than the panel,
    // since std::clamp needs ordered bounds.
    moved.moveTop(std::clamp(moved.top(), 0.0, std::max(0.0, panelHeight - moved.height())));
    return moved;
}

QList<LiquidityLadderEntry> LiquidityLadderPainter::entries() const
{
    QList<LiquidityLadderEntry> out;
    // Written as a negation so that a NaN price bound also ends here.
    if (!sample || !settings || !(priceMax > priceMin))
        return out;
    const market::LiquiditySnapshot &s = *sample;
    const qint64 band = std::max(1, settings->band);
    const double rowStep = s.bucketSize * double(band);
    // A sample whose bucket indices lie too far out to be counted draws nothing.
    if (!(rowStep > 0) || !std::isfinite(rowStep) || s.firstBucket < -kLadderIndexLimit || s.firstBucket > kLadderIndexLimit)
        return out;
    QList<LadderRowTotals> rows;
    const qsizetype count = std::min(s.bids.size(), s.asks.size());
    for (qsizetype i = 0; i < count; ++i) {
        // Rows are counted from bucket 0, not from the sample's start: with a band of 5 and a
        // first bucket of 1003, buckets 1003 and 1004 fall in row 200 and 1005 to 1009 in row 201.
        // The indices ascend, so comparing with the last row is enough to find an existing one.
        const qint64 row = (s.firstBucket + i) / band;
        if (rows.isEmpty() || rows.back().row != row)
            rows.append(LadderRowTotals{row, 0, 0});
        if (s.bids[i] > 0)
            rows.back().bids += s.bids[i];
        if (s.asks[i] > 0)
            rows.back().asks += s.asks[i];
    }
    // A row spans from row × rowStep to (row + 1) × rowStep and counts as visible when part of it
    // is: with a step of 10, row 200 covers 2000 to 2010 and stays in a range that starts at 2005.
    const auto visible = [&](qint64 row) {
        return double(row + 1) * rowStep >= priceMin && double(row) * rowStep <= priceMax;
    };
    if (settings->bids)
        for (const LadderRowTotals &r : rows)
            if (r.bids > 0 && visible(r.row))
                out.append({r.row, r.bids, true});
    if (settings->asks)
        for (const LadderRowTotals &r : rows)
            if (r.asks > 0 && visible(r.row))
                out.append({r.row, r.asks, false});
    return out;
}

void LiquidityLadderPainter::paint(QPainter &painter, const QSizeF &size) const
{
    const double width = size.width(), height = size.height();
    if (!sample || !settings || !(priceMax > priceMin) || !(width > 0) || !(height > 0))
        return;
    const QList<LiquidityLadderEntry> list = entries();
    if (list.isEmpty())
        return;
    const double rowStep = sample->bucketSize * double(std::max(1, settings->band));
    const auto yOf = [&](double price) { return (priceMax - price) / (priceMax - priceMin) * height; };

    // Taken over both sides but only over visible rows, so bid and ask bars share one scale, and
    // that scale can change with the price range.
    double maxDepth = 0;
    for (const LiquidityLadderEntry &e : list)
        maxDepth = std::max(maxDepth, e.depth);
    // Per side, the indices of its entries by depth, largest first.
    QList<qsizetype> bySide[2];
    for (qsizetype i = 0; i < list.size(); ++i)
        bySide[list[i].isBid ? 0 : 1].append(i);
    for (QList<qsizetype> &side : bySide)
        std::stable_sort(side.begin(), side.end(), [&](qsizetype a, qsizetype b) { return list[a].depth > list[b].depth; });
    const auto rankOf = [&](qsizetype i) { return bySide[list[i].isBid ? 0 : 1].indexOf(i); };

    struct Candidate {
        qsizetype entry;
        bool largest;
        double topY, h, barLength;
    };
    QList<Candidate> candidates;
    painter.save();
    painter.setPen(Qt::NoPen);
    const double barRoom = std::max(0.0, width - kLadderLabelReserve);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const LiquidityLadderEntry &e = list[i];
        const double topY = yOf(double(e.row + 1) * rowStep);
        // One pixel is left free between rows, but a bar keeps at least one: a row 12 px high gets
        // a bar of 11, a row 1.5 px high a bar of 1.
        const double h = std::max(1.0, yOf(double(e.row) * rowStep) - topY - 1);
        // In a panel 134 wide the reserve of 34 leaves 100, so a row with half the largest depth
        // gets a bar of 50.
        const double barLength = maxDepth > 0 ? e.depth / maxDepth * barRoom : 0;
        QColor colour = QColor::fromRgba(e.isBid ? settings->bidColor : settings->askColor);
        colour.setAlphaF(kLadderBarAlpha);
        painter.fillRect(QRectF(kLadderBarX, topY, barLength, h), colour);
        const qsizetype rank = rankOf(i);
        // The largest entry of each side is a candidate however thin its row is; the next two need
        // a bar at least 6 px high.
        if (rank == 0 || (rank < kLadderTopEntries && h >= kLadderMinLabelRowHeight))
            candidates.append({i, rank == 0, topY, h, barLength});
    }

    // Earlier labels claim their place first, so the largest of each side go ahead of the rest. On
    // equal depth the stable sort keeps bids before asks, as entries lists them.
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate &a, const Candidate &b) {
        if (a.largest != b.largest)
            return a.largest;
        return list[a.entry].depth > list[b.entry].depth;
    });
    QList<QRectF> placed;
    const auto format = formatQuantity ? formatQuantity : std::function<QString(double)>(&formatCompactQuantity);
    for (const Candidate &c : candidates) {
        const LiquidityLadderEntry &e = list[c.entry];
        QFont font = labelFont;
        if (c.largest)
            font.setWeight(QFont::Bold);
        const QFontMetricsF metrics(font);
        const QString text = metrics.elidedText(format(e.depth), Qt::ElideRight, kLadderLabelMaxWidth);
        const double textWidth = std::min(kLadderLabelMaxWidth, metrics.horizontalAdvance(text));
        const double textHeight = metrics.height();
        // The label follows its bar, but moves left over the bar when the text would otherwise run
        // past the panel's right edge.
        const double x = std::min(c.barLength + kLadderLabelGap, std::max(kLadderBarX, width - textWidth));
        const double y = std::clamp(c.topY + (c.h - textHeight) / 2, 0.0, std::max(0.0, height - textHeight));
        const QRectF box(QPointF(x - 1, y), QPointF(x + textWidth + 1, y + textHeight));
        const std::optional<QRectF> at = placeLabel(box, placed, c.largest, !e.isBid, height);
        if (!at)
            continue;
        placed.append(*at);
        painter.fillRect(*at, QColor(0, 0, 0, kLadderLabelBoxAlpha));
        painter.setFont(font);
        painter.setPen(labelColor);
        painter.drawText(QRectF(at->left() + 1, at->top(), textWidth + 1, textHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        painter.setPen(Qt::NoPen);
    }

    QPen dash(lineColor);
    dash.setCosmetic(true);
    // A cosmetic pen of width 0 stays one pixel wide under any painter scale.
    dash.setWidth(0);
    painter.setPen(dash);
    const double midY = yOf(sample->midPrice);
    for (double x = 0; x < width; x += kLadderDashStep)
        painter.drawLine(QPointF(x, midY), QPointF(std::min(x + kLadderDashLength, width), midY));
    painter.restore();
}

bool LiquidityLadderPainter::shouldRepaint(const LiquidityLadderPainter &previous) const
{
    const auto sameSample = [](const std::optional<market::LiquiditySnapshot> &a,
                               const std::optional<market::LiquiditySnapshot> &b) {
        if (!a || !b)
            return !a && !b;
        // Comparing the data pointers avoids walking the lists. Equal depths held in separate
        // storage therefore count as a change, which costs one extra repaint.
        return a->timeMs == b->timeMs && a->bids.constData() == b->bids.constData()
            && a->asks.constData() == b->asks.constData();
    };
    return !sameSample(sample, previous.sample) || settings != previous.settings || priceMin != previous.priceMin
        || priceMax != previous.priceMax;
}

} // namespace indicators
