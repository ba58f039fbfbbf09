/*
 * Creates one state per alert job and hands it to closures in the setup, which own it jointly,
 * while the jobs themselves borrow a raw pointer.
 */
#include "services/data_sync_notification_service/background_alert_jobs.h"

#include <memory>

namespace services {

void installBackgroundAlertJobs(DataSyncService::Setup &setup, PriceAlertTextFn priceTexts,
                                DivergenceTextFn divergenceTexts)
{
    auto prices = std::make_shared<BackgroundPriceAlertState>();
    auto divergences = std::make_shared<BackgroundRsiDivergenceState>();
    const DataSyncDeps deps = setup.deps;
    setup.priceAlertJob = [deps, prices, priceTexts]() { return backgroundPriceAlertJob(deps, prices.get(), priceTexts); };
    setup.rsiDivergenceJob = [deps, divergences, divergenceTexts]() {
        return backgroundRsiDivergenceJob(deps, divergences.get(), divergenceTexts);
    };
    // Only the load times are cleared; the lists, the price job's rate-limit pause and the
    // notified divergence keys survive.
    setup.forgetAlertLists = [prices, divergences] {
        prices->lastLoadedAt.reset();
        divergences->lastLoadedAt.reset();
    };
}

} // namespace services
