#pragma once
// The two alert jobs of one service run: their states live as long as the service's setup, and
// leaving the front forgets both alert lists so that the next cycle loads them at once.
#include "services/data_sync_notification_service/background_price_alert_job.h"
#include "services/data_sync_notification_service/background_rsi_divergence_job.h"
#include "services/data_sync_notification_service/data_sync_service.h"

namespace services {

// Fills the setup's price and divergence jobs and its list forgetting, on `setup.deps`.
void installBackgroundAlertJobs(DataSyncService::Setup &setup, PriceAlertTextFn priceTexts,
                                DivergenceTextFn divergenceTexts);

} // namespace services
