#pragma once
// The choices of one market forecast view: its sub-view, filters, page size and pages. The view
// starts from one and hands a captured one to its full-screen copy, through
// HostedWidgetParams::viewState as a QVariantMap (keys as the field names, the pages under
// "viewPages"). Header only: the dashboard reads the default without the view's code.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <array>

namespace analytics {

struct ForecastViewState {
    int viewIndex = 0; // 0 forecast, 1 trade risk, 2 validation
    QString symbol;
    QString horizon;
    QString book;
    QString direction;
    QString minimumProbability;
    QString tradeDirection;
    QString tradeTimeframe;
    QString riskAvailability;
    QString validationMetric;
    std::array<QString, 3> readinessByView;
    std::array<QString, 3> qualityByView;
    int pageSize = 10;
    std::array<int, 3> pageByView{1, 1, 1};

    bool operator==(const ForecastViewState &) const = default;
};

inline constexpr int kForecastMaxPage = 1000000;

inline const ForecastViewState &defaultForecastViewState()
{
    static const ForecastViewState state;
    return state;
}

inline QVariantMap forecastViewStateToVariant(const ForecastViewState &s)
{
    const auto texts = [](const std::array<QString, 3> &a) { return QVariantList{a[0], a[1], a[2]}; };
    return QVariantMap{
        {QStringLiteral("viewIndex"), s.viewIndex},
        {QStringLiteral("symbol"), s.symbol},
        {QStringLiteral("horizon"), s.horizon},
        {QStringLiteral("book"), s.book},
        {QStringLiteral("direction"), s.direction},
        {QStringLiteral("minimumProbability"), s.minimumProbability},
        {QStringLiteral("tradeDirection"), s.tradeDirection},
        {QStringLiteral("tradeTimeframe"), s.tradeTimeframe},
        {QStringLiteral("riskAvailability"), s.riskAvailability},
        {QStringLiteral("validationMetric"), s.validationMetric},
        {QStringLiteral("readinessByView"), texts(s.readinessByView)},
        {QStringLiteral("qualityByView"), texts(s.qualityByView)},
        {QStringLiteral("pageSize"), s.pageSize},
        {QStringLiteral("viewPages"), QVariantList{s.pageByView[0], s.pageByView[1], s.pageByView[2]}},
    };
}

// The stored choices as the view restores them: the sub-view clamped to 0..2 (0 outside full
// mode), a page size other than 10, 25 or 50 read as 10, missing list entries empty (pages 1),
// pages clamped to 1..1000000. Values of another type read as missing.
inline ForecastViewState forecastViewStateFromVariant(const QVariant &value, bool fullMode)
{
    const QVariantMap m = value.toMap();
    ForecastViewState s;
    const auto text = [&m](const char *key) {
        const QVariant v = m.value(QLatin1String(key));
        return v.typeId() == QMetaType::QString ? v.toString() : QString();
    };
    const auto whole = [&m](const char *key, int fallback) {
        bool ok = false;
        const QVariant v = m.value(QLatin1String(key));
        const int n = v.toInt(&ok);
        return ok && v.typeId() != QMetaType::QString ? n : fallback;
    };
    s.viewIndex = fullMode ? std::clamp(whole("viewIndex", 0), 0, 2) : 0;
    s.symbol = text("symbol");
    s.horizon = text("horizon");
    s.book = text("book");
    s.direction = text("direction");
    s.minimumProbability = text("minimumProbability");
    s.tradeDirection = text("tradeDirection");
    s.tradeTimeframe = text("tradeTimeframe");
    s.riskAvailability = text("riskAvailability");
    s.validationMetric = text("validationMetric");
    const int pageSize = whole("pageSize", 10);
    s.pageSize = pageSize == 10 || pageSize == 25 || pageSize == 50 ? pageSize : 10;
    const QVariantList readiness = m.value(QStringLiteral("readinessByView")).toList();
    const QVariantList quality = m.value(QStringLiteral("qualityByView")).toList();
    const QVariantList pages = m.value(QStringLiteral("viewPages")).toList();
    for (int i = 0; i < 3; ++i) {
        if (i < readiness.size() && readiness[i].typeId() == QMetaType::QString)
            s.readinessByView[size_t(i)] = readiness[i].toString();
        if (i < quality.size() && quality[i].typeId() == QMetaType::QString)
            s.qualityByView[size_t(i)] = quality[i].toString();
        bool ok = false;
        const int page = i < pages.size() ? pages[i].toInt(&ok) : 1;
        s.pageByView[size_t(i)] = std::clamp(ok || i >= pages.size() ? page : 1, 1, kForecastMaxPage);
    }
    return s;
}

} // namespace analytics
