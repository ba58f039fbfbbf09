#pragma once
// The Price/OI thresholds of each timeframe (Settings → Systems): the price and open-interest moves
// within one candle that a label needs, with their defaults and two days of guidance. It loads when
// first shown; users the backend lets edit save the typed values or reset them to the defaults,
// others see them read-only. Values are checked only on Save; the backend has the last word.
#include "analytics/price_oi/price_oi_thresholds_rules.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace ui { class FormField; }

namespace analytics {

class PriceOiThresholdsScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "price-oi-thresholds-title";
    static constexpr char kLoading[] = "price-oi-thresholds-loading";
    static constexpr char kHeading[] = "price-oi-thresholds-heading";
    static constexpr char kExplanation[] = "price-oi-thresholds-explanation";
    static constexpr char kReadOnly[] = "price-oi-thresholds-read-only";
    static constexpr char kSave[] = "price-oi-thresholds-save";
    static constexpr char kReset[] = "price-oi-thresholds-reset";
    // A refused save or reset, above the buttons until the next one.
    static constexpr char kRefusal[] = "price-oi-thresholds-refusal";
    // A timeframe's card is keyed by kCardPrefix and the timeframe; its fields by fieldKey.
    static constexpr char kCardPrefix[] = "price-oi-thresholds-card-";
    static constexpr char kChanged[] = "price-oi-thresholds-changed";
    static constexpr char kDefaults[] = "price-oi-thresholds-defaults";
    static constexpr char kGuidance[] = "price-oi-thresholds-guidance";
    // "price-oi-threshold-<timeframe>-price" or "…-oi": the field's input.
    static QString fieldKey(const QString &timeframe, bool price);

    PriceOiThresholdsScreen(const auth::SessionState &session, api::ApiClient &client, QWidget *parent = nullptr);

    const std::optional<PriceOiThresholds> &reply() const { return m_reply; }
    // The texts of every timeframe seen since the page opened, by timeframe.
    const QHash<QString, ThresholdTexts> &fieldsByTimeframe() const { return m_fields; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }

    QCoro::Task<void> loadPriceOiThresholds();
    // Save (`reset` false: the fields, checked first) or Reset to defaults (`reset` true).
    QCoro::Task<void> saveThresholds(bool reset = false);

protected:
    void retranslate() override;
    void restyle() override;

private:
    void fillThresholdFields(PriceOiThresholds reply);
    void showThresholdsMessage(const QString &text);
    void showThresholdsError(const std::exception &error);
    // Checks every field and shows the messages; true when all pass.
    bool validateFields();
    void rebuild();
    QWidget *thresholdCard(const PriceOiThresholdRow &row);
    QWidget *thresholdField(const QString &timeframe, bool price);

    const auth::SessionState &m_session;
    api::ApiClient &m_client;
    std::optional<PriceOiThresholds> m_reply;
    QHash<QString, ThresholdTexts> m_fields;
    // The messages the last Save left on the fields, by field key.
    QHash<QString, QString> m_errors;
    QString m_refusal;
    bool m_loading = true;
    bool m_saving = false;
    QLabel *m_title = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace analytics
