/*
 * Lets a company change the look of its documents, see it in a preview, and save or publish it.
 * The design controls hand edit a whole design with one key changed; it goes into m_state, whose
 * change signal runs showState, which writes the state back into the controls. Server work runs in
 * detached coroutines, and replies carrying a design enter through applyDesignReply. m_textsStale
 * and m_textsBuiltFor decide when the text boxes are rebuilt, and tickets of m_mount tell a
 * resumed coroutine whether the screen is still there.
 */
#include "company/documents/document_designer_screen.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/common/company_admin_helpers.h"
#include "company/common/confirmed_action.h"
#include "company/common/company_api.h"
#include "company/common/designer_kit.h"
#include "company/documents/document_design_types.h"
#include "company/documents/document_preview_view.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "platform/save_bytes.h"
#include "settings/color_picker_dialog.h"
#include "settings/market_colors.h"
#include "settings/sign_in_page_design.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_body.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/tappable_row.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace company {

using L = l10n::AppLocalizations;

namespace {

// `rule` has no test of its own and takes the last return, so a role added to documentColorRoles
// would show the label of `rule` until it is named here.
QString colorLabel(const L &l, const QString &role)
{
    if (role == u"accent") return l.docDesignColorAccent();
    if (role == u"heading") return l.docDesignColorHeading();
    if (role == u"text") return l.docDesignColorText();
    if (role == u"muted") return l.docDesignColorMuted();
    if (role == u"table_header") return l.docDesignColorTableHeader();
    if (role == u"table_header_text") return l.docDesignColorTableHeaderText();
    if (role == u"panel") return l.docDesignColorPanel();
    return l.docDesignColorRule();
}

// `signature` is the flag left for the last return; the tests have to cover the rest of
// documentFlags.
QString flagLabel(const L &l, const QString &flag)
{
    if (flag == u"registration") return l.docDesignShowRegistration();
    if (flag == u"address") return l.docDesignShowAddress();
    if (flag == u"telephone") return l.docDesignShowTelephone();
    if (flag == u"email") return l.docDesignShowEmail();
    if (flag == u"website") return l.docDesignShowWebsite();
    if (flag == u"stamp") return l.docDesignShowStamp();
    if (flag == u"bill_to_email") return l.docDesignShowBillToEmail();
    if (flag == u"payment_details") return l.docDesignShowPaymentDetails();
    if (flag == u"computer_generated") return l.docDesignShowComputerGenerated();
    return l.docDesignShowSignature();
}

// rebuildTextBoxes uses the result twice, as the small label above a box and as the box's
// accessible name. `signature_label` is the key left for the last return.
QString textLabel(const L &l, const QString &key)
{
    if (key == u"invoice_title") return l.docDesignTextInvoiceTitle();
    if (key == u"receipt_title") return l.docDesignTextReceiptTitle();
    if (key == u"credit_title") return l.docDesignTextCreditTitle();
    if (key == u"report_title") return l.docDesignTextReportTitle();
    if (key == u"thanks") return l.docDesignTextThanks();
    if (key == u"footer_note") return l.docDesignTextFooterNote();
    return l.docDesignTextSignatureLabel();
}

QString kindLabel(const L &l, const QString &kind)
{
    if (kind == u"invoice") return l.docDesignKindInvoice();
    if (kind == u"receipt") return l.docDesignKindReceipt();
    if (kind == u"credit_note") return l.docDesignKindCreditNote();
    return l.docDesignKindPnlReport();
}

// Each text language in its own name, whatever the application's language.
QString languageName(const QString &code)
{
    if (code == u"ms") return QStringLiteral("Bahasa Melayu");
    if (code == u"zh") return QStringLiteral("简体中文");
    if (code == u"zh_Hant") return QStringLiteral("繁體中文");
    return QStringLiteral("English");
}

// The font names are the fonts' own.
const QList<std::pair<QString, QString>> &fontChoices()
{
    // The first of each pair is stored in the design and kept as the item's data, by which
    // showState finds the item; the second is only shown.
    static const QList<std::pair<QString, QString>> fonts{{QStringLiteral("noto_sans"), QStringLiteral("Noto Sans")},
                                                          {QStringLiteral("noto_serif"), QStringLiteral("Noto Serif")},
                                                          {QStringLiteral("open_sans"), QStringLiteral("Open Sans")},
                                                          {QStringLiteral("lato"), QStringLiteral("Lato")}};
    return fonts;
}

QLabel *fieldLabel()
{
    QLabel *label = ui::label(ui::TextRole::BodyStrong);
    label->setWordWrap(true);
    return label;
}

} // namespace

DocumentDesignerScreen::DocumentDesignerScreen(DocumentDesignerServices services, QWidget *parent)
    : ui::Screen(parent), m_services(services)
{
    setObjectName(QString::fromLatin1(kScreen));
    ui::PageScaffold scaffold(this, kTitle);
    m_title = designerTitle(scaffold);
    // The first five keys and the texts passed in retranslate run in the same order: unpublished
    // label, history, reset, save, publish.
    m_actions = new DesignerActionBars(scaffold, {kUnpublished, kHistory, kReset, kSave, kPublish, kBottomBar}, this);
    m_actions->setTopIconButtons(true);

    m_body = designerLoadingBody(kLoading, kError, m_error);

    // The editor: the settings list and, from 1000 px, the preview column beside it in equal halves.
    m_editor = new QWidget;
    auto *row = new QHBoxLayout(m_editor);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *listContent = new QWidget;
    m_list = new QVBoxLayout(listContent);
    m_list->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    m_list->setSpacing(ui::kSpacingM);
    m_intro = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    m_intro->setWordWrap(true);
    m_list->addWidget(m_intro);
    // The position in this array ties a section to its builder below and to its title in
    // retranslate, so the three places have to change together.
    const char *sectionKeys[] = {kTemplateSection, kColoursSection, kShowsSection, kTextsSection};
    for (int i = 0; i < 4; ++i) {
        auto *section = new DesignerSection(sectionKeys[i], i == 0);
        m_sections << section;
        m_list->addWidget(section);
    }
    buildTemplateSection(m_sections[0]->body());
    buildColoursSection(m_sections[1]->body());
    buildShowsSection(m_sections[2]->body());
    buildTextsSection(m_sections[3]->body());
    // One preview column serves both layouts. It starts in the list, and placeForWidth moves it to
    // the scroll area made below once the screen is wide enough.
    m_previewColumn = buildPreviewColumn();
    m_list->addWidget(m_previewColumn);
    m_list->addStretch();
    m_listScroll = ui::keyed(ui::plainScrollArea(listContent), QString::fromLatin1(kSettings));
    row->addWidget(m_listScroll, 1);
    auto *previewContent = new QWidget;
    auto *previewColumn = new QVBoxLayout(previewContent);
    previewColumn->setContentsMargins(ui::kSpacingL, ui::kSpacingL, ui::kSpacingL, ui::kSpacingL);
    previewColumn->addStretch();
    m_previewScroll = ui::keyed(ui::plainScrollArea(previewContent), QString::fromLatin1(kPreviewArea));
    row->addWidget(m_previewScroll, 1);
    m_body->addWidget(m_editor);
    scaffold.addBody(m_body);
    scaffold.column()->addWidget(m_actions->bottomBar());

    connect(m_actions, &DesignerActionBars::historyRequested, this,
            [this] { start(openHistory(), "Loading the document design history failed: "); });
    connect(m_actions, &DesignerActionBars::resetRequested, this,
            [this] { start(resetToStandardLook(), "Resetting the document design failed: "); });
    connect(m_actions, &DesignerActionBars::saveRequested, this,
            [this] { start(saveDesign(false), "Saving the document design failed: "); });
    connect(m_actions, &DesignerActionBars::publishRequested, this,
            [this] { start(saveDesign(true), "Publishing the document design failed: "); });
    connect(&m_state, &ui::Notifier::changed, this, &DocumentDesignerScreen::showState);

    // Placing comes first, then the texts and styles, which need the widgets built above. The load
    // starts last, when the state's signal is connected and its reply finds a complete screen.
    placeForWidth();
    applyTextsAndStyle();
    start(loadDesign(), "Loading the document design failed: ");
}

// Tickets taken from m_mount stop being valid here, which is how a coroutine resumed after the
// screen has gone, as in chooseColor, knows not to touch `this`.
DocumentDesignerScreen::~DocumentDesignerScreen() { m_mount.unmount(); }

bool DocumentDesignerScreen::actionsInTopBar() const { return m_actions->inTopBar(); }

// Runs a coroutine that no caller waits for. The prefixes passed in this class name the action and
// end in ": ", so that the reason can follow.
void DocumentDesignerScreen::start(QCoro::Task<void> task, const char *failurePrefix)
{
    ui::startDetached(this, std::move(task), failurePrefix);
}

// The controls here share one path: a choice makes a copy of the stored design with one key
// replaced and passes it to edit. The segmented choices get their options in retranslate, because
// the labels depend on the language; the font names do not, so that list is filled here once.
void DocumentDesignerScreen::buildTemplateSection(QVBoxLayout *body)
{
    m_templateLabel = fieldLabel();
    body->addWidget(m_templateLabel);
    m_template = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kTemplate));
    m_template->setFitsLabels(true);
    body->addWidget(m_template);
    // `value` is the first string of the option given to setOptions, for example "modern", and not
    // its translated label.
    connect(m_template, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        edit(withDocumentValue(m_state.design().document, QStringLiteral("template"), json::str(value.toString())));
    });

    m_fontLabel = fieldLabel();
    body->addWidget(m_fontLabel);
    m_font = ui::keyed(new QComboBox, QString::fromLatin1(kFont));
    for (const auto &[wire, name] : fontChoices())
        m_font->addItem(name, wire);
    body->addWidget(m_font);
    m_fontHint = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_fontHint->setWordWrap(true);
    body->addWidget(m_fontHint);
    // activated comes from the user's choice and not from setCurrentIndex, so showing a stored
    // font makes no edit. What is stored is the item's data, "noto_serif" rather than "Noto
    // Serif".
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            edit(withDocumentValue(m_state.design().document, QStringLiteral("font"), json::str(m_font->itemData(index).toString())));
    });

    m_paperLabel = fieldLabel();
    body->addWidget(m_paperLabel);
    m_paper = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kPaper));
    m_paper->setFitsLabels(true);
    body->addWidget(m_paper);
    connect(m_paper, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        edit(withDocumentValue(m_state.design().document, QStringLiteral("paper"), json::str(value.toString())));
    });

    m_logoLabel = fieldLabel();
    body->addWidget(m_logoLabel);
    m_logoPosition = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kLogoPosition));
    m_logoPosition->setFitsLabels(true);
    body->addWidget(m_logoPosition);
    // The logo's choices lie one level deeper than template and paper. Choosing "right" replaces
    // `position` alone and keeps `size` and `show_name` in the same section.
    connect(m_logoPosition, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        edit(withDocumentSectionValue(m_state.design().document, QStringLiteral("logo"), QStringLiteral("position"), json::str(value.toString())));
    });
    m_logoSize = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kLogoSize));
    m_logoSize->setFitsLabels(true);
    body->addWidget(m_logoSize);
    connect(m_logoSize, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        edit(withDocumentSectionValue(m_state.design().document, QStringLiteral("logo"), QStringLiteral("size"), json::str(value.toString())));
    });
    m_showName = ui::keyed(new QCheckBox, QString::fromLatin1(kShowName));
    body->addWidget(m_showName);
    // Unlike activated, toggled also fires when the program calls setChecked, so showState has to
    // block this box while it writes the state into it.
    connect(m_showName, &QCheckBox::toggled, this, [this](bool on) {
        edit(withDocumentSectionValue(m_state.design().document, QStringLiteral("logo"), QStringLiteral("show_name"), json::Value(on)));
    });
}

void DocumentDesignerScreen::buildColoursSection(QVBoxLayout *body)
{
    // The list gives the rows their order on the screen, while m_colorRows serves to find a row by
    // its role later.
    for (const QString &role : documentColorRoles()) {
        ui::TappableRow *row = designerColorRow(QString::fromLatin1(kColorPrefix) + role);
        connect(row, &QAbstractButton::clicked, this, [this, role] { start(chooseColor(role), "Choosing a document colour failed: "); });
        body->addWidget(row);
        m_colorRows.insert(role, row);
    }
}

void DocumentDesignerScreen::buildShowsSection(QVBoxLayout *body)
{
    for (const QString &flag : documentFlags()) {
        auto *box = ui::keyed(new QCheckBox, QString::fromLatin1(kShowPrefix) + flag);
        // Unticking stores false rather than removing the key, so a flag once touched stays in the
        // design; documentFlag reads both as off.
        connect(box, &QCheckBox::toggled, this, [this, flag](bool on) {
            edit(withDocumentSectionValue(m_state.design().document, QStringLiteral("show"), flag, json::Value(on)));
        });
        body->addWidget(box);
        m_flags.insert(flag, box);
    }
}

// Makes only an empty holder for the text boxes. They depend on the language, the limits and the
// stored texts, so showState has them filled in by rebuildTextBoxes.
void DocumentDesignerScreen::buildTextsSection(QVBoxLayout *body)
{
    m_textsHint = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    m_textsHint->setWordWrap(true);
    body->addWidget(m_textsHint);
    m_language = ui::keyed(new QComboBox, QString::fromLatin1(kLanguage));
    for (const QString &code : documentLanguages())
        m_language->addItem(languageName(code), code);
    body->addWidget(m_language);
    // Choosing a language changes which texts are shown, not the design. showState then finds that
    // m_textsBuiltFor differs and rebuilds the boxes; the preview and the sample files use the
    // same language.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_state.setTextLanguage(m_language->itemData(index).toString());
    });
    m_textBoxes = new QWidget;
    auto *boxes = new QVBoxLayout(m_textBoxes);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(ui::kSpacingS);
    body->addWidget(m_textBoxes);
}

// The column is returned without a parent, and the widget whose layout takes it becomes its owner.
// The buttons fetch an exact sample from the server, while m_preview below them is an
// approximation that follows the design as it is edited.
QWidget *DocumentDesignerScreen::buildPreviewColumn()
{
    auto *column = ui::keyed(new QWidget, QString::fromLatin1(kPreviewColumn));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ui::kSpacingS);
    auto *buttons = new QWidget;
    auto *flow = new ui::FlowLayout(buttons, ui::kSpacingS, ui::kSpacingS);
    flow->setContentsMargins(0, 0, 0, 0);
    m_previewAsPdf = ui::label(ui::TextRole::BodyStrong);
    flow->addWidget(m_previewAsPdf);
    for (const QString &kind : documentPreviewKinds()) {
        QPushButton *button = ui::keyed(ui::button(ui::ButtonRole::Outlined), QString::fromLatin1(kPreviewPrefix) + kind);
        connect(button, &QPushButton::clicked, this, [this, kind] { start(previewAsPdf(kind), "Fetching a sample document failed: "); });
        flow->addWidget(button);
        m_previewButtons.insert(kind, button);
    }
    layout->addWidget(buttons);
    m_previewNote = ui::label(ui::TextRole::BodySmall, QString(), ui::Tone::Muted);
    m_previewNote->setWordWrap(true);
    layout->addWidget(m_previewNote);
    m_preview = new ApproximateDocumentPreview;
    layout->addWidget(m_preview, 0, Qt::AlignHCenter);
    return column;
}

// Replaces the boxes with new ones for the current language, filled from the state, so a text that
// was typed before comes back. The object names end in key and language, for example "thanks_ms".
void DocumentDesignerScreen::rebuildTextBoxes()
{
    const L &l = l10n::catalogueOf(this);
    const QString language = m_state.textLanguage();
    m_textsBuiltFor = language;
    m_textsStale = false;
    auto *boxes = static_cast<QVBoxLayout *>(m_textBoxes->layout());
    // The old boxes leave the layout and the search by name at once, but are deleted only later
    // from the event loop, as one of them may still be handling an event. Without the new parent,
    // two boxes of the same name could stand side by side until then.
    for (QWidget *child : m_textBoxes->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    for (const QString &key : documentTextKeys()) {
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(ui::kSpacingXxs);
        column->addWidget(ui::label(ui::TextRole::BodySmall, textLabel(l, key), ui::Tone::Muted));
        const QString objectName = QString::fromLatin1(kTextPrefix) + key + QLatin1Char('_') + language;
        const QString stored = documentText(m_state.design().document, language, key);
        const std::optional<int> limit = documentTextLimit(m_state.options(), key);
        // Keeps the language the box was built for, so a change goes there whatever is selected
        // since. The design is read afresh at each change, so typing in one box keeps what was
        // typed in the others.
        const auto changed = [this, language, key](const QString &value) {
            edit(withDocumentText(m_state.design().document, language, key, value));
        };
        if (key == u"footer_note") {
            auto *note = ui::keyed(new QPlainTextEdit(stored), objectName);
            note->setTabChangesFocus(true);
            note->setAccessibleName(textLabel(l, key));
            const int line = note->fontMetrics().lineSpacing();
            note->setMinimumHeight(line * 2 + ui::kSpacingL);
            note->setMaximumHeight(line * 5 + ui::kSpacingL);
            connect(note, &QPlainTextEdit::textChanged, this, [note, changed, limit] {
                QString text = note->toPlainText();
                // QPlainTextEdit has no length limit of its own, so the excess is cut here: with a
                // limit of 10, pasting 14 characters into an empty box leaves the first 10. The
                // blocker keeps setPlainText from running this handler again, and the cursor,
                // which that call sends to the start, is put at the end. The design is then
                // updated once, with the shortened text.
                if (limit && text.size() > *limit) {
                    text.truncate(*limit);
                    const QSignalBlocker block(note);
                    note->setPlainText(text);
                    note->moveCursor(QTextCursor::End);
                }
                changed(text);
            });
            column->addWidget(note);
        } else {
            auto *line = ui::keyed(new QLineEdit(stored), objectName);
            // This may shorten the text shown, but textEdited comes only from the user's editing,
            // so the design keeps its stored text until then.
            if (limit)
                line->setMaxLength(*limit);
            line->setAccessibleName(textLabel(l, key));
            connect(line, &QLineEdit::textEdited, this, changed);
            column->addWidget(line);
        }
        boxes->addWidget(box);
    }
}

// The user's changes to the design come together here, each as a complete document and not as a
// difference. Keys that the controls do not know are carried along because the callers start from
// the stored document.
void DocumentDesignerScreen::edit(json::Object design)
{
    m_state.updateDesign(DocumentDesign{std::move(design)});
}

void DocumentDesignerScreen::retranslate()
{
    const L &l = l10n::catalogueOf(this);
    m_title->setText(l.documentDesigner());
    m_actions->setTexts({l.authDesignUnpublished(), l.authDesignHistory(), l.authDesignResetToDefault(), l.authDesignSaveDraft(),
                         l.authDesignPublish()});
    // Texts of another length can change whether the title fits beside the actions, so the place
    // is worked out again, once a first placement has been made.
    if (m_placed)
        placeForWidth();
    m_intro->setText(l.docDesignIntro());
    m_sections[0]->setTitle(l.docDesignTemplate());
    m_sections[1]->setTitle(l.docDesignColours());
    m_sections[2]->setTitle(l.docDesignWhatShows());
    m_sections[3]->setTitle(l.docDesignYourTexts());
    m_templateLabel->setText(l.docDesignTemplate());
    {
        // The options are replaced to change their labels; the stored names stay the same in each
        // language. The blockers keep a signal sent meanwhile from being taken for the user's
        // choice, and showState sets the selections again at the end.
        const QSignalBlocker b1(m_template), b2(m_paper), b3(m_logoPosition), b4(m_logoSize);
        m_template->setOptions({{QStringLiteral("classic"), QString(), l.docDesignClassic()},
                                {QStringLiteral("modern"), QString(), l.docDesignModern()},
                                {QStringLiteral("minimal"), QString(), l.docDesignMinimal()}});
        m_paper->setOptions({{QStringLiteral("A4"), QString(), QStringLiteral("A4")},
                             {QStringLiteral("LETTER"), QString(), l.docDesignLetter()}});
        m_logoPosition->setOptions({{QStringLiteral("left"), QString(), l.docDesignLeft()},
                                    {QStringLiteral("center"), QString(), l.docDesignCentre()},
                                    {QStringLiteral("right"), QString(), l.docDesignRight()}});
        m_logoSize->setOptions({{QStringLiteral("small"), QString(), l.docDesignSmall()},
                                {QStringLiteral("medium"), QString(), l.docDesignMedium()},
                                {QStringLiteral("large"), QString(), l.docDesignLarge()}});
    }
    m_template->setAccessibleName(l.docDesignTemplate());
    m_fontLabel->setText(l.docDesignFont());
    m_font->setAccessibleName(l.docDesignFont());
    m_fontHint->setText(l.docDesignFontHint());
    m_paperLabel->setText(l.docDesignPaperSize());
    m_paper->setAccessibleName(l.docDesignPaperSize());
    m_logoLabel->setText(l.docDesignLogo());
    m_showName->setText(l.docDesignShowName());
    for (auto it = m_colorRows.cbegin(); it != m_colorRows.cend(); ++it) {
        // A row made by designerColorRow has to hold children called "name", "value" and "dot".
        // The name depends on the language and is set here; the other two depend on the design and
        // are set in showState.
        it.value()->findChild<QLabel *>(QStringLiteral("name"))->setText(colorLabel(l, it.key()));
        it.value()->setAccessibleName(colorLabel(l, it.key()));
    }
    for (auto it = m_flags.cbegin(); it != m_flags.cend(); ++it)
        it.value()->setText(flagLabel(l, it.key()));
    m_textsHint->setText(l.docDesignTextsHint());
    m_language->setAccessibleName(l.docDesignTextLanguage());
    m_previewAsPdf->setText(l.docDesignPreviewAsPdf());
    for (auto it = m_previewButtons.cbegin(); it != m_previewButtons.cend(); ++it)
        it.value()->setText(kindLabel(l, it.key()));
    m_previewNote->setText(l.docDesignPreviewNote());
    // The labels of the text boxes are set only when the boxes are built, so they are marked stale
    // for showState to build them again in the new language.
    m_textsStale = true;
    showState();
}

void DocumentDesignerScreen::restyle()
{
    m_actions->restyle();
    for (DesignerSection *section : m_sections)
        section->restyle();
    // The icons are made in the theme's primary colour and would keep the old one after a change
    // of theme unless they were made again.
    const ui::ColorScheme &c = ui::theme().colors();
    for (auto it = m_previewButtons.cbegin(); it != m_previewButtons.cend(); ++it)
        it.value()->setIcon(ui::materialIcon(it.key() == u"pnl_report" ? QStringLiteral("table_chart") : QStringLiteral("picture_as_pdf"),
                                             c.primary, ui::kSmallIconSize));
}

void DocumentDesignerScreen::resizeEvent(QResizeEvent *event)
{
    ui::Screen::resizeEvent(event);
    placeForWidth();
}

// Adds up what the title bar would need with the actions in it, wherever they stand now. If the
// answer followed their present place, moving them could change it, and they might go back and
// forth.
bool DocumentDesignerScreen::titleFitsBesideActions() const
{
    // The bar's row as it would stand with the actions at its end and the whole title.
    QWidget *bar = m_title->parentWidget();
    // The holder of the actions is found as the parent of the label named kUnpublished. If the
    // bar, the holder or the layout is not there, nothing can be measured, and the true result
    // leaves the decision to the width alone.
    const QList<QLabel *> unpublished = bar ? bar->findChildren<QLabel *>(QString::fromLatin1(kUnpublished)) : QList<QLabel *>();
    QWidget *actions = unpublished.isEmpty() ? nullptr : unpublished.first()->parentWidget();
    if (!bar || !actions || !bar->layout())
        return true;
    const QLayout *row = bar->layout();
    const QMargins margins = row->contentsMargins();
    // The title counts with the full width of its text and one spare pixel, because the label
    // itself may already be narrower than its text.
    int need = margins.left() + margins.right() + m_title->fontMetrics().horizontalAdvance(m_title->text()) + 1;
    int items = 0;
    for (int i = 0; i < row->count(); ++i) {
        QWidget *w = row->itemAt(i)->widget();
        // Hidden widgets take no room and are passed over, except the holder of the actions, which
        // has to count even while it is hidden.
        if (!w || w == m_title || (w != actions && w->isHidden()))
            continue;
        need += w->sizeHint().width();
        ++items;
    }
    // The title is not among `items`, so the number of gaps equals the number of other widgets. A
    // 300 px title beside widgets of 40 and 200 px, with a spacing of 8 and no margins, needs 301
    // + 240 + 16 = 557 px.
    need += row->spacing() * items;
    return need <= width();
}

// A title that does not fit is handled by passing a width just under kDesignerTopBarActionsWidth,
// however wide the screen is. This runs on a resize, after new texts and from showState, since the
// unpublished label also takes room.
void DocumentDesignerScreen::placeForWidth()
{
    // The actions stand in the title bar from 720 px, while the whole title still fits beside
    // them (with unsaved changes their label takes room: the title was cut to "Docum" at 800 px);
    // otherwise they move to the bar along the bottom.
    m_actions->place(titleFitsBesideActions() ? width() : std::min(width(), kDesignerTopBarActionsWidth - 1));
    const bool beside = width() >= kDocumentDesignerSideBySideWidth;
    // The preview is moved only when the limit is crossed, not at each step of a resize. m_placed
    // lets the first call through even if m_previewBeside happens to hold the right value already.
    if (m_placed && beside == m_previewBeside)
        return;
    m_placed = true;
    m_previewBeside = beside;
    auto *previewColumn = static_cast<QVBoxLayout *>(m_previewScroll->widget()->layout());
    if (beside) {
        // Adding the column to this layout takes it out of the list and gives it a new parent, so
        // it is in one place at a time. Index 0 puts it above the stretch.
        previewColumn->insertWidget(0, m_previewColumn);
    } else {
        m_list->insertWidget(m_list->count() - 1, m_previewColumn);
    }
    // When hidden, the preview area takes no room, and the list gets the full width instead of
    // half.
    m_previewScroll->setVisible(beside);
}

// Runs when the state announces a change and at the end of retranslate. It reads the state and
// writes to the widgets, never the other way, and blocks the controls it sets so that showing a
// value cannot come back as an edit.
void DocumentDesignerScreen::showState()
{
    showDesignerLoad(m_body, m_error, m_editor, m_state.loading(), m_state.error());
    const bool idle = !m_state.loading() && !m_state.busy();
    // The label has to be shown or hidden before placeForWidth measures the title bar, or the
    // actions would be placed for the previous state.
    m_actions->setUnpublished(m_state.hasUnpublishedChanges());
    placeForWidth();
    // Nothing that would replace the company's design is offered until its draft has loaded.
    m_actions->setEnabled(idle, idle && m_state.loaded());
    for (QPushButton *button : m_previewButtons)
        button->setEnabled(!m_state.busy());

    const json::Object &d = m_state.design().document;
    {
        // Without the blocker on m_showName, showing a design whose name is hidden would fire
        // toggled and store the value as if the user had chosen it. The flags are blocked one by
        // one below for the same reason.
        const QSignalBlocker b1(m_template), b2(m_paper), b3(m_logoPosition), b4(m_logoSize), b5(m_font), b6(m_showName),
            b7(m_language);
        m_template->setSelected(documentTemplate(d));
        m_paper->setSelected(documentPaper(d));
        m_logoPosition->setSelected(documentLogoPosition(d));
        m_logoSize->setSelected(documentLogoSize(d));
        // A stored font that is not among fontChoices gives index -1 and an empty box. The design
        // keeps its value until the user picks another.
        m_font->setCurrentIndex(m_font->findData(documentFont(d)));
        m_showName->setChecked(documentShowsName(d));
        m_language->setCurrentIndex(m_language->findData(m_state.textLanguage()));
        for (auto it = m_flags.cbegin(); it != m_flags.cend(); ++it) {
            const QSignalBlocker block(it.value());
            it.value()->setChecked(documentFlag(d, it.key()));
        }
    }
    for (auto it = m_colorRows.cbegin(); it != m_colorRows.cend(); ++it) {
        // For a role that is absent or unreadable this shows the default colour without storing
        // it.
        const QColor color = documentColor(d, it.key());
        static_cast<DesignerColorDot *>(it.value()->findChild<QWidget *>(QStringLiteral("dot")))->setColor(color);
        it.value()->findChild<QLabel *>(QStringLiteral("value"))->setText(settings::hexColorText(color));
    }
    // An edit makes neither test true, so the box being typed in keeps its cursor and is not
    // removed during its own signal. A reply from the server or new label texts set m_textsStale.
    if (m_textsStale || m_textsBuiltFor != m_state.textLanguage())
        rebuildTextBoxes();
    m_preview->setDesign(d, m_state.textLanguage());
}

// The screen's question; what is still shown after it is checked by the action.
QCoro::Task<bool> DocumentDesignerScreen::confirm(QString question)
{
    return confirmDesignerAction(this, std::move(question), kConfirm, kCancel);
}

QCoro::Task<void> DocumentDesignerScreen::loadDesign()
{
    ScreenLoad load;
    // The temporary CompanyApi lives until the awaited call has finished, because both belong to
    // one full expression; split in two statements, it would need a named variable.
    load.fetch = [this]() -> QCoro::Task<json::Object> { co_return co_await CompanyApi(m_services.client).fetchDocumentDesign(); };
    load.apply = [this](json::Object reply) { applyDesignReply(reply); };
    // A failed load gives no passing message. finish puts it into the state, from where showState
    // hands it to the body of the page.
    load.showFailure = false;
    load.finish = [this](const std::optional<QString> &failure) { m_state.finishLoad(failure); };
    return runScreenLoad(actionHost(), std::move(load));
}

// Lends the screen to the shared runners of loads and actions. The busy mark is kept in m_state,
// so showState can disable the buttons by it while an action runs.
ActionHost DocumentDesignerScreen::actionHost()
{
    ActionHost host(this, m_mount, m_services.session, m_services.client);
    host.busy = [this] { return m_state.busy(); };
    host.setBusy = [this](bool on) { m_state.setBusy(on); };
    host.message = ActionMessage::ReplaceCurrent;
    return host;
}

void DocumentDesignerScreen::applyDesignReply(const json::Object &reply)
{
    // Set before the state takes the reply, because a showState run by its change signal must
    // already find the mark. Otherwise the boxes would go on showing the texts from before the
    // reply.
    m_textsStale = true;
    m_state.applyDocumentDesignReply(parseDocumentDesignReply(reply));
}

// Serves both buttons: publishing asks first, saving a draft does not. The test at the start stops
// a save before the load, when the state holds no design of the company yet.
QCoro::Task<void> DocumentDesignerScreen::saveDesign(bool publish)
{
    if (!m_state.loaded())
        co_return;
    ConfirmedAction action;
    if (publish)
        action.ask = [this] { return confirm(l10n::catalogueOf(this).docDesignPublishQuestion()); };
    // The document is read when the call runs and not when the button is pressed. It is sent
    // whole, including keys this screen has no control for.
    action.call = [this, publish](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanyApi(m_services.client).saveDocumentDesign(m_state.design().document, publish);
    };
    action.apply = [this, publish](json::Object reply) {
        applyDesignReply(reply);
        const L &l = l10n::catalogueOf(this);
        return publish ? l.docDesignPublished() : l.authDesignDraftSaved();
    };
    co_await runConfirmedAction(actionHost(), std::move(action));
}

// The call sends no design; the reply brings the one that replaces the draft, and it is applied in
// the same way as after a save.
QCoro::Task<void> DocumentDesignerScreen::resetToStandardLook()
{
    ConfirmedAction action;
    action.ask = [this] { return confirm(l10n::catalogueOf(this).authDesignResetQuestion()); };
    action.call = [this](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        co_return co_await CompanyApi(m_services.client).resetDocumentDesign();
    };
    action.apply = [this](json::Object reply) {
        applyDesignReply(reply);
        return l10n::catalogueOf(this).docDesignPublished();
    };
    // This method is no coroutine itself: the action is moved into the runner's task, so nothing
    // of it remains in this frame when the method returns.
    return runConfirmedAction(actionHost(), std::move(action));
}

QCoro::Task<void> DocumentDesignerScreen::openHistory()
{
    DesignerHistoryFlow flow;
    flow.keys = {kHistoryList, kVersionPrefix, kLoadPrefix, kConfirm, kCancel};
    flow.fetch = [this]() -> QCoro::Task<json::Object> { co_return co_await CompanyApi(m_services.client).fetchDocumentDesignHistory(); };
    // The time zone is copied when the history is opened, so the dates in the list are all written
    // in the same one.
    flow.describe = [this, zone = m_services.session.timezone()](const json::Object &version, DesignerVersionRow &row) {
        const L &l = l10n::catalogueOf(this);
        // The badge takes the accent colour of that version's own design, not of the draft, so
        // versions can be told apart by colour.
        row.badge = documentColor(designSection(version, QStringLiteral("design")), QStringLiteral("accent"));
        row.badgeInk = QColor(Qt::white);
        row.icon = QStringLiteral("description");
        // The parts are joined only at the end, so one that is left out leaves no loose separator:
        // a version without a name that was a reset reads as date · reset line.
        QStringList parts{formatServerDateInZone(json::find(version, QStringLiteral("published_at")), zone, l.localeTag())};
        if (const std::optional<QString> by = json::textOf(json::find(version, QStringLiteral("published_by"))))
            parts << *by;
        if (json::textOf(json::find(version, QStringLiteral("action"))) == QStringLiteral("RESET"))
            parts << l.authDesignResetLine();
        row.lines << parts.join(QStringLiteral(" · "));
    };
    flow.restore = [this](qint64 id) -> QCoro::Task<json::Object> {
        co_return co_await CompanyApi(m_services.client).restoreDocumentDesignVersion(id);
    };
    flow.apply = [this](json::Object reply) { applyDesignReply(reply); };
    return runDesignerHistory(actionHost(), std::move(flow));
}

// Despite its name, this gives a workbook for "pnl_report"; the file name and the type both follow
// from `kind`.
QCoro::Task<void> DocumentDesignerScreen::previewAsPdf(QString kind)
{
    ConfirmedAction action;
    // The preview is a file to save, not a reply to apply: the call fetches and saves it.
    action.call = [this, kind](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
        // Taken before the request and tested after it. If the screen has closed meanwhile, the
        // bytes are dropped and `this` is not used for the dialog's title.
        const ui::Generation::Ticket ticket = m_mount.ticket();
        // The design as edited now, saved or not, in the language whose texts are edited.
        const QByteArray bytes = co_await CompanyApi(m_services.client)
                                     .fetchDocumentPreview(m_state.design().document, kind, m_state.textLanguage(), m_services.session.timezone());
        if (ticket)
            co_await platform::saveBytesToChosenFile(bytes, documentPreviewMimeType(kind), documentPreviewFileName(kind),
                                                     l10n::catalogueOf(this).docDesignPreviewAsPdf());
        co_return json::Object{};
    };
    action.apply = [](json::Object) { return QString(); };
    return runConfirmedAction(actionHost(), std::move(action));
}

// The role is taken by value because the coroutine is suspended while the picker is open, and a
// reference to the caller's string might not last that long.
QCoro::Task<void> DocumentDesignerScreen::chooseColor(QString role)
{
    const ui::Generation::Ticket ticket = m_mount.ticket();
    const QColor initial = documentColor(m_state.design().document, role);
    const std::optional<settings::Argb> chosen = co_await settings::pickColor(this, initial.rgba());
    // A closed screen and a cancelled picker both end without an edit. The design is read again
    // afterwards, so a change made meanwhile is kept. A choice of 0x80FF0000 becomes 0xFFFF0000
    // and is stored as "#FF0000".
    if (!ticket || !chosen)
        co_return;
    // The picker may give an alpha; the design keeps colours opaque.
    edit(withDocumentColor(m_state.design().document, role, QColor::fromRgb(QRgb(*chosen) | 0xFF000000u)));
}

} // namespace company
