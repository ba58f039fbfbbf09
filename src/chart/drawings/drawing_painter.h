#pragma once
// Paints the drawings of the price panel, the drawing being placed and the handles of the
// selected one, on the drawing layer's canvas. A painter is built from the layer's current state
// for one frame; what outlives the frame is in the layer's DrawingPaintCache.
#include "chart/drawings/measuring_painter.h"

#include <QHash>
#include <QImage>
#include <QPen>
#include <QSizeF>
#include <QStaticText>
#include <QTransform>

#include <array>
#include <optional>
#include <vector>

class QPainter;
class QPolygonF;

namespace drawings {

class PixelCanvas;

// A width no label reaches: labels that are never cut.
inline constexpr double kUnlimitedLabelWidth = 1e6;

// Labels laid out once: single lines (the elided text, its width and its glyphs), wrapped notes
// (their box and glyphs) and the texts of Fibonacci levels.
class LabelLayouts {
public:
    struct Label {
        QString shown;  // the text, elided to the width
        double width = 0.0;
        QStaticText text;
    };
    struct Note {
        QSizeF size;  // the wrapped text's box, at most six lines tall
        QStaticText text;
    };
    // The label of `text` in `font` at most `maxWidth` wide ("…" when cut).
    const Label &label(const QFont &font, const QString &text, double maxWidth);
    // `text` wrapped at words to `maxWidth`.
    const Note &note(const QFont &font, const QString &text, double maxWidth);
    // fibLevelLabel(fib, ratio, price).
    const QString &fibText(const FibSettings &fib, double ratio, double price);
    void clear();

    struct Key {
        QFont font;
        double maxWidth = 0.0;
        QString text;
        bool operator==(const Key &) const = default;
    };
    struct FibKey {
        bool percent = false, decimal = false, price = false;
        double ratio = 0.0, value = 0.0;
        bool operator==(const FibKey &) const = default;
    };

private:
    QHash<Key, Label> m_labels;
    QHash<Key, Note> m_notes;
    QHash<FibKey, QString> m_fibTexts;
};

size_t qHash(const LabelLayouts::Key &key, size_t seed = 0);
size_t qHash(const LabelLayouts::FibKey &key, size_t seed = 0);

// What the drawing layer keeps between frames. The drawings are painted into images at the
// device's pixels (their lines, bands and boxes straight into the pixels, PixelCanvas) and the
// images copied onto the canvas; while the view stands still (the same mapper, panel, device
// transform, texts and colours as the frame before) the images are only copied again, and the
// one drawing that changes between frames (the one being dragged, the range being measured) is
// painted live between the images of the drawings below and above it. Labels are laid out once
// (LabelLayouts).
class DrawingPaintCache {
public:
    void clear();
    // Frames whose drawings came from the images, and paints of the images (tests).
    int cachedFrames() const { return m_cachedFrames; }
    int imagePaints() const { return m_imagePaints; }

private:
    friend class DrawingPainter;
    struct Shown {
        ChartDrawing drawing;
        bool selected = false;
        bool operator==(const Shown &) const = default;
    };
    struct View {
        QTransform device;
        QSizeF size;
        qreal dpr = 1.0;
        ChartPointMapper mapper;
        const void *texts = nullptr;
        std::vector<double> volumes;
        std::array<double, 3> fontSizes{};
        QString fontKey;
        QRgb rising = 0;
        QRgb falling = 0;
        bool operator==(const View &) const = default;
    };
    void dropImages();

    std::optional<View> m_view;
    std::vector<Shown> m_last;  // the drawings of the last frame
    bool m_hasImages = false;
    bool m_hasLive = false;     // one drawing is painted live, between the two images
    std::vector<Shown> m_below, m_above;
    QImage m_belowImage, m_aboveImage, m_liveImage;
    QRect m_deviceRect;
    LabelLayouts m_labels;
    int m_cachedFrames = 0;
    int m_imagePaints = 0;
};

struct DrawingPainterInputs {
    std::vector<ChartDrawing> drawings;     // shown on this timeframe, live copies in place
    std::vector<DrawingPoint> placedPoints; // pending anchors (or the pen stroke in progress)
    std::optional<DrawingPoint> hoverPoint;
    DrawingTool activeTool = DrawingTool::Cursor;
    quint32 defaultColor = kDefaultDrawingColor;
    std::optional<QString> selectedId;
    ChartPointMapper mapper;
    const l10n::AppLocalizations *texts = nullptr;  // null: the current catalogue
    std::vector<double> candleVolumes;
    FontSizeFunction fontSize;                      // empty: sizes as given
    DrawingPaintCache *cache = nullptr;             // none: every frame painted and laid out afresh
};

class DrawingPainter {
public:
    explicit DrawingPainter(DrawingPainterInputs inputs);
    void paint(QPainter &canvas, QSizeF size) const;

private:
    using Shown = DrawingPaintCache::Shown;
    bool paintThroughImages(QPainter &canvas, QSizeF size, const std::vector<Shown> &shown) const;
    void paintImage(QImage &image, DrawingPaintCache &cache, QSizeF size, const std::vector<Shown> &shown,
                    std::size_t from, std::size_t to) const;
    void blit(QPainter &canvas, const DrawingPaintCache &cache, const QImage &image) const;
    // Before the canvas paints within `bounds` over shapes that wait in the pixel canvas.
    void flushPixels(const QRectF &bounds) const;
    void strokeSegment(QPainter &canvas, QPointF from, QPointF to, const QPen &pen) const;
    void fillBox(QPainter &canvas, const QRectF &box, const QColor &colour) const;
    void paintDrawing(QPainter &canvas, QSizeF size, const ChartDrawing &d, bool selected) const;
    void paintFibonacci(QPainter &canvas, QSizeF size, const ChartDrawing &d) const;
    void paintPending(QPainter &canvas, QSizeF size) const;
    void paintTextLabel(QPainter &canvas, QSizeF size, QPointF at, const QString &text, quint32 colour) const;
    const l10n::AppLocalizations &texts() const;
    double fontSize(double base) const;
    LabelLayouts &labels() const;

    DrawingPainterInputs m_in;
    mutable LabelLayouts m_labels;  // without a cache: for this frame
    mutable PixelCanvas *m_pixels = nullptr;  // while painting into an image
};

// The pieces a styled line is drawn as: one segment for solid; dashes of 7 px every 12 px or dots
// of 1 px every 5 px along the part of from-to inside the panel, the last one cut at the end.
std::vector<ScreenSegment> styledLinePieces(QPointF from, QPointF to, FibLineStyle style, QSizeF panel);
// With `pixels`, the pieces go straight into its image instead of through the canvas.
void drawStyledLine(QPainter &canvas, QPointF from, QPointF to, const QPen &pen, FibLineStyle style, QSizeF panel,
                    PixelCanvas *pixels = nullptr);

// A laid-out label in `font` with its top-left corner at `topLeft`, in the painter's pen.
void drawLabel(QPainter &canvas, const QFont &font, QPointF topLeft, const LabelLayouts::Label &label);

// Draws `polygon` with the painter's pen and brush in bands of at most 64 rows; aliased, the
// pixels are those of one drawPolygon (a row belongs to the band holding its pixel centres).
void fillPolygonInStrips(QPainter &canvas, const QPolygonF &polygon, QSizeF panel);

// A ratio in its shortest form that reads back as the same number, whole numbers with ".0".
QString shortestRatioText(double ratio);
// The label of a Fibonacci level: "61.8% 0.618(price)" by the options; empty when all are off.
QString fibLevelLabel(const FibSettings &fib, double ratio, double price);

} // namespace drawings
