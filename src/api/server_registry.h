#pragma once
// The API server regions and the user's choice among them. Start-up creates it with its defaults and
// provides it to every screen; loading the registry and choosing a healthy region build on it.
#include "ui/notifier.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace api {

struct ServerRegion {
    QString regionCode;
    QString displayName;
    QHash<QString, QString> displayNames;  // language tag -> name; "en" always present
    QString baseUrl;                       // HTTPS root address without a trailing "/"
    bool isDefault = false;
    int sortOrder = 100;
    bool companyList = false;
};

class ServerRegistry : public ui::Notifier {
    Q_OBJECT
public:
    explicit ServerRegistry(QObject *parent = nullptr);

    // Resets every field to its default.
    void initServerRegistryDefaults();

    QString preference() const { return m_preference; }
    std::optional<QString> currentRegionCode() const { return m_currentRegionCode; }
    bool switching() const { return m_switching; }
    std::optional<QString> status() const { return m_status; }
    QList<ServerRegion> regions() const { return m_regions; }
    QHash<QString, int> latencies() const { return m_latencies; }

private:
    QString m_preference;
    std::optional<QString> m_currentRegionCode;
    bool m_switching = false;
    std::optional<QString> m_status;
    QList<ServerRegion> m_regions;
    QHash<QString, int> m_latencies;
};

} // namespace api
