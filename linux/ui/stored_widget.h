// A window as the form state store sees it: its name, its outer bounds (the
// frame included, as the user sees the window) and a list of named stored
// components, each reached through a pair of small functions.
#pragma once

#include "settings/stored_form.h"

#include <QObject>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

class StoredWidget : public QObject, public morunata::StoredForm {
public:
    StoredWidget(QWidget& window, std::string name);
    ~StoredWidget() override;

    // A component whose state is an integer (a flag as 0/1, an index, a
    // TShortCut).
    void addComponent(
        std::string name, morunata::StoredKind kind, std::function<int()> value, std::function<void(int)> setValue);
    // An edit box's text.
    void addTextComponent(
        std::string name, std::function<std::string()> text, std::function<void(const std::string&)> setText);

    std::string Name() const override { return FName; }
    int Top() const override;
    int Left() const override;
    int Width() const override;
    int Height() const override;
    void SetTop(int top) override;
    void SetLeft(int left) override;
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    std::vector<morunata::Bounds> Screens() const override;
    int ComponentCount() const override { return static_cast<int>(FComponents.size()); }
    morunata::StoredComponent& Component(int index) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize FrameExtra() const;
    void ApplyOuterSize();

    QWidget& FWindow;
    std::string FName;
    std::vector<std::unique_ptr<morunata::StoredComponent>> FComponents;
    // The outer size asked for before the window manager had framed the
    // window: applied again once the frame is known, so that what is saved
    // comes back at the same size.
    std::optional<QSize> FPendingOuter;
};
