// The about box: the application's title, icon and executable file name, a
// credit line, and the home page and mail links, which the shell opens.
#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QPushButton;

class InfoDialog : public QDialog {
public:
    // owner: the main window, over which the box is centred.
    explicit InfoDialog(QWidget* owner);

    QLabel* exeNameLabel() const { return FExeName; }
    QLabel* urlLabel() const { return FURL; }
    QLabel* mailLabel() const { return FMail; }
    QPushButton* okButton() const { return FOK; }

    // The link that lblMail opens: the mail address with the subject naming
    // this executable.
    QUrl mailUrl() const;

    void lblURLClick();
    void lblMailClick();

private:
    void CentreOver(QWidget* owner);

    QLabel* FExeName = nullptr;
    QLabel* FURL = nullptr;
    QLabel* FMail = nullptr;
    QPushButton* FOK = nullptr;
};

// A fresh box each time, shown modally and freed when it closes.
void ShowInfo(QWidget* owner);

// Hands a link to the desktop's shell. A link it cannot open is dropped
// silently; only a failure to hand it over at all shows the "Hi!" box.
void ShellOpen(const QUrl& target, QWidget* owner);

// The executable's file name, without its folder.
QString ExeFileName();
