/*
 * Builds and runs a one-line password input with an eye button at its end. The constructor lays
 * out the row and gives the input its own style, which supplies the mask character. From then on
 * m_obscured decides what is shown: setObscured() stores it, switches the echo mode and has
 * retranslate() and restyle() redo the button's tooltip and icon. Both read the flag, so it must
 * be set before they run.
 */
#include "auth/password_field.h"

#include "l10n/catalogue.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProxyStyle>
#include <QToolButton>

namespace auth {
namespace {

// Hides each character behind the same mask on every platform.
class PasswordMaskStyle : public QProxyStyle {
public:
    explicit PasswordMaskStyle(QChar mask) : m_mask(mask) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Qt asks for the mask as a character code, so '*' is returned as 42.
        if (hint == SH_LineEdit_PasswordCharacter)
            return m_mask.unicode();
        // A delay of 0 masks a typed character at once; some platform styles leave the last one
        // readable for a moment.
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar m_mask;
};

} // namespace

PasswordField::PasswordField(QWidget *parent, QChar maskCharacter) : ui::Screen(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingXs);
    m_input = new QLineEdit;
    m_input->setMinimumHeight(ui::kControlHeight);
    auto *maskStyle = new PasswordMaskStyle(maskCharacter);
    // QWidget::setStyle() takes no ownership, so the field is made the parent and deletes the
    // style.
    maskStyle->setParent(this);
    m_input->setStyle(maskStyle);
    m_input->setEchoMode(QLineEdit::Password);
    m_input->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    row->addWidget(m_input, 1);
    m_toggle = ui::keyed(new QToolButton, QString::fromLatin1(kToggle));
    m_toggle->setFocusPolicy(Qt::NoFocus);
    m_toggle->setAutoRaise(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_toggle);
    setFocusProxy(m_input);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setObscured(!m_obscured); });
    applyTextsAndStyle();
    setObscured(true);
}

QString PasswordField::text() const { return m_input->text(); }

void PasswordField::setObscured(bool obscured)
{
    m_obscured = obscured;
    m_input->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    retranslate();
    restyle();
}

void PasswordField::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // The texts name what a press will do: while the password is hidden, the tooltip offers to
    // show it.
    m_toggle->setToolTip(m_obscured ? l.showPassword() : l.hidePassword());
    m_toggle->setAccessibleName(m_toggle->toolTip());
}

void PasswordField::restyle()
{
    const QColor color = ui::theme().colors().onSurfaceVariant;
    m_toggle->setIcon(ui::materialIcon(m_obscured ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                                       color, ui::kSmallIconSize));
    m_toggle->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
}

void PasswordField::setHint(const QString &text)
{
    m_input->setPlaceholderText(text);
    m_input->setAccessibleName(text);
}

} // namespace auth
