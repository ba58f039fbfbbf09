#pragma once
// The price alert screens: one coin's alerts with the new-alert editor (SymbolPriceAlertsScreen),
// all of the user's alerts (AllPriceAlertsScreen) and the row of one alert (PriceAlertTile). They
// hold no alert data: everything is read from the run's PriceAlertMonitor, and every change is
// asked of it.
#include "alerts/price_alert.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace ui {
class BusyRing;
class FormSave;
class PageBar;
class TappableRow;
}

namespace alerts {

class PriceAlertMonitor;

// "Once only", "Once a day", "Every time" and their descriptions.
QString priceAlertFrequencyLabel(const QWidget *context, PriceAlertFrequency frequency);
QString priceAlertFrequencyDescription(const QWidget *context, PriceAlertFrequency frequency);

class PriceAlertTile : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKeyPrefix[] = "price-alert:";
    static constexpr char kSwitchPrefix[] = "price-alert-switch:";
    static constexpr char kDeletePrefix[] = "price-alert-delete:";
    static QString keyOf(qint64 id) { return QString::fromLatin1(kKeyPrefix) + QString::number(id); }
    static QString switchKeyOf(qint64 id) { return QString::fromLatin1(kSwitchPrefix) + QString::number(id); }
    static QString deleteKeyOf(qint64 id) { return QString::fromLatin1(kDeletePrefix) + QString::number(id); }

    PriceAlertTile(const PriceAlert &alert, PriceAlertMonitor &monitor, bool showSymbol,
                   std::function<void(const PriceAlert &)> onEdit, QWidget *parent = nullptr);

    const PriceAlert &alert() const { return m_alert; }
    QString titleText() const;
    QString subtitleText() const;

private:
    QCoro::Task<void> switchTo(bool on);
    QCoro::Task<void> remove();
    void showFailure(const char *prefix);

    PriceAlert m_alert;
    PriceAlertMonitor &m_monitor;
    bool m_showSymbol;
    std::function<void(const PriceAlert &)> m_onEdit;
    ui::TappableRow *m_row;
    QLabel *m_title;
    QLabel *m_subtitle;
    QCheckBox *m_switch;
};

class SymbolPriceAlertsScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kBack[] = "alert-page-back";
    static constexpr char kCurrent[] = "price-alert-current";
    static constexpr char kDirection[] = "price-alert-direction";
    static constexpr char kMinus[] = "price-alert-minus";
    static constexpr char kPrice[] = "price-alert-price";
    static constexpr char kPlus[] = "price-alert-plus";
    static constexpr char kFarAway[] = "price-alert-far-away";
    static constexpr char kProblem[] = "price-alert-problem";
    static constexpr char kSlider[] = "price-alert-slider";
    static constexpr char kSliderLabel[] = "price-alert-slider-label";
    static constexpr char kFrequency[] = "price-alert-frequency";
    static constexpr char kFrequencyChoicePrefix[] = "price-alert-frequency:";
    static constexpr char kCreate[] = "price-alert-create";
    // A refused new alert: under the price when the refusal names it, else above Create.
    static constexpr char kPriceError[] = "price-alert-price-error";
    static constexpr char kCreateMessage[] = "price-alert-create-message";
    static constexpr char kDeleteAll[] = "price-alerts-delete-all";
    static constexpr char kDeleteAllConfirm[] = "price-alerts-delete-all-confirm";
    static constexpr char kAllAlerts[] = "price-alerts-all";
    static constexpr char kEmpty[] = "price-alerts-empty";
    static QString frequencyChoiceKey(PriceAlertFrequency f)
    {
        return QString::fromLatin1(kFrequencyChoicePrefix) + priceAlertFrequencyWire(f);
    }

    // `rsiDivergenceCard`: the coin's RSI divergence card, placed at the end (may be null).
    // `openAllAlerts`: opens the All alerts screen on top.
    SymbolPriceAlertsScreen(PriceAlertMonitor &monitor, QString symbol, std::optional<double> referencePrice,
                            QWidget *rsiDivergenceCard, std::function<void(QWidget *from)> openAllAlerts,
                            QWidget *parent = nullptr);
    ~SymbolPriceAlertsScreen() override;

    const QString &symbol() const { return m_symbol; }
    bool isUp() const { return m_isUp; }
    double percent() const { return m_percent; }
    PriceAlertFrequency frequency() const { return m_frequency; }
    bool saving() const { return m_saving; }
    // How many times the tiles were built (a monitor notice that changes no alert builds none).
    int tileBuilds() const { return m_tileBuilds; }

    std::optional<double> currentPrice() const;
    // Sets the field to `price` rounded for the sheet; 0 or less is ignored.
    void setAlertEditorPrice(double price, bool keepPercent = false);
    void loadAlertIntoEditor(const PriceAlert &alert);

protected:
    void retranslate() override;
    void restyle() override;
    void showEvent(QShowEvent *event) override;

private:
    void onMonitorChanged();
    void refresh(bool keepPercent = false);
    // The coin's tiles again when its alerts changed (always when `force`d: a new language).
    void rebuildTiles(bool force = false);
    void step(int sign);
    QCoro::Task<void> create();
    QCoro::Task<void> deleteAll();
    QCoro::Task<void> chooseFrequency();
    void showText(const QString &text);

    PriceAlertMonitor &m_monitor;
    QString m_symbol;
    std::optional<double> m_referencePrice;
    std::function<void(QWidget *)> m_openAllAlerts;
    bool m_isUp = true;
    double m_percent = 0;
    PriceAlertFrequency m_frequency = PriceAlertFrequency::once;
    bool m_saving = false;
    bool m_watching = false;

    ui::PageBar *m_header;
    QPushButton *m_allAlerts;
    QScrollArea *m_scroll;
    QLabel *m_current;
    QLabel *m_directionIcon;
    QLabel *m_direction;
    QToolButton *m_minus;
    QLabel *m_fieldIcon;
    QLineEdit *m_price;
    QToolButton *m_plus;
    QWidget *m_farAwayRow;
    QLabel *m_farAwayIcon;
    QLabel *m_farAway;
    QLabel *m_problem;
    QSlider *m_slider;
    QLabel *m_sliderLabel;
    QLabel *m_frequencyHeading;
    ui::TappableRow *m_frequencyRow;
    QLabel *m_frequencyLabel;
    QLabel *m_frequencyChevron;
    ui::FormSave *m_form;
    QPushButton *m_create;
    ui::BusyRing *m_createRing;
    QLabel *m_note;
    QLabel *m_alertsHeading;
    QPushButton *m_deleteAll;
    QVBoxLayout *m_tiles;
    QLabel *m_empty;
    std::optional<QList<PriceAlert>> m_tilesShown;
    int m_tileBuilds = 0;
};

class AllPriceAlertsScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kBack[] = "alert-page-back";
    static constexpr char kEmpty[] = "all-price-alerts-empty";

    explicit AllPriceAlertsScreen(PriceAlertMonitor &monitor, QWidget *parent = nullptr);

protected:
    void retranslate() override;

    int tileBuilds() const { return m_tileBuilds; }

private:
    void rebuild(bool force = false);

    PriceAlertMonitor &m_monitor;
    ui::PageBar *m_header;
    QScrollArea *m_scroll;
    QVBoxLayout *m_tiles;
    QLabel *m_empty;
    std::optional<QList<PriceAlert>> m_tilesShown;
    int m_tileBuilds = 0;
};

} // namespace alerts
