#pragma once
// The one editor of a simulated trade, in a bottom sheet: while the trade is open, its stop loss,
// take profits, description and confidence are saved, or it is closed at an exit price; a closed
// trade shows only its title and "Closed". The price fields take plain unsigned decimals and say
// under themselves what is wrong before anything is sent. One request at a time, the sheet busy
// and open until it succeeds: success closes the sheet with true and its message outlives the
// sheet; a refusal shows beside the field it names, or on the sheet's message line, and every
// field keeps what was typed.
#include "trades/book/trade_update.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace ui {
class FormField;
class FormSave;
}

namespace trades {

class TradeBookState;

inline constexpr int kTradeEditorMessageMs = 4000;
inline constexpr int kTradeDescriptionMaxLength = 2000;

class TradeEditorDialog : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kEditor[] = "trade-editor";
    static constexpr char kTitle[] = "trade-editor-title";
    static constexpr char kClosedLabel[] = "trade-editor-closed";
    static constexpr char kStopLoss[] = "trade-editor-sl";
    static constexpr char kTakeProfit[] = "trade-editor-tp";
    static constexpr char kTakeProfit2[] = "trade-editor-tp2";
    static constexpr char kTakeProfit3[] = "trade-editor-tp3";
    static constexpr char kDescription[] = "trade-editor-description";
    static constexpr char kConfidence[] = "trade-editor-confidence";
    static constexpr char kConfidenceLabel[] = "trade-editor-confidence-label";
    static constexpr char kSave[] = "trade-editor-save";
    static constexpr char kCloseSwitch[] = "trade-editor-close-switch";
    static constexpr char kExitPrice[] = "trade-editor-exit-price";
    static constexpr char kExitReason[] = "trade-editor-exit-reason";
    static constexpr char kCloseButton[] = "trade-editor-close";
    static constexpr char kMessage[] = "trade-editor-message";

    TradeEditorDialog(auth::SessionState &session, api::ApiClient &client, StrategyTrade trade, bool closeFirst,
                      QWidget *parent = nullptr);

    bool isSaving() const;
    TradeEditorValues values() const;
    // Checks the fields and, when they pass, sends the save (closing false) or the close.
    void submitTradeUpdate(bool closing);

protected:
    void retranslate() override;

private:
    void updateState();
    QString problemText(TargetProblem problem) const;
    // Shows what is wrong under each field; false when something is.
    bool checkFields(const TradeEditorValues &values, bool closing);

    TradeBookState *m_state = nullptr;
    StrategyTrade m_trade;
    bool m_open = false;
    ui::FormSave *m_saving = nullptr;
    int m_confidence = 80;
    QLabel *m_title = nullptr;
    QLabel *m_closedLabel = nullptr;
    ui::FormField *m_sl = nullptr;
    ui::FormField *m_tp = nullptr;
    ui::FormField *m_tp2 = nullptr;
    ui::FormField *m_tp3 = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_confidenceLabel = nullptr;
    QSlider *m_confidenceSlider = nullptr;
    QPushButton *m_save = nullptr;
    QCheckBox *m_closeSwitch = nullptr;
    QWidget *m_closeFields = nullptr;
    ui::FormField *m_exitPrice = nullptr;
    ui::FormField *m_exitReason = nullptr;
    QPushButton *m_closeButton = nullptr;
    QList<QLabel *> m_fieldLabels;
};

// Shows the editor in a modal bottom sheet; true when the trade was saved or closed, false when
// the sheet was dismissed.
QCoro::Task<bool> openTradeEditor(QWidget *context, auth::SessionState &session, api::ApiClient &client,
                                  StrategyTrade trade, bool closeFirst = false);

} // namespace trades
