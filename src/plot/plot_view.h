#pragma once
// A plot widget: paints its model under a (shared) pan/zoom transform, keeps the base layers
// in a cached picture and paints the overlay over it on every frame, answers hit tests and
// reports pointer input.
//
// The base picture is painted again when the model, the transform, the size, the device pixel
// ratio or the theme changes; an overlay-only change blits it.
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

namespace plot {

class PaintCache;

class PlotView : public QWidget {
    Q_OBJECT
public:
    explicit PlotView(QWidget *parent = nullptr);
    ~PlotView() override;

    void setModel(PlotModelPtr model);
    // As setModel, for a model whose axes label every value as the current model's do (the same
    // sides, sizes, formatters and titles). When the bounds and the background are the same too
    // and every layer says from which index it changed (Layer::changedFrom), only the columns
    // from just left of the first changed index to the right edge are painted again; else the
    // whole plot is.
    void setModelWithSameAxes(PlotModelPtr model);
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

    // How many times the base picture was painted whole, and in part.
    int baseRenderCount() const { return m_baseRenders; }
    int partialBaseRenderCount() const { return m_partialBaseRenders; }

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
    // The widget rectangle that painting `model` over the current one changes, when the layers
    // can tell (empty: nothing changes).
    std::optional<QRectF> changedRect(const PlotModel &model) const;
    // The widget rectangle of the columns that points from `first` to `last` of `model` paint in.
    std::optional<QRectF> columnsRect(const PlotModel &model, int first, int last) const;
    // Marks the device pixels of `changed` for the next paint of the cached base.
    void markBaseDirty(const QRectF &changed);
    void repaintDirtyBase();
    const QImage &baseImage(const QSizeF &size, double dpr);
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
    int m_baseRenders = 0;
    int m_partialBaseRenders = 0;
    QRect m_baseDirty;  // device pixels of a valid base to paint again
    std::map<int, Press> m_presses;
    QPointF m_lastHover;
};

}  // namespace plot
