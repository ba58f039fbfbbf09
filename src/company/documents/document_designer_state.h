#pragma once
// What the document designer holds: the draft design being edited (the stored document), the
// reply's options, the flags of the first load and of the running action, and the text language.
// Every edit goes through updateDesign(), which marks the draft as unpublished at once.
#include "company/documents/document_design_types.h"
#include "ui/notifier.h"

#include <QString>

#include <optional>

namespace company {

class DocumentDesignerState : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;

    const DocumentDesign &design() const { return m_design; }
    const DocumentOptions &options() const { return m_options; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    // The first load has succeeded: only then may the draft be sent (else it is an empty design).
    bool loaded() const { return m_loaded; }
    bool hasUnpublishedChanges() const { return m_unpublished; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &textLanguage() const { return m_textLanguage; }

    void updateDesign(DocumentDesign design);
    // The design, the options and the unpublished flag become those of the reply.
    void applyDocumentDesignReply(DocumentDesignReply reply);
    void finishLoad(std::optional<QString> error);
    void setBusy(bool busy);
    void setTextLanguage(const QString &language);

private:
    DocumentDesign m_design;
    DocumentOptions m_options;
    bool m_loading = true;
    bool m_busy = false;
    bool m_loaded = false;
    bool m_unpublished = false;
    std::optional<QString> m_error;
    QString m_textLanguage = QStringLiteral("en");
};

} // namespace company
