#pragma once
// The "All coins" view of the SMC settings dialog: the window selector, then the recorded setups
// of that window as long and short cards with their levels, status and result. Made and loaded
// each time the view is shown; while a load runs only the progress ring shows, so one request is
// under way at a time.
#include "ui/screen.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace settings { struct SummaryCoinCard; }

namespace sig {

class SignalsApi;
struct SmcSetup;
class SmcSetupListState;

using SmcSetupChartButtonFactory =
    std::function<QWidget *(const QString &symbol, const std::optional<QString> &timeframe, int iconSize)>;

// The status chip of a setup: label and colour by `status` (any other, absent included: waiting).
QString smcSetupStatusLabel(const SmcSetup &setup);
QColor smcSetupStatusColor(const SmcSetup &setup);
// One card of the list.
// The setup time shows in the user's time zone `timeZone`.
settings::SummaryCoinCard buildSmcSetupCard(const SmcSetup &setup, const QString &timeZone);
// The label of a window of days: "24h" for one day, else the count and "d".
QString smcWindowLabel(int days);

class SmcSetupListView : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kView[] = "smc-all-coins";
    static constexpr char kWindow[] = "smc-all-coins-window";
    static constexpr char kLoading[] = "smc-all-coins-loading";
    static constexpr char kFailed[] = "smc-all-coins-failed";
    static QString statusChipKey(const SmcSetup &setup);  // "smc-setup-status:<id>"

    SmcSetupListView(SignalsApi &api, std::function<QString()> timezone, SmcSetupChartButtonFactory makeChartButton = {},
                     QWidget *parent = nullptr);
    ~SmcSetupListView() override;

    SmcSetupListState &state() const { return *m_state; }

protected:
    void retranslate() override { rebuild(); }
    void restyle() override { rebuild(); }

private:
    void rebuild();
    QWidget *windowSelector();

    std::function<QString()> m_timezone;
    SmcSetupListState *m_state;
    SmcSetupChartButtonFactory m_makeChartButton;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_body;
};

} // namespace sig
