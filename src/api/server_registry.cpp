#include "api/server_registry.h"

namespace api {

ServerRegistry::ServerRegistry(QObject *parent) : ui::Notifier(parent) { initServerRegistryDefaults(); }

void ServerRegistry::initServerRegistryDefaults()
{
    m_preference = QStringLiteral("automatic");
    m_currentRegionCode.reset();
    m_switching = false;
    m_status.reset();
    m_regions.clear();
    m_latencies.clear();
}

} // namespace api
