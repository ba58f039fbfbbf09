#pragma once
// A plot widget: paints its model under a (shared) pan/zoom transform, keeps the base layers
// in a cached picture and paints the overlay over it on every frame, answers hit tests and
// reports pointer input.
//
// The base picture is painted again when the model, the transform, the size, the device pixel
// ratio or the theme changes; an overlay-only change blits it. A pan (the transform moved
// sideways by whole device pixels, nothing else) moves the picture and paints only the columns
// it brings in, the plot's edges and what the layers say a pan changes; a model whose axes label
// as before repaints only what its layers changed.
#include "plot/hit_test.h"
#include "plot/overlay.h"
#include "plot/plot_model.h"
#include "plot/pointer_event.h"
#include "plot/view_transform.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace plot {

class PaintCache;

class PlotView : public QWidget {
    Q_OBJECT
public:
    explicit PlotView(QWidget *parent = nullptr);
    ~PlotView() override;

    void setModel(PlotModelPtr model);
    // As setModel, for a model whose axes label every value as the current model's do (the same
    // sides, sizes, formatters and titles), but on the `relabelled` sides (the same sides and
    // sizes). When the bounds and the background are the same too and every layer says where it
    // changed (Layer::changedAreas, or changedFrom: the columns from just left of the first
    // changed index on), only those places and the relabelled sides' room are painted again;
    // else the whole plot is.
    void setModelWithSameAxes(PlotModelPtr model, const std::vector<Side> &relabelled = {});
    // The owner changed the points of the current model's layers from `first` to `last` in place
    // (the bounds, axes, background and layer list stay): only those columns are painted again
    // (from the index before `first` to one slot past `last`), or the whole plot when the cached
    // base cannot be kept.
    void pointsChangedInPlace(int first, int last);
    const PlotModelPtr &model() const { return m_model; }
    // The transform is shared, not owned; without one the plot uses the identity.
    void setTransform(ViewTransform *transform);
    ViewTransform *transform() const { return m_transform; }
    void setOverlay(Overlay overlay);
    const Overlay &overlay() const { return m_overlay; }

    QStringList layerNames() const;
    QRectF plotRect() const;
    CoordinateMap coordinateMap() const;
    HitResult hitTest(const QPointF &pixel, double threshold = kHitThreshold) const;

    // Paints the plot at the image's logical size and pixel ratio; a null image is first made
    // the widget's size at its pixel ratio.
    void renderTo(QImage &image);
    // Paints the plot at the widget's size into `image` with its top left at `topLeft`
    // (logical pixels).
    void renderInto(QImage &image, const QPoint &topLeft);

    // Paints the base picture again on the next frame (a layer's own state changed).
    void invalidate();

    // How many times the base picture was painted whole, and in part (each time its changed
    // places were painted again), and how many times it was moved for a pan.
    int baseRenderCount() const { return m_baseRenders; }
    int partialBaseRenderCount() const { return m_partialBaseRenders; }
    int scrolledBaseRenderCount() const { return m_scrolledBaseRenders; }

Q_SIGNALS:
    // Pointer input that no layer claimed, with what lies under it.
    void pointer(const plot::PointerEvent &event, const plot::HitResult &hit);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Press {
        QPointF start;
        quint64 time = 0;
        bool dragged = false;
        LayerPtr claimedBy;
    };

    Matrix4 matrix() const;
    void invalidateBase();
    // Whether the cached base can be kept for the widget's present size and pixel ratio.
    bool baseKept() const;
    // The widget rectangles (under the base's transform) that painting `model` over the current
    // one changes, when the layers can tell (none: nothing changes).
    std::optional<std::vector<QRectF>> changedAreas(const PlotModel &model, const std::vector<Side> &relabelled) const;
    // The widget rectangle of the columns that points from `first` to `last` of `model` paint in
    // under `matrix`.
    std::optional<QRectF> columnsRect(const PlotModel &model, int first, int last, const Matrix4 &matrix) const;
    // Marks the device pixels of `changed` (under the base's transform) for the next paint of the
    // cached base.
    void markBaseDirty(const QRectF &changed);
    void addBaseDirty(const QRect &device);
    // Moves the cached base to `to`, a pan of it, marking what the pan changes; false when it
    // cannot (the base is then painted whole).
    bool scrollBase(const Matrix4 &to);
    void repaintDirtyBase();
    // The cached base, brought up to date for `size` and `dpr`. Its plot columns may be kept
    // turned round by a pan (m_ring); the second form puts them back in place first.
    const QImage &baseImage(const QSizeF &size, double dpr);
    const QImage &straightBaseImage(const QSizeF &size, double dpr);
    // The device column of the base where the picture's column `x` is kept.
    int storedColumn(int x) const;
    // Copies `width` device pixels of one picture row from `from` into the base's row `y` at the
    // picture's column `x`.
    void storeRow(int y, int x, const uchar *from, int width);
    void unturnBase();
    // Paints the base's part inside `rect` (widget pixels) at its place.
    void drawBase(QPainter &painter, const QImage &base, const QRect &rect) const;
    void renderAt(QImage &image, const QPointF &topLeft, const QSizeF &size);
    void paintOverlayOn(QPainter &painter, const QSizeF &size, double dpr, const QRectF &within);
    // Where the overlay paints now; none when one of its layers may paint anywhere.
    std::optional<QRegion> overlayRegion(const Overlay &overlay) const;
    void begin(PointerEvent event, quint64 time);
    void moveOrHover(PointerEvent event);
    void finish(PointerEvent event, quint64 time);
    void cancelAll(PointerEvent::Device device);
    void dispatch(const PointerEvent &event, Press *press);
    static int pressKey(PointerEvent::Device device, int id) { return int(device) * 1000003 + id; }

    PlotModelPtr m_model;
    QPointer<ViewTransform> m_transform;
    Overlay m_overlay;
    std::unique_ptr<PaintCache> m_cache;
    QImage m_base;
    bool m_baseValid = false;
    QSizeF m_baseSize;
    double m_baseDpr = 0;
    Matrix4 m_baseMatrix;  // the transform the base was painted under
    int m_baseRenders = 0;
    int m_partialBaseRenders = 0;
    int m_scrolledBaseRenders = 0;
    std::vector<QRect> m_baseDirty;  // device pixels of a valid base to paint again
    // The plot's device columns [m_ringLeft, m_ringLeft + m_ringWidth) of the base are kept
    // turned round by m_ring: the picture's column x is stored at
    // m_ringLeft + (x - m_ringLeft + m_ring) mod m_ringWidth (a pan then moves no pixel).
    int m_ringLeft = 0, m_ringWidth = 0, m_ring = 0;
    QImage m_scratch;  // where the changed rectangles of the base are painted
    std::map<int, Press> m_presses;
    QPointF m_lastHover;
};

}  // namespace plot
