#include "company/sign_in_designer/sign_in_designer_state.h"

namespace company {

void SignInDesignerState::updateDesign(settings::SignInPageDesign design)
{
    m_design = std::move(design);
    m_hasUnpublishedChanges = true;
    notifyListeners();
}

void SignInDesignerState::applySignInDesignReply(const json::Object &reply)
{
    m_design = settings::parseSignInPageDesign(json::find(reply, QStringLiteral("draft")));
    const json::Value *unpublished = json::find(reply, QStringLiteral("has_unpublished_changes"));
    m_hasUnpublishedChanges = unpublished && unpublished->is_bool() && unpublished->as_bool();
    const json::Value *google = json::find(reply, QStringLiteral("google_only_members"));
    if (google && google->is_number())
        m_googleOnlyMembers = google->is_double() ? qint64(google->as_double()) : google->to_number<qint64>();
    notifyListeners();
}

void SignInDesignerState::finishLoad(std::optional<QString> error)
{
    m_loading = false;
    m_loaded = !error;
    m_error = std::move(error);
    notifyListeners();
}

void SignInDesignerState::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    notifyListeners();
}

void SignInDesignerState::setTextLanguage(const QString &language)
{
    if (m_textLanguage == language)
        return;
    m_textLanguage = language;
    notifyListeners();
}

void SignInDesignerState::setPreviewPage(PreviewPage page)
{
    if (m_previewPage == page)
        return;
    m_previewPage = page;
    notifyListeners();
}

void SignInDesignerState::setPreviewWidth(double width)
{
    if (m_previewWidth == width)
        return;
    m_previewWidth = width;
    notifyListeners();
}

void SignInDesignerState::setPreviewBrightness(ui::Brightness brightness)
{
    if (m_previewBrightness == brightness)
        return;
    m_previewBrightness = brightness;
    notifyListeners();
}

} // namespace company
