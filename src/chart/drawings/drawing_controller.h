#pragma once
// The drawings of one chart's price panel. This is the part the chart's state relies on: the
// current tool (the cross at start), the drawing-mode flag, the loading flag (set until the first
// load of the drawings ends), the flag set while a server copy replaces the local drawings, the
// storage key and symbol, and the drawings as one JSON snapshot. Every change notifies.
#include "core/json.h"
#include "ui/notifier.h"

#include <QString>

namespace drawings {

enum class DrawingTool { Cross, TrendLine, HorizontalLine, Rectangle, Fibonacci, Text };

class DrawingController : public ui::Notifier {
    Q_OBJECT
public:
    static constexpr quint32 kDefaultColor = 0xFF26A69A;

    explicit DrawingController(QObject *parent = nullptr);

    DrawingTool tool() const { return m_tool; }
    bool isDrawingMode() const { return m_drawingMode; }
    bool isLoading() const { return m_loading; }
    bool isApplyingServerCopy() const { return m_applyingServerCopy; }
    bool isDisposed() const { return m_disposed; }
    quint32 color() const { return m_color; }
    const QString &storageKey() const { return m_storageKey; }
    const QString &symbol() const { return m_symbol; }
    const json::Array &drawings() const { return m_drawings; }
    // The drawings as JSON text.
    QString snapshot() const;

    void setTool(DrawingTool tool);
    void setDrawingMode(bool on);
    void setLoading(bool loading);
    void setApplyingServerCopy(bool applying);
    void setStorageKey(const QString &key, const QString &symbol);
    void setDrawings(json::Array drawings);
    // Marks the controller disposed; it notifies nobody afterwards.
    void dispose();

private:
    void changedNow();

    DrawingTool m_tool = DrawingTool::Cross;
    quint32 m_color = kDefaultColor;
    QString m_storageKey;
    QString m_symbol;
    bool m_loading = true;
    bool m_drawingMode = false;
    bool m_applyingServerCopy = false;
    bool m_disposed = false;
    json::Array m_drawings;
};

} // namespace drawings
