#pragma once
// The four collapsible sections of the sign-in page designer: "Layout and pictures", "Theme",
// "Elements" and "Text". Every control makes a changed copy of the draft and hands it to the
// state's updateDesign(); only pictures leave the device, through the screen's upload.
#include "company/sign_in_designer/sign_in_designer_state.h"
#include "settings/sign_in_page_design.h"
#include "ui/screen.h"
#include "ui/theme.h"

#include <QMap>
#include <QPointer>
#include <QStringList>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace auth { class SignInPictures; }
namespace ui { class SegmentedChoice; }

namespace company {

inline constexpr qint64 kDesignLogoMaxBytes = 2097152;
inline constexpr qint64 kDesignBackgroundMaxBytes = 8388608;
inline constexpr double kDesignContrastMinimum = 4.5;
inline constexpr int kDesignOverlayMax = 80;
inline constexpr int kDesignOverlayStep = 5;
inline constexpr int kDesignRadiusMax = 28;
inline constexpr int kDesignRadiusStep = 2;
inline constexpr int kDesignThumbnailSize = 56;

// The icon of a layout: a portrait frame, a vertical split, a wallpaper, short text lines.
QString designLayoutIcon(settings::SignInLayout layout);
// The roles ("text", "heading", "link", then "button") that read badly on the design's card (or
// the theme's surface), and the filled button's ink on its primary.
QStringList designContrastProblems(const settings::SignInPageDesign &design, const ui::Theme &base);
// The elements with the one at `from` dropped before the one at `slot` (slot == size: at the end).
QList<settings::SignInPageElement> moveDesignElement(QList<settings::SignInPageElement> elements, int from, int slot);
// The texts with `key` of `language` set to `value`, or removed when it is blank; the language's
// bucket stays, empty or not.
QMap<QString, QMap<QString, QString>> withDesignText(QMap<QString, QMap<QString, QString>> texts, const QString &language,
                                                      const QString &key, const QString &value);

struct DesignTextField {
    const char *key;
    int maxLength;
    int lines;
};
const QList<DesignTextField> &designTextFields();

class DesignerSection;
class ElementCard;

class DesignerSections : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kLayoutSection[] = "auth_design_layout_section";
    static constexpr char kThemeSection[] = "auth-design-theme-section";
    static constexpr char kElementsSection[] = "auth-design-elements-section";
    static constexpr char kTextSection[] = "auth-design-text-section";
    static constexpr char kLayoutPrefix[] = "auth_design_layout_";
    static constexpr char kPicturePrefix[] = "auth_design_picture_";
    static constexpr char kRemovePrefix[] = "auth_design_remove_";
    static constexpr char kUploadPrefix[] = "auth_design_upload_";
    static constexpr char kLogoSize[] = "auth_design_logo_size";
    static constexpr char kLogoSizeLabel[] = "auth-design-logo-size-label";
    static constexpr char kBackgroundUnused[] = "auth_design_background_unused";
    static constexpr char kOverlay[] = "auth_design_overlay";
    static constexpr char kOverlayLabel[] = "auth-design-overlay-label";
    static constexpr char kMode[] = "auth_design_mode";
    static constexpr char kColorPrefix[] = "auth_design_color_";
    static constexpr char kColorClearPrefix[] = "auth-design-color-clear-";
    static constexpr char kContrast[] = "auth_design_contrast";
    static constexpr char kButtonStyle[] = "auth_design_button_style";
    static constexpr char kRadius[] = "auth_design_radius";
    static constexpr char kRadiusLabel[] = "auth-design-radius-label";
    static constexpr char kGoogleWarning[] = "auth_design_google_warning";
    static constexpr char kElementPrefix[] = "auth_design_element_";
    static constexpr char kShowPrefix[] = "auth_design_show_";
    static constexpr char kPositionPrefix[] = "auth_design_position_";
    static constexpr char kStylePrefix[] = "auth_design_style_";
    static constexpr char kHandlePrefix[] = "auth-design-handle-";
    static constexpr char kLanguage[] = "auth_design_language";
    static constexpr char kTextPrefix[] = "auth_design_text_";

    DesignerSections(SignInDesignerState &state, QWidget *parent = nullptr);

    DesignerSection *section(int index) const { return m_sections.value(index); }
    auth::SignInPictures &pictures() const { return *m_pictures; }
    // Moves the element card at `from` to before the card at `slot` (the drop of a drag).
    void dropElement(int from, int slot);
    // The colour chosen for `role` (the picker's answer); nothing clears it.
    void setRoleColor(const QString &role, std::optional<QColor> color);

Q_SIGNALS:
    void uploadRequested(const QString &kind);

protected:
    void retranslate() override;
    void restyle() override;

private:
    void build();
    void sync();
    void rebuildElements();
    void rebuildTexts();
    void edit(const settings::SignInPageDesignChanges &changes);
    QWidget *pictureRow(const QString &kind);
    QWidget *colorRow(const QString &role);

    SignInDesignerState &m_state;
    auth::SignInPictures *m_pictures;
    QList<DesignerSection *> m_sections;
    QList<QAbstractButton *> m_layoutCards;
    QMap<QString, QWidget *> m_thumbnails;
    QMap<QString, QToolButton *> m_removes;
    QMap<QString, QToolButton *> m_uploads;
    QMap<QString, QLabel *> m_pictureTitles;
    QMap<QString, QLabel *> m_pictureHints;
    QLabel *m_logoSizeLabel = nullptr;
    ui::SegmentedChoice *m_logoSize = nullptr;
    QLabel *m_backgroundUnused = nullptr;
    QLabel *m_overlayLabel = nullptr;
    QSlider *m_overlay = nullptr;
    QLabel *m_modeLabel = nullptr;
    ui::SegmentedChoice *m_mode = nullptr;
    QMap<QString, QWidget *> m_colorRows;
    QLabel *m_contrast = nullptr;
    QLabel *m_buttonStyleLabel = nullptr;
    ui::SegmentedChoice *m_buttonStyle = nullptr;
    QLabel *m_radiusLabel = nullptr;
    QSlider *m_radius = nullptr;
    QLabel *m_elementsHelp = nullptr;
    QLabel *m_googleWarning = nullptr;
    QWidget *m_elementList = nullptr;
    QList<settings::SignInPageElement> m_builtElements;
    QLabel *m_textHelp = nullptr;
    ui::SegmentedChoice *m_language = nullptr;
    QWidget *m_textFields = nullptr;
    QString m_builtTextLanguage;
};

} // namespace company
