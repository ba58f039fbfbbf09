#pragma once
// The region picker: "Automatic" or one of the server regions, with the last measured latency.
// The full form is a row of the Settings screen (with the session's token); the compact form sits
// centred on the sign-in screen (no token, so a region is applied without a session check). Both
// are an empty box while fewer than two regions are known.
#include "ui/screen.h"

#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QStackedWidget;

namespace api { class ServerRegistry; }
namespace l10n { class AppLocalizations; }
namespace ui { class BusyRing; }

namespace settings {

// One choice of the picker: "automatic" or a region code, and its label.
struct RegionOption {
    QString value;
    QString label;
    bool operator==(const RegionOption &) const = default;
};

// "Automatic", then every region in registry order named for the locale, with " · <n>ms" when a
// latency was measured.
QList<RegionOption> serverRegionOptions(const api::ServerRegistry &registry, const l10n::AppLocalizations &texts);
// The preference when it is "automatic" or a listed region, else "automatic".
QString selectedServerRegionValue(const api::ServerRegistry &registry);
// What a finished choice says: success, a refused session, or an unavailable server.
QString serverRegionChoiceMessage(bool switched, const std::optional<QString> &status,
                                  const l10n::AppLocalizations &texts);

// A drop-down whose selected label is painted with its own alignment and elided to fit. Every
// choice moves the application to another server, so a choice is made in the open menu only: the
// arrow keys open it, and the mouse wheel never changes the selection in passing.
class RegionPicker : public QComboBox {
    Q_OBJECT
public:
    explicit RegionPicker(QWidget *parent = nullptr);
    void setLabelAlignment(Qt::Alignment alignment);
    Qt::Alignment labelAlignment() const { return m_alignment; }
    // Small enough that a row can narrow it below its content.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class ServerRegionSettingsTile : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kSelector[] = "server_region_selector";
    static constexpr char kCompactSelector[] = "server_region_compact_selector";
    static constexpr char kCompactPicker[] = "server_region_compact_picker";
    static constexpr char kTitle[] = "server_region_title";
    static constexpr char kGlobe[] = "server_region_globe";
    static constexpr char kBusyRing[] = "server_region_busy";
    static constexpr int kMaxPickerWidth = 220;

    enum class Form { Full, Compact };

    // A choice is checked against the session the registry is bound to (none on the sign-in screen).
    ServerRegionSettingsTile(api::ServerRegistry &registry, Form form, QWidget *parent = nullptr);

    RegionPicker *picker() const { return m_picker; }
    Form form() const { return m_form; }

    // The user chose `value`: nothing when it is the preference, else select it and say how it went.
    QCoro::Task<void> onServerRegionChosen(QString value);

protected:
    void retranslate() override;
    void restyle() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void updateTitle();

    api::ServerRegistry &m_registry;
    Form m_form;
    QWidget *m_row;
    QLabel *m_globe;
    ui::BusyRing *m_ring;
    QWidget *m_ringGap = nullptr;
    QLabel *m_title = nullptr;
    RegionPicker *m_picker;
};

} // namespace settings
