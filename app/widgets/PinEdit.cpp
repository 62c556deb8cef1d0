#include "PinEdit.h"

#include "StatusLogic.h"

#include <QRegularExpressionValidator>

namespace tessaro {

TPinEdit::TPinEdit(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(kPinMaxLength);
    setEchoMode(QLineEdit::Password);
    // One "*" per digit whatever the style's own mask character is.
    setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), this));
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    setContextMenuPolicy(Qt::NoContextMenu);  // no paste of arbitrary text past the validator's view
}

std::string PinText(const QLineEdit *edit) { return edit->text().toStdString(); }

}  // namespace tessaro
