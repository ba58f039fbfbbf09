#pragma once
// The page of every sign-in style screen in the company's sign-in page design: the screen hands
// over its title, its form and builders for the optional elements it offers; the frame places
// logo, title, subtitle, form and elements by the design's layout and paints the design's colours.
// Without a design of its own it follows the published one in the site settings.
#include "settings/sign_in_page_design.h"
#include "ui/screen.h"

#include <QColor>
#include <QMap>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace settings { class CompanySiteSettings; }

namespace auth {

// Builds one optional element in the style the design gives it.
using SignInElementBuilder = std::function<QWidget *(settings::SignInElementStyle style)>;
using SignInElementBuilders = QMap<QString, SignInElementBuilder>;

// The geometry of the designed page.
inline constexpr int kSignInWideWidth = 900;        // from here the split layout shows its side panel
inline constexpr int kSignInColumnWidth = 460;      // the form column at most
inline constexpr int kSignInMinimalColumnWidth = 380;
inline constexpr int kSignInBandHeight = 140;       // the picture band of a narrow split page
inline constexpr int kSignInPanelMargin = 48;
inline constexpr int kSignInAfterHeaderGap = 18;
inline constexpr int kSignInPanelStretch = 5;       // of nine
inline constexpr int kSignInColumnStretch = 4;      // of nine
inline constexpr double kSignInFullImageCardOpacity = 0.94;
inline constexpr double kSignInPanelLogoScale = 1.25;
inline constexpr int kSignInRadiusLimitForInputs = 16;

// What the frame shows at a width.
struct SignInFrameGeometry {
    bool wide = false;
    bool panel = false;    // split and wide: the side panel carries the header
    bool band = false;     // split and narrow: the picture band above the column
    bool card = false;     // the form column sits on a card
    int columnWidth = kSignInColumnWidth;

    bool operator==(const SignInFrameGeometry &) const = default;
};

SignInFrameGeometry signInFrameGeometry(const settings::SignInPageDesign &design, int width);
// 40, 64 or 96 for "small", "medium" (and anything else), "large"; 1.25 times that in the panel.
int signInLogoHeight(const QString &size, bool inPanel = false);
// The design's text `key` for the language of `localeTag` ("zh-Hant-TW", "ms", "en"): the
// language's own text, or the English one when the language has none; nothing when blank.
std::optional<QString> authDesignText(const settings::SignInPageDesign &design, const QString &localeTag,
                                      const QString &key);
// The language bucket of a locale tag: "zh_Hant", "zh", or the part before the first "-" or "_".
QString authDesignTextBucket(const QString &localeTag);

class SignInPageFrame : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "auth_title";
    static constexpr char kSubtitle[] = "auth_subtitle";
    static constexpr char kCard[] = "auth_card";
    static constexpr char kPanel[] = "auth_panel";
    static constexpr char kBand[] = "auth_band";
    static constexpr char kLogo[] = "auth_logo";
    static constexpr char kBackground[] = "auth_background";
    static constexpr char kBackButton[] = "auth_back";
    static constexpr char kLayoutPrefix[] = "auth_layout_";
    static constexpr char kElementPrefix[] = "auth_element_";

    // `form` is kept across rebuilds and owned by the frame. Without `design` the frame follows
    // the published design of `site`.
    SignInPageFrame(const settings::CompanySiteSettings &site, QString title, QWidget *form,
                    SignInElementBuilders builders, std::optional<settings::SignInPageDesign> design = std::nullopt,
                    bool showBack = false, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setDesign(std::optional<settings::SignInPageDesign> design);
    const settings::SignInPageDesign &design() const { return m_design; }
    SignInFrameGeometry geometry() const { return m_geometry; }
    // Builds the page again (new texts, a changed set of elements).
    void rebuild();

Q_SIGNALS:
    void backRequested();

protected:
    void retranslate() override;
    void restyle() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void readDesign();
    void addElements(QVBoxLayout *column, settings::SignInElementPosition position, bool centred);
    QWidget *buildHeader(bool inPanel);
    QColor pageColor() const;

    const settings::CompanySiteSettings &m_site;
    QString m_title;
    QPointer<QWidget> m_form;
    SignInElementBuilders m_builders;
    std::optional<settings::SignInPageDesign> m_givenDesign;
    settings::SignInPageDesign m_design;
    bool m_showBack;
    SignInFrameGeometry m_geometry;
    QWidget *m_body = nullptr;
    bool m_rebuildQueued = false;
};

} // namespace auth
