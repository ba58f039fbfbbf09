#pragma once
// The one editor of a simulated trade, in a bottom sheet: while the trade is open, its stop loss,
// take profits, description and confidence are saved, or it is closed at an exit price; a closed
// trade shows only its title and "Closed". One request at a time; success closes the sheet with
// true and its message outlives the sheet; a failure keeps every field.
#include "core/json.h"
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

namespace trades {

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

    TradeEditorDialog(auth::SessionState &session, api::ApiClient &client, json::Object trade, bool closeFirst,
                      QWidget *parent = nullptr);

    bool isSaving() const { return m_saving; }
    TradeEditorValues values() const;
    QCoro::Task<void> submitTradeUpdate(bool closing);

protected:
    void retranslate() override;

private:
    void showMessage(const QString &text);
    void updateState();
    QString problemText(TargetProblem problem) const;

    auth::SessionState &m_session;
    api::ApiClient &m_client;
    json::Object m_trade;
    bool m_open = false;
    bool m_saving = false;
    int m_confidence = 80;
    QLabel *m_title = nullptr;
    QLabel *m_closedLabel = nullptr;
    QLineEdit *m_sl = nullptr;
    QLineEdit *m_tp = nullptr;
    QLineEdit *m_tp2 = nullptr;
    QLineEdit *m_tp3 = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_confidenceLabel = nullptr;
    QSlider *m_confidenceSlider = nullptr;
    QPushButton *m_save = nullptr;
    QCheckBox *m_closeSwitch = nullptr;
    QWidget *m_closeFields = nullptr;
    QLineEdit *m_exitPrice = nullptr;
    QLineEdit *m_exitReason = nullptr;
    QPushButton *m_closeButton = nullptr;
    QList<QLabel *> m_fieldLabels;
};

// Shows the editor in a modal bottom sheet; true when the trade was saved or closed, false when
// the sheet was dismissed.
QCoro::Task<bool> openTradeEditor(QWidget *context, auth::SessionState &session, api::ApiClient &client,
                                  json::Object trade, bool closeFirst = false);

} // namespace trades
