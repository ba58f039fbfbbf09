#pragma once
// "Fix connection": the small button at the end of a derivatives panel's header while the panel
// could not get its data from the exchange, and the dialog it opens, which explains that the
// network may be blocking the exchange and how to change the device's DNS resolver (the
// application cannot change that setting itself).
#include "ui/future.h"
#include "ui/navigator.h"
#include "ui/screen.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace chart {

inline constexpr char kBinanceHelpDialogKey[] = "price-binance-connection-dialog";
inline constexpr char kBinanceAndroidDnsKey[] = "price-binance-android-dns";
inline constexpr char kBinanceHelpCloseKey[] = "price-binance-connection-close";
// The widest the dialog's text column grows.
inline constexpr int kBinanceHelpMaxWidth = 520;

// The public resolvers the advice names.
inline constexpr char kDnsOverTlsHostA[] = "dns.google";
inline constexpr char kDnsOverTlsHostB[] = "one.one.one.one";
inline constexpr char kDnsAddressA[] = "8.8.8.8";
inline constexpr char kDnsAddressB[] = "1.1.1.1";

// "price-" + panel id + "-binance-help".
QString binanceHelpButtonKey(const QString &panelId);

// The dialog's content: title row, the scrolling advice and the Close button.
class BinanceHelpDialog : public ui::Screen {
    Q_OBJECT
public:
    explicit BinanceHelpDialog(QString appDisplayName, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void retranslate() override;
    void restyle() override;

private:

    QString m_appName;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_intro = nullptr;
    QLabel *m_android = nullptr;
    QLabel *m_manual = nullptr;
    QLabel *m_return = nullptr;
    QPushButton *m_close = nullptr;
};

// Shows the dialog over the window of `context`; completes when it closes.
ui::Future<ui::RouteResult> openBinanceHelpDialog(QWidget *context, const QString &appDisplayName);

// The header button of panel `panelId`: a compact "Fix connection" with a Wi-Fi-off icon that opens
// the dialog. `appDisplayName` is read when the dialog opens.
QPushButton *buildBinanceHelpButton(const QString &panelId, std::function<QString()> appDisplayName,
                                    QWidget *parent = nullptr);
// The button while the panel's failed flag is set, else nothing.
inline QPushButton *binanceHelpAccessory(bool failed, const QString &panelId, std::function<QString()> appDisplayName,
                                         QWidget *parent = nullptr)
{
    return failed ? buildBinanceHelpButton(panelId, std::move(appDisplayName), parent) : nullptr;
}

} // namespace chart
