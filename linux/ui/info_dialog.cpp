/*
 * Builds a small modal box at fixed pixel positions and turns clicks on its two links into URLs
 * for the desktop. The constructor lays out the children and, once the size is fixed, centres the
 * box over its owner. A click runs the handler held by a LinkLabel, which calls back into the
 * dialog; the dialog makes a QUrl from the label's text and passes it to ShellOpen. ShowInfo wraps
 * the whole life of one box.
 */
#include "ui/info_dialog.h"

#include "app/error.h"
#include "app/info_texts.h"
#include "ui/app_icon.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <functional>

namespace {

const char* const kFontFamily = "IPAGothic";
constexpr int kFontPixels = 13;
constexpr int kClientWidth = 296, kClientHeight = 94;

QString FromBytes(const std::string& text)
{
    // The size is passed along, so the text is not cut at a NUL byte.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// A label that runs a handler when it is clicked, as a link.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent)
        , FOnClick(std::move(onClick))
    {
        QFont linkFont = font();
        linkFont.setUnderline(true);
        setFont(linkFont);
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, Qt::blue);
        setPalette(colours);
        setCursor(Qt::PointingHandCursor);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A widget that took the press also gets the release, wherever the pointer is by then.
        // Letting go outside the label therefore takes the click back.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            FOnClick();
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> FOnClick;
};

QLabel* CaptionLabel(const char* text, int top, QWidget* parent)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setGeometry(5, top, 55, 20);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

QString ExeFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

InfoDialog::InfoDialog(QWidget* owner)
    // No close button: the box closes by OK, Enter or Escape.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QString::fromUtf8(morunata::kApplicationTitle));
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPixelSize(kFontPixels);
    // Set before the children are made, because the adjustSize calls below measure the text with
    // the font inherited from here.
    setFont(font);
    setFixedSize(kClientWidth, kClientHeight);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("AppIcon"));
    icon->setGeometry(8, 8, 32, 32);
    icon->setPixmap(AppIcon().pixmap(32, 32));

    FExeName = new QLabel(ExeFileName(), this);
    FExeName->setObjectName(QStringLiteral("lblExeName"));
    FExeName->setTextFormat(Qt::PlainText);
    FExeName->move(48, 8);
    FExeName->adjustSize();
    // adjustSize found the width the text needs; only the height is forced. The line then covers 8
    // to 21 and stays clear of the comment that starts at 24.
    FExeName->resize(FExeName->width(), 13);

    auto* comment = new QLabel(FromBytes(morunata::InfoCredit()), this);
    comment->setObjectName(QStringLiteral("lblComment"));
    comment->setTextFormat(Qt::PlainText);
    comment->move(48, 24);
    comment->adjustSize();
    comment->resize(comment->width(), 13);

    FOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    FOK->setObjectName(QStringLiteral("BitBtn1"));
    FOK->setGeometry(216, 8, 75, 25);
    FOK->setDefault(true);
    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);

    // The lower band: captions right-aligned in a column of their own, the
    // links beside them.
    auto* band = new QWidget(this);
    band->setObjectName(QStringLiteral("Panel1"));
    // The band ends flush with the box: 44 + 50 = 94, which is kClientHeight.
    band->setGeometry(0, 44, kClientWidth, 50);
    auto* captions = new QWidget(band);
    captions->setObjectName(QStringLiteral("Panel2"));
    captions->setGeometry(0, 0, 65, 50);
    // Captions and links sit in two panels with the same top. Using tops 5 and 25 and height 20 in
    // both keeps each caption level with its link, so a change on one side needs the same on the
    // other.
    CaptionLabel("WEBURL:", 5, captions)->setObjectName(QStringLiteral("Label4"));
    CaptionLabel("E-MAIL:", 25, captions)->setObjectName(QStringLiteral("Label3"));
    auto* links = new QWidget(band);
    links->setObjectName(QStringLiteral("Panel3"));
    links->setGeometry(65, 0, kClientWidth - 65, 50);
    FURL = new LinkLabel(FromBytes(morunata::InfoHomePage()), links, [this] { lblURLClick(); });
    FURL->setObjectName(QStringLiteral("lblURL"));
    FURL->setGeometry(5, 5, 221, 20);
    FMail = new LinkLabel(FromBytes(morunata::InfoMailAddress()), links, [this] { lblMailClick(); });
    FMail->setObjectName(QStringLiteral("lblMail"));
    FMail->setGeometry(5, 25, 221, 20);

    FOK->setFocus();
    // Comes after setFixedSize, since the centring works from the box's size().
    CentreOver(owner);
}

// Qt would centre the box by a guess of the frame when no window around is
// framed yet; the owner's own frame is the better guess, being drawn by the
// same window manager.
void InfoDialog::CentreOver(QWidget* owner)
{
    if (!owner)
        return;
    const QWidget* window = owner->window();
    // What the window manager adds around the owner. An owner of 400 x 300 in a frame of 408 x 330
    // gives 8 x 30, so the box of 296 x 94 is centred as if it measured 304 x 124.
    const QSize frame = window->frameGeometry().size() - window->size();
    QRect outer(QPoint(), size() + frame);
    outer.moveCenter(window->frameGeometry().center());
    move(outer.topLeft()); // move() places the frame's corner
}

QUrl InfoDialog::mailUrl() const
{
    const QByteArray exeName = QFile::encodeName(ExeFileName());
    const std::string link = morunata::MailLink(FMail->text().toStdString(), exeName.toStdString());
    // MailLink has to deliver the link already percent-encoded: strict mode yields an invalid URL
    // for a malformed one instead of mending it.
    return QUrl::fromEncoded(QByteArray::fromStdString(link), QUrl::StrictMode);
}

void InfoDialog::lblURLClick()
{
    // The label's text is the address itself, so the link opens exactly what it shows.
    ShellOpen(QUrl(FURL->text(), QUrl::StrictMode), this);
}

void InfoDialog::lblMailClick()
{
    ShellOpen(mailUrl(), this);
}

void ShellOpen(const QUrl& target, QWidget* owner)
{
    try {
        // The shell's answer is not looked at: a link it cannot open shows
        // nothing.
        QDesktopServices::openUrl(target);
    } catch (...) {
        QMessageBox::information(owner, QString::fromUtf8("情報"), QStringLiteral("Hi!"));
    }
}

void ShowInfo(QWidget* owner)
{
    InfoDialog box(owner);
    box.exec();
}
