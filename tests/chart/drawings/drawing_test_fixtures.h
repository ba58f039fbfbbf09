#pragma once
// What the drawing tests share: the document keys, a time in the candles, and one horizontal line
// as a record and as its stored JSON.
#include "chart/drawings/chart_drawing.h"

#include <QString>
#include <QStringList>

namespace drawingtest {

// The document of a signed-in user, and of a chart without a user.
inline const QString kUserKey = QStringLiteral("price_drawings_v2_trader@example.com_BTCUSDT");
inline const QString kGuestKey = QStringLiteral("price_drawings_v2_BTCUSDT");
inline constexpr double kT0 = 1700000000000.0;
inline constexpr double kHourMs = 3600000.0;

inline QString lineJson(const QString &id, double price = 100.0)
{
    return QStringLiteral("{\"id\":\"%1\",\"tool\":\"horizontal\",\"points\":[[1700000000000,%2]],\"text\":\"\",\"color\":4280723098,\"locked\":false}")
        .arg(id)
        .arg(price);
}

inline drawings::ChartDrawing line(const QString &id, double price = 100.0)
{
    drawings::ChartDrawing d;
    d.id = id;
    d.tool = drawings::DrawingTool::Horizontal;
    d.points = {{kT0, price}};
    return d;
}

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace drawingtest
