/*
 * Keeps one title per token and notifies listeners only on a real change: an equal title or an
 * unknown token stays silent.
 */
#include "chart/state/chart_title_registry.h"

namespace chart {

void ChartTitleRegistry::setChartTitle(quint64 token, ChartTitle title)
{
    const auto it = m_titles.find(token);
    if (it != m_titles.end() && it->second == title)
        return;
    m_titles.insert_or_assign(token, std::move(title));
    notifyListeners();
}

void ChartTitleRegistry::unregisterChartTitle(quint64 token)
{
    if (m_titles.erase(token))
        notifyListeners();
}

// Returns a copy, which stays valid after the entry is replaced or erased.
std::optional<ChartTitle> ChartTitleRegistry::title(quint64 token) const
{
    const auto it = m_titles.find(token);
    if (it == m_titles.end())
        return std::nullopt;
    return it->second;
}

} // namespace chart
