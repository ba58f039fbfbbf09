/*
 * Each method stores all its new values before it notifies, so a listener never reads a
 * half-changed state.
 */
#include "company/documents/document_designer_state.h"

namespace company {

void DocumentDesignerState::updateDesign(DocumentDesign design)
{
    // Equal content is skipped only if the flag is already set; after a reply cleared it, the same
    // design still marks the draft unpublished.
    if (design == m_design && m_unpublished)
        return;
    m_design = std::move(design);
    m_unpublished = true;
    notifyListeners();
}

void DocumentDesignerState::applyDocumentDesignReply(DocumentDesignReply parsed)
{
    m_design = std::move(parsed.draft);
    m_options = std::move(parsed.options);
    m_unpublished = parsed.unpublished;
    notifyListeners();
}

void DocumentDesignerState::finishLoad(std::optional<QString> error)
{
    m_loading = false;
    // A later failed load also turns this back to false.
    m_loaded = !error;
    m_error = std::move(error);
    notifyListeners();
}

void DocumentDesignerState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    notifyListeners();
}

void DocumentDesignerState::setTextLanguage(const QString &language)
{
    if (language == m_textLanguage)
        return;
    m_textLanguage = language;
    notifyListeners();
}

} // namespace company
