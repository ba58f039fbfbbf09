#pragma once
// Server regions for tests: a few FakeBackend servers on loopback, each serving the same
// /app-regions list, its own /health and a /profile that takes one token.
#include "support/fake_backend.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace testsupport {

class FakeRegions {
public:
    enum class Health { Ok, Failing, NotOk, Silent };

    struct Region {
        QString code;
        QString name;
        int sortOrder = 100;
        std::unique_ptr<FakeBackend> server;
    };

    // Regions named by `codes`, sort orders 10, 20, 30, ...; all healthy and taking `token`.
    explicit FakeRegions(const QStringList &codes, const QString &token = QStringLiteral("tok-1"));

    Region &operator[](int i) { return m_regions[size_t(i)]; }
    FakeBackend &server(int i) { return *m_regions[size_t(i)].server; }
    QString baseUrl(int i) const { return m_regions[size_t(i)].server->baseUrl(); }
    int size() const { return int(m_regions.size()); }

    // The registry reply listing every region (the same on every server).
    QByteArray registryJson() const;
    // Serves registryJson() (again, after a change of names or orders) from every server.
    void serveRegistry();
    // How region `i` answers /health; `delayMs` delays a healthy answer.
    void setHealth(int i, Health health, int delayMs = 0);
    // Region `i` answers /profile with 200 for `token` and 401 for any other (or for all when empty).
    void setAcceptedToken(int i, const QString &token);
    // Every /health and /profile request the regions received.
    int healthChecks(int i) const { return m_regions[size_t(i)].server->countOf(QStringLiteral("/health")); }
    int profileChecks(int i) const { return m_regions[size_t(i)].server->countOf(QStringLiteral("/profile")); }

private:
    std::vector<Region> m_regions;
};

} // namespace testsupport
