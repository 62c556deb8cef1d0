#pragma once

// The pages of the settings window as small widgets that only hold their
// controls (named as in the window description), and the network list's
// model. The window fills them, reads them back and reacts to them.

#include "uDiagpkt.h"

#include <QAbstractTableModel>
#include <QString>
#include <QWidget>

#include <string_view>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableView;

namespace tessaro {

class OperatorNameTable;

namespace settingsui {

template <class W>
W *Named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
// A text beyond the language key table.
QString SettingsText(std::string_view key, std::string_view english);
// The accessible name of a control, from its caption.
void Describe(QWidget *w, const QString &text);
// A label and its field: the label's text, its buddy, the field's name.
void LabelFor(QLabel *label, QWidget *field, const QString &text);
void SetText(QAbstractButton *b, const QString &text);

}  // namespace settingsui

// The network list over the modem's list buffer: one row per entry, four
// columns, forbidden networks in grey and the others in blue.
class TNetworkListModel : public QAbstractTableModel {
public:
    TNetworkListModel(const TPLMNList &list, const OperatorNameTable &table, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The buffer changed: show `rows` rows.
    void Reset(int rows);

private:
    const TPLMNList &list_;
    const OperatorNameTable &table_;
    int rows_ = 0;
};

class TGeneralPage : public QWidget {
public:
    explicit TGeneralPage(QWidget *parent = nullptr);
    QLineEdit *m_edtCenter;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3;
    QPushButton *Button10;
    QLabel *lblCenter;
    QGroupBox *grpSMS;
};

class TNetworkPage : public QWidget {
public:
    explicit TNetworkPage(QWidget *parent = nullptr);
    QComboBox *cbxConnectionType;
    QPushButton *btnConnectionTypeSelect;  // hidden; the type change runs through it
    QGroupBox *gbxChooseNetwork;
    QRadioButton *rbtnAutoNetworkSelection, *rbtnManualNetworkSelection;
    QPushButton *btnNetworkSearch, *btnNetworkSelectionSave;
    QTableView *lsvNetworkList;
    QLabel *lblConnectionType;
};

class TConnectionPage : public QWidget {
public:
    explicit TConnectionPage(QWidget *parent = nullptr);
    QComboBox *optMSIEDefConn;
    QPushButton *btnUMTSDefaultProfileSave;
    QListWidget *ConnList;
    QLineEdit *entEntryName, *entUsername, *ePassWord, *edtStaticAPN;
    QComboBox *m_cbxPDPType;
    QPushButton *btnCreateProfile, *btnSaveProfile, *btnDeleteProfile;
    // Opens the provider chooser of the connection wizard; hidden until the
    // wizard's library is linked and wired.
    QPushButton *btnChooseProvider;
    QLabel *lblDefault, *lblList, *lblName, *lblUser, *lblPassword, *lblAPN, *lblPDPType;
};

class TCDMAPage : public QWidget {
public:
    explicit TCDMAPage(QWidget *parent = nullptr);
    QListWidget *lstCDMAProfileList;
    QComboBox *cbxCDMADefaultProfileSelection;
    QPushButton *btnCDMADefaultProfileSave;
    QLineEdit *edtCDMAProfileName, *edtDialNumber, *edtUsername, *edtPassword;
    QPushButton *btnCDMANewProfile, *btnCDMAUpdateProfile, *btnCDMADeleteProfile;
    QLabel *lblDefault, *lblName, *lblNumber, *lblUser, *lblPassword;
};

class TToolPage : public QWidget {
public:
    explicit TToolPage(QWidget *parent = nullptr);
    QGroupBox *grpPIN, *grpWindow;
    QCheckBox *cbxPinEnableU, *chbNewPinInsertCheckU;
    QLabel *lblNewPinU, *lblConfirmPinU;
    QLineEdit *edtNewPinCodeU, *edtConfirmPinCodeU;
    QPushButton *btnNewPinSaveU;
    QCheckBox *cbxMinimized, *cbxLaunchWindow;
    QPushButton *btntoolSave;
};

}  // namespace tessaro
