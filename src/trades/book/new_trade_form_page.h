#pragma once
// The new simulated trade form: a page on which a manager records a trade by hand, with the live
// futures price as reference and the stop loss and take profits as prices or ROI sliders. No
// order reaches an exchange; the backend stores the trade. On success the form returns to its
// initial values, shows the trade number (and the estimated liquidation price when the reply has
// one) and hands the reply to `onTradeCreated`; a failure keeps every field.
//
// The entry time is wall-clock time in the session's zone, the zone the body names.
#include "core/json.h"
#include "trades/book/new_trade_form.h"
#include "trades/book/trade_book_services.h"
#include "trades/book/trade_targets.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <array>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace market { class FuturesPricePoll; }
namespace ui { class BusyRing; class FormField; class SegmentedChoice; }

namespace trades {

class DeviationWarningBox;
class LeverageChip;
class RoiSliderRow;
class TradeBookState;

class SimulatedTradeForm : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "trading_form";
    static constexpr char kNotice[] = "trading_simulated_notice";
    static constexpr char kSymbolPrefix[] = "trading_symbol_";
    static constexpr char kSymbolRetry[] = "trading_symbol_retry";
    static constexpr char kSymbolHelp[] = "trading_symbol_help";
    static constexpr char kDirection[] = "trading_direction";
    static constexpr char kMarginMode[] = "trading_margin_mode";
    static constexpr char kLeverage[] = "trading_leverage";
    static constexpr char kCurrentPrice[] = "trading_current_price";
    static constexpr char kPriceRetry[] = "trading_current_price_retry";
    static constexpr char kEntryPrice[] = "trading_entry_price";
    static constexpr char kEntryWarning[] = "trading_entry_price_warning";
    static constexpr char kEntryTime[] = "trading_entry_time";
    static constexpr char kPercentExplain[] = "trading_percent_explain";
    static constexpr char kStopLoss[] = "trading_sl";
    static constexpr char kTakeProfit[] = "trading_tp";
    static constexpr char kTakeProfit2[] = "trading_tp2";
    static constexpr char kTakeProfit3[] = "trading_tp3";
    static constexpr char kDescription[] = "trading_description";
    static constexpr char kStatus[] = "trading_status";
    static constexpr char kConfidence[] = "trading_confidence";
    static constexpr char kConfidenceLabel[] = "trading_confidence_label";
    static constexpr char kPlaceTrade[] = "trading_place_trade";

    using OnTradeCreated = std::function<void(const StrategyTrade &placed)>;

    // The services' client serves every backend request; its timers repeat the price poll.
    SimulatedTradeForm(TradeBookServices services, OnTradeCreated onTradeCreated, QWidget *parent = nullptr);
    ~SimulatedTradeForm() override;

    // The form's values as they would be sent now.
    NewTradeValues values() const;
    QString symbol() const { return m_symbol; }
    QStringList symbols() const;
    bool symbolsLoading() const;
    bool symbolsFailed() const;
    bool isSubmitting() const { return m_submitting; }
    QDateTime entryTime() const { return m_entryTime; }
    market::FuturesPricePoll &pricePoll() const { return *m_poll; }
    TradeBookState &state() const { return *m_state; }

    void selectTradeSymbol(const QString &symbol);
    void setDirection(const QString &direction);
    QCoro::Task<void> loadTradeSymbols();
    QCoro::Task<void> submitSimulatedTrade();
    QCoro::Task<void> pickEntryTime();

protected:
    void retranslate() override;
    void restyle() override;

private:
    enum Target { Sl, Tp, Tp2, Tp3 };

    void applyPrefill(const LeveragePrefill &prefill);
    TradeTargetInputs targetInputs() const;
    QDateTime minuteNow() const;
    // Re-runs the checks of the filled target fields (after the entry price or the direction).
    void revalidateTargets();
    void validateTarget(int target);
    bool validateAll();
    QString problemText(std::optional<NewTradeProblem> problem) const;
    // The errors, the entry time, the confidence label and what depends on the inputs.
    void applyState();
    void refreshSymbolField();
    void refreshPriceField();
    // What depends on the inputs: chips, explanation, sliders, deviation warning, button.
    void refreshDerived();
    void resetForm();
    void showMessage(const QString &text);

    TradeBookState *m_state = nullptr;
    OnTradeCreated m_onTradeCreated;
    market::FuturesPricePoll *m_poll = nullptr;

    QString m_symbol;
    QString m_direction = QStringLiteral("LONG");
    QString m_marginMode = QStringLiteral("CROSS");
    QString m_status = QStringLiteral("open");
    int m_confidence = kNewTradeConfidenceStart;
    QDateTime m_entryTime;
    bool m_submitting = false;

    QLabel *m_title = nullptr;
    QLabel *m_notice = nullptr;
    QLabel *m_symbolLabel = nullptr;
    QComboBox *m_symbolBox = nullptr;
    QLabel *m_symbolError = nullptr;
    QLabel *m_symbolHelp = nullptr;
    ui::BusyRing *m_symbolRing = nullptr;
    QToolButton *m_symbolRetry = nullptr;
    QLabel *m_directionLabel = nullptr;
    QComboBox *m_directionBox = nullptr;
    QLabel *m_marginLabel = nullptr;
    ui::SegmentedChoice *m_marginChoice = nullptr;
    ui::FormField *m_leverage = nullptr;
    QLabel *m_leverageHelp = nullptr;
    QList<LeverageChip *> m_chips;
    ui::FormField *m_currentPrice = nullptr;
    QLabel *m_priceHelp = nullptr;
    ui::BusyRing *m_priceRing = nullptr;
    QToolButton *m_priceRetry = nullptr;
    QLabel *m_priceLock = nullptr;
    ui::FormField *m_entryPrice = nullptr;
    DeviationWarningBox *m_entryWarning = nullptr;
    QLabel *m_entryTimeLabel = nullptr;
    QPushButton *m_entryTimeButton = nullptr;
    QLabel *m_percentExplain = nullptr;
    std::array<ui::FormField *, 4> m_targets{};
    std::array<RoiSliderRow *, 4> m_rois{};
    std::array<std::optional<NewTradeProblem>, 4> m_targetProblems{};
    std::optional<NewTradeProblem> m_leverageProblem;
    std::optional<NewTradeProblem> m_entryProblem;
    bool m_symbolMissing = false;
    QLabel *m_descriptionLabel = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_statusLabel = nullptr;
    QComboBox *m_statusBox = nullptr;
    QLabel *m_confidenceLabel = nullptr;
    QSlider *m_confidenceSlider = nullptr;
    QPushButton *m_place = nullptr;
    ui::BusyRing *m_placeRing = nullptr;
};

} // namespace trades
