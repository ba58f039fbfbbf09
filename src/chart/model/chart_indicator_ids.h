#pragma once
// The fixed, case-sensitive ids of the chart's overlays and panels, as they stand in the chart's
// preferences and in the account's shortcut setting, and the three chart presets.
#include <QString>
#include <QStringList>

namespace chart {

// Every known id, in canonical order.
const QStringList &knownIndicatorIds();
// The sub-panel ids, in canonical panel order.
const QStringList &panelIds();
// The overlay ids, in the order shortcut uploads list them.
const QStringList &overlayUploadOrder();

bool isKnownIndicatorId(const QString &id);
bool isPanelId(const QString &id);

struct ChartPreset {
    QString id;
    QStringList indicators;
    QStringList shortcuts;  // empty: the preset sets none
};
const ChartPreset &simplePreset();
const ChartPreset &traderPreset();
const ChartPreset &proPreset();

} // namespace chart
