#pragma once
// What the sign-in page designer holds: the company's draft design being edited, the flags of its
// first load and of the running action, and the Text section's and the preview's choices. Every
// edit goes through updateDesign(), which marks the draft as unpublished at once.
#include "settings/sign_in_page_design.h"
#include "ui/notifier.h"
#include "ui/theme.h"

#include <QString>

#include <optional>

namespace company {

struct SignInDesignReply;

enum class PreviewPage { SignIn, Register, Reset, Verify, Join };

inline constexpr double kPreviewPhoneWidth = 390;
inline constexpr double kPreviewTabletWidth = 768;
inline constexpr double kPreviewDesktopWidth = 1200;
inline constexpr int kPreviewHeight = 800;

class SignInDesignerState : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;

    const settings::SignInPageDesign &design() const { return m_design; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    // A load has succeeded: only then may the draft be sent (else it is the standard design).
    bool loaded() const { return m_loaded; }
    bool hasUnpublishedChanges() const { return m_hasUnpublishedChanges; }
    qint64 googleOnlyMembers() const { return m_googleOnlyMembers; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &textLanguage() const { return m_textLanguage; }
    PreviewPage previewPage() const { return m_previewPage; }
    double previewWidth() const { return m_previewWidth; }
    ui::Brightness previewBrightness() const { return m_previewBrightness; }

    // The draft becomes `design` and counts as unpublished.
    void updateDesign(settings::SignInPageDesign design);
    // The draft, the unpublished flag, and the Google-only count where the reply gives one.
    void applySignInDesignReply(const SignInDesignReply &reply);

    void finishLoad(std::optional<QString> error);
    void setSaving(bool saving);
    void setTextLanguage(const QString &language);
    void setPreviewPage(PreviewPage page);
    void setPreviewWidth(double width);
    void setPreviewBrightness(ui::Brightness brightness);

private:
    settings::SignInPageDesign m_design;
    bool m_loading = true;
    bool m_saving = false;
    bool m_loaded = false;
    bool m_hasUnpublishedChanges = false;
    qint64 m_googleOnlyMembers = 0;
    std::optional<QString> m_error;
    QString m_textLanguage = QStringLiteral("en");
    PreviewPage m_previewPage = PreviewPage::SignIn;
    double m_previewWidth = kPreviewPhoneWidth;
    ui::Brightness m_previewBrightness = ui::Brightness::Light;
};

} // namespace company
