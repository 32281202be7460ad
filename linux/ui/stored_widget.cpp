/*
 * Presents a window to the form store as frame position, outer size and named components. The
 * components hold no state of their own: each read or write runs a function supplied when the
 * component was added. Position and size go straight to the window, but a size asked for before
 * the frame exists is also kept in FPendingOuter. The event filter applies it again on a move or
 * resize once the frame can be measured, and the pending size is then dropped.
 */
#include "ui/stored_widget.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// Whatever the two functions capture must outlive this component, since they run at each Value and
// SetValue.
class FunctionComponent : public morunata::StoredComponent {
public:
    FunctionComponent(
        std::string name, morunata::StoredKind kind, std::function<int()> value, std::function<void(int)> setValue)
        : FName(std::move(name))
        , FKind(kind)
        , FValue(std::move(value))
        , FSetValue(std::move(setValue))
    {
    }
    std::string Name() const override { return FName; }
    morunata::StoredKind Kind() const override { return FKind; }
    int Value() const override { return FValue(); }
    void SetValue(int value) override { FSetValue(value); }

private:
    std::string FName;
    morunata::StoredKind FKind;
    std::function<int()> FValue;
    std::function<void(int)> FSetValue;
};

class TextComponent : public morunata::StoredComponent {
public:
    TextComponent(std::string name, std::function<std::string()> text, std::function<void(const std::string&)> setText)
        : FName(std::move(name))
        , FText(std::move(text))
        , FSetText(std::move(setText))
    {
    }
    std::string Name() const override { return FName; }
    morunata::StoredKind Kind() const override { return morunata::StoredKind::Edit; }
    std::string Text() const override { return FText(); }
    void SetText(const std::string& text) override { FSetText(text); }

private:
    std::string FName;
    std::function<std::string()> FText;
    std::function<void(const std::string&)> FSetText;
};

} // namespace

StoredWidget::StoredWidget(QWidget& window, std::string name)
    : FWindow(window)
    , FName(std::move(name))
{
    // Qt forgets a filter object when it is destroyed, so the destructor has nothing to undo.
    FWindow.installEventFilter(this);
}

StoredWidget::~StoredWidget() = default;

void StoredWidget::addComponent(
    std::string name, morunata::StoredKind kind, std::function<int()> value, std::function<void(int)> setValue)
{
    FComponents.push_back(
        std::make_unique<FunctionComponent>(std::move(name), kind, std::move(value), std::move(setValue)));
}

void StoredWidget::addTextComponent(
    std::string name, std::function<std::string()> text, std::function<void(const std::string&)> setText)
{
    FComponents.push_back(std::make_unique<TextComponent>(std::move(name), std::move(text), std::move(setText)));
}

morunata::StoredComponent& StoredWidget::Component(int index)
{
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge unsigned
    // value and throws too.
    return *FComponents.at(static_cast<std::size_t>(index));
}

// For a window, QWidget::pos() and move() name the frame's top-left corner,
// while size() and resize() name the client area.
int StoredWidget::Top() const
{
    return FWindow.pos().y();
}
int StoredWidget::Left() const
{
    return FWindow.pos().x();
}
int StoredWidget::Width() const
{
    return FWindow.frameGeometry().width();
}
int StoredWidget::Height() const
{
    return FWindow.frameGeometry().height();
}

void StoredWidget::SetTop(int top)
{
    // move() needs both coordinates, so the one not being set is read back from the window.
    FWindow.move(FWindow.pos().x(), top);
}
void StoredWidget::SetLeft(int left)
{
    FWindow.move(left, FWindow.pos().y());
}

std::vector<morunata::Bounds> StoredWidget::Screens() const
{
    std::vector<morunata::Bounds> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The available area leaves out panels and docks where the desktop reports them.
        const QRect area = screen->availableGeometry();
        screens.push_back({ area.x(), area.y(), area.width(), area.height() });
    }
    return screens;
}

QSize StoredWidget::FrameExtra() const
{
    // A client area of 400 x 300 in a frame of 408 x 334 gives 8 x 34; an unframed window gives 0
    // x 0.
    return FWindow.frameGeometry().size() - FWindow.size();
}

void StoredWidget::SetWidth(int width)
{
    // Width and height come in separate calls, so the other half is taken from the pending size if
    // there is one. On an unframed 640 x 480 window, SetWidth(400) leaves 400 x 480 pending and
    // SetHeight(300) then makes it 400 x 300.
    FPendingOuter = QSize(width, FPendingOuter ? FPendingOuter->height() : Height());
    ApplyOuterSize();
}

void StoredWidget::SetHeight(int height)
{
    FPendingOuter = QSize(FPendingOuter ? FPendingOuter->width() : Width(), height);
    ApplyOuterSize();
}

void StoredWidget::ApplyOuterSize()
{
    QSize extra = FrameExtra();
    // With 400 x 300 pending and a frame of 8 x 34, the client area becomes 392 x 266.
    FWindow.resize(FPendingOuter->width() - extra.width(), FPendingOuter->height() - extra.height());
    // Once the window is framed the outer size is exact; before that the
    // frame is not known yet and the size is set again when it is.
    if (FWindow.isVisible() && !extra.isNull())
        FPendingOuter.reset();
}

bool StoredWidget::eventFilter(QObject* watched, QEvent* event)
{
    // With nothing pending the filter does no work, so later resizes by the user are left alone.
    if (watched == &FWindow && FPendingOuter && FWindow.isVisible()) {
        QEvent::Type type = event->type();
        if ((type == QEvent::Move || type == QEvent::Resize) && !FrameExtra().isNull())
            ApplyOuterSize();
    }
    // The base filter returns false, so the window still receives the event.
    return QObject::eventFilter(watched, event);
}
