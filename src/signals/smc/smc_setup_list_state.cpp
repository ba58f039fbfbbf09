#include "signals/smc/smc_setup_list_state.h"

#include "core/number_text.h"
#include "signals/signals_api.h"

#include <cmath>

namespace sig {

std::optional<double> smcSetupResult(const json::Object &setup)
{
    const json::Value *v = json::find(setup, QStringLiteral("r_multiple"));
    if (!v || !v->is_number())
        return std::nullopt;
    const double r = v->to_number<double>();
    if (!std::isfinite(r))
        return std::nullopt;
    return r;
}

QString smcSetupResultText(const json::Object &setup)
{
    const std::optional<double> r = smcSetupResult(setup);
    if (!r)
        return QStringLiteral("—");
    return (*r > 0 ? QStringLiteral("+") : QString()) + numtext::fixed(*r, 2) + QStringLiteral("R");
}

SmcSetupListState::SmcSetupListState(SignalsApi &api, TimezoneSource timezone, QObject *parent)
    : ui::Notifier(parent), m_api(api), m_timezone(std::move(timezone))
{
}

SmcSetupListState::~SmcSetupListState()
{
    *m_alive = false;
}

std::vector<json::Object> SmcSetupListState::setupsOf(const QString &direction) const
{
    std::vector<json::Object> out;
    if (!m_setups)
        return out;
    for (const json::Object &setup : *m_setups) {
        if (json::string(json::find(setup, QStringLiteral("direction"))) == direction)
            out.push_back(setup);
    }
    return out;
}

QCoro::Task<void> SmcSetupListState::load()
{
    if (m_api.bearerToken().isEmpty())
        co_return;
    m_setups.reset();
    m_failed = false;
    notifyListeners();
    const std::shared_ptr<bool> alive = m_alive;
    const QString zone = m_timezone ? m_timezone() : QString();
    try {
        auto reading = m_api.fetchSmcSetups(zone, m_windowDays);
        json::Object reply = co_await std::move(reading);
        if (!*alive)
            co_return;
        applySmcSetupsReply(reply);
        co_return;
    } catch (...) {
    }
    if (!*alive)
        co_return;
    m_failed = true;
    notifyListeners();
}

QCoro::Task<void> SmcSetupListState::chooseWindow(int days)
{
    m_windowDays = days;
    notifyListeners();
    auto loading = load();
    co_await std::move(loading);
}

void SmcSetupListState::setSide(const QString &side)
{
    if (m_side == side)
        return;
    m_side = side;
    notifyListeners();
}

void SmcSetupListState::applySmcSetupsReply(const json::Object &reply)
{
    const json::Value *scope = json::find(reply, QStringLiteral("scope"));
    m_companyScope = scope && scope->is_string() && scope->get_string() == "company";
    const json::Value *timeframe = json::find(reply, QStringLiteral("timeframe"));
    m_timeframe = timeframe && !timeframe->is_null() ? json::string(timeframe).value_or(QStringLiteral("15m"))
                                                     : QStringLiteral("15m");
    std::vector<json::Object> setups;
    if (const json::Array *rows = json::array(json::find(reply, QStringLiteral("data")))) {
        for (const json::Value &row : *rows) {
            if (row.is_object())
                setups.push_back(row.get_object());
        }
    }
    m_setups = std::move(setups);
    notifyListeners();
}

} // namespace sig
