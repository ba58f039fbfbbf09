#pragma once
// The page of every sign-in style screen in the company's sign-in page design: the screen hands
// over its title, its form and builders for the optional elements it offers; the frame places
// logo, title, subtitle, form and elements by the design's layout and paints the design's colours.
// Without a design of its own it follows the published one in the site settings.
#include "settings/auth_design_theme.h"
#include "settings/sign_in_page_design.h"
#include "ui/screen.h"

#include <QPushButton>

#include <QColor>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace QCoro { template<typename T> class Task; }
namespace settings {
class CompanySiteSettings;
class LocaleController;
}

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
using settings::authDesignText;

// More than one language is allowed (the site's list when it has one, else the company's).
bool hasLanguageChoice(const settings::LocaleController &locale);
// The menu label of a language tag: "繁" for zh_Hant, "BM" for ms, "简" for zh ("簡" while the
// interface is in Traditional Chinese), "EN" for anything else.
QString signInLanguageLabel(const QString &tag, bool interfaceTraditional);

// The pictures of one designed page, fetched once by id from the public picture address
// (authDesignImageUrl) without a token. A picture that fails to load stays empty.
class SignInPictures : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The picture when it has arrived; an empty image while loading or after a failure. The
    // first call for an id starts its load.
    QImage picture(const QString &id);
    bool failed(const QString &id) const { return m_failed.contains(id); }

Q_SIGNALS:
    void pictureArrived(const QString &id);

private:
    QCoro::Task<void> load(QString id);

    QMap<QString, QImage> m_images;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
};

// A widget that draws one picture of the design, by its id; `pictureArrived` runs when that picture
// has loaded.
class SignInPictureWidget : public QWidget {
    Q_OBJECT
public:
    QString pictureId() const { return m_id; }
    bool hasPicture() const;

protected:
    SignInPictureWidget(SignInPictures &pictures, QString pictureId, QWidget *parent);
    virtual void pictureArrived() = 0;

    SignInPictures &m_pictures;
    QString m_id;
};

// The design's background picture scaled to cover the area, under black at overlay / 100
// (the black layer stays when the picture is missing). Holds the content laid over it.
class SignInBackgroundImage : public SignInPictureWidget {
    Q_OBJECT
public:
    SignInBackgroundImage(SignInPictures &pictures, QString pictureId, int overlay, double radius = 0,
                          QWidget *parent = nullptr);
    void setVeil(int overlay, double radius);

protected:
    void paintEvent(QPaintEvent *event) override;
    void pictureArrived() override { update(); }

private:
    int m_overlay;
    double m_radius;
};

// The company logo: as high as its size, as wide as the picture's proportions ask.
class SignInLogo : public SignInPictureWidget {
    Q_OBJECT
public:
    SignInLogo(SignInPictures &pictures, QString pictureId, int height, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void pictureArrived() override;

private:
    int m_height;
};

// The main button of a designed screen's form ("Login"): drawn in the design's button style
// (filled, outline or tonal, with its colours and corner radius) once the frame hands it the
// design's look; the application's filled button until then.
class SignInMainButton : public QPushButton {
    Q_OBJECT
public:
    explicit SignInMainButton(QWidget *parent = nullptr);
    void setLook(const settings::AuthDesignTheme &look);
    const std::optional<settings::AuthDesignTheme> &look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<settings::AuthDesignTheme> m_look;
};

// The language picker of the sign-in screens: the allowed languages, following the locale
// controller; it takes no room while fewer than two languages are allowed.
class SignInLanguageMenu : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kMenu[] = "auth_language";

    explicit SignInLanguageMenu(settings::LocaleController &locale, QWidget *parent = nullptr);
    QComboBox *menu() const { return m_menu; }

protected:
    void retranslate() override;
    void restyle() override;

private:
    void refresh();

    settings::LocaleController &m_locale;
    QLabel *m_icon;
    QComboBox *m_menu;
};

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
    static constexpr char kTopBar[] = "auth_top_bar";
    static constexpr char kLayoutPrefix[] = "auth_layout_";
    static constexpr char kElementPrefix[] = "auth_element_";

    // `form` is kept across rebuilds and owned by the frame. Without `design` the frame follows
    // the published design of `site`.
    SignInPageFrame(const settings::CompanySiteSettings &site, QString title, QWidget *form,
                    SignInElementBuilders builders, std::optional<settings::SignInPageDesign> design = std::nullopt,
                    bool showBack = false, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // A design edit that keeps the page's structure (layout, pictures, elements, the width's
    // geometry, which texts show) updates the page in place; any other edit builds it again.
    void setDesign(std::optional<settings::SignInPageDesign> design);
    // The theme the design is laid over; without one the application's theme.
    void setBaseTheme(std::optional<ui::Theme> base);
    ui::Theme baseTheme() const;
    // The design's look over the base theme, as the page shows it now.
    const settings::AuthDesignTheme &look() const { return m_look; }
    // How many times the page was built (construction, rebuilds).
    int builds() const { return m_builds; }
    const settings::SignInPageDesign &design() const { return m_design; }
    SignInFrameGeometry geometry() const { return m_geometry; }
    SignInPictures &pictures() { return *m_pictures; }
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
    bool keepsStructure(const settings::SignInPageDesign &before) const;
    void updateInPlace();
    void addElements(QVBoxLayout *column, settings::SignInElementPosition position, bool centred);
    QWidget *buildHeader(bool inPanel);
    QWidget *buildTopBar(const settings::AuthDesignTheme &theme);
    void placeTopBar();
    QColor pageColor() const;

    const settings::CompanySiteSettings &m_site;
    QString m_title;
    QPointer<QWidget> m_form;
    SignInElementBuilders m_builders;
    std::optional<settings::SignInPageDesign> m_givenDesign;
    settings::SignInPageDesign m_design;
    std::optional<ui::Theme> m_baseTheme;
    settings::AuthDesignTheme m_look;
    int m_builds = 0;
    bool m_showBack;
    SignInFrameGeometry m_geometry;
    SignInPictures *m_pictures;
    QWidget *m_body = nullptr;
    QPointer<QWidget> m_topBar;
    bool m_barOverBody = false;   // the side panel or the full picture reaches under the top bar
    bool m_rebuildQueued = false;
};

} // namespace auth
