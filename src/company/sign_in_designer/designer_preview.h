#pragma once
// The designer's live preview: the real designed frame with the draft, sample forms and elements
// whose actions do nothing, laid out at the simulated width by 800 and scaled into the room there
// is. Edits are drawn once per frame, however many arrive.
#include "company/sign_in_designer/sign_in_designer_state.h"
#include "settings/sign_in_page_design.h"
#include "ui/screen.h"
#include "ui/theme.h"

#include <QPixmap>

class QComboBox;
class QToolButton;

namespace auth { class SignInPageFrame; }
namespace settings { class CompanySiteSettings; }
namespace ui { class SegmentedChoice; }

namespace company {

// The theme the preview lays the design over: a fresh scheme from the application theme's primary
// colour in the chosen brightness (so a design that follows the device shows that brightness, and
// the sample chips and texts take its colours).
ui::Theme previewBaseTheme(const ui::Theme &app, ui::Brightness brightness);

class DesignerPreview : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kPage[] = "auth_design_preview_page";
    static constexpr char kWidth[] = "auth-design-preview-width";
    static constexpr char kBrightness[] = "auth_design_preview_brightness";
    // The scaled picture of the designed frame.
    static constexpr char kFrame[] = "auth_design_preview";
    // The property that marks the sample language and server chips.
    static constexpr char kSampleChip[] = "authDesignSampleChip";

    DesignerPreview(SignInDesignerState &state, const settings::CompanySiteSettings &site, QWidget *parent = nullptr);
    ~DesignerPreview() override;

    auth::SignInPageFrame *frame() const { return m_frame; }
    // The frame as last drawn, at the simulated size.
    const QPixmap &shot() const { return m_shot; }
    // Builds the frame for the state now (what the coalesced render does).
    void renderNow();
    int renders() const { return m_renders; }

protected:
    void retranslate() override;
    void restyle() override;

private:
    void scheduleRender();
    void rebuildFrame();
    void grabShot();
    // The text colour of the sample chips.
    QColor sampleTextColor() const;

    SignInDesignerState &m_state;
    const settings::CompanySiteSettings &m_site;
    QComboBox *m_page = nullptr;
    ui::SegmentedChoice *m_width = nullptr;
    QToolButton *m_brightness = nullptr;
    QWidget *m_box = nullptr;
    auth::SignInPageFrame *m_frame = nullptr;
    PreviewPage m_framePage = PreviewPage::SignIn;
    ui::Theme m_base;                 // of the frame built last
    QColor m_baseSeed;
    ui::Brightness m_baseBrightness = ui::Brightness::Light;
    QPixmap m_shot;
    bool m_renderQueued = false;
    int m_renders = 0;
};

} // namespace company
