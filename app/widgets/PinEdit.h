#pragma once

#include <QLineEdit>

namespace tessaro {

// An edit for PIN and PUK codes: digits only, at most eight, masked.
// Every other typed character is dropped.
class TPinEdit : public QLineEdit {
public:
    explicit TPinEdit(QWidget *parent = nullptr);
};

// The text of a PIN edit as the controllers take it.
std::string PinText(const QLineEdit *edit);

}  // namespace tessaro
