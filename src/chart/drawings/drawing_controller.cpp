#include "chart/drawings/drawing_controller.h"

namespace drawings {

DrawingController::DrawingController(QObject *parent) : ui::Notifier(parent) {}

QString DrawingController::snapshot() const { return json::encodeText(json::Value(m_drawings)); }

void DrawingController::setTool(DrawingTool tool)
{
    if (m_tool == tool)
        return;
    m_tool = tool;
    changedNow();
}

void DrawingController::setDrawingMode(bool on)
{
    if (m_drawingMode == on)
        return;
    m_drawingMode = on;
    changedNow();
}

void DrawingController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    changedNow();
}

void DrawingController::setApplyingServerCopy(bool applying)
{
    if (m_applyingServerCopy == applying)
        return;
    m_applyingServerCopy = applying;
    changedNow();
}

void DrawingController::setStorageKey(const QString &key, const QString &symbol)
{
    m_storageKey = key;
    m_symbol = symbol;
    changedNow();
}

void DrawingController::setDrawings(json::Array drawings)
{
    m_drawings = std::move(drawings);
    changedNow();
}

void DrawingController::dispose() { m_disposed = true; }

void DrawingController::changedNow()
{
    if (!m_disposed)
        notifyListeners();
}

} // namespace drawings
