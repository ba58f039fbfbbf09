/*
 * Changes the designer's state and tells the listeners afterwards, once the fields of a change are
 * set, so a listener reads a consistent state. The plain setters return early on an equal value,
 * which spares listeners a redraw.
 */
#include "company/sign_in_designer/sign_in_designer_state.h"

#include "company/sign_in_designer/sign_in_design_types.h"
namespace company {

// Does not compare: even a design equal to the current one marks the draft as unpublished and
// notifies.
void SignInDesignerState::updateDesign(settings::SignInPageDesign design)
{
    m_design = std::move(design);
    m_hasUnpublishedChanges = true;
    notifyListeners();
}

void SignInDesignerState::applySignInDesignReply(const SignInDesignReply &reply)
{
    m_design = reply.draft;
    m_hasUnpublishedChanges = reply.hasUnpublishedChanges;
    // A reply without the count leaves the earlier count standing.
    if (reply.googleOnlyMembers)
        m_googleOnlyMembers = *reply.googleOnlyMembers;
    notifyListeners();
}

// With no error this also clears an earlier message; with one, loaded() becomes false even after
// an earlier success.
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
