// What the form state store needs of a window: its name, its outer bounds and
// its components. Each platform window that is stored implements it.
#pragma once

#include "settings/screen_fit.h"

#include <string>
#include <vector>

namespace morunata {

// The kinds of component whose state is stored, in the order in which the
// store tests them. Other components are skipped.
enum class StoredKind {
    Other,
    Edit, // Text
    CheckBox, // Checked, as Value 0/1
    RadioButton, // Checked, as Value 0/1
    RadioGroup, // ItemIndex
    PageControl, // ActivePageIndex
    TabControl, // TabIndex
    TrackBar, // Position
    HotKey, // HotKey, a TShortCut in Value
};

class StoredComponent {
public:
    virtual ~StoredComponent() = default;
    virtual std::string Name() const = 0;
    virtual StoredKind Kind() const = 0;
    // Edit boxes: their text. Others need not implement these.
    virtual std::string Text() const { return {}; }
    virtual void SetText(const std::string&) { }
    // Every other stored kind: its integer value (a flag as 0/1, an index,
    // a position, a TShortCut).
    virtual int Value() const { return 0; }
    virtual void SetValue(int) { }
};

class StoredForm {
public:
    virtual ~StoredForm() = default;
    virtual std::string Name() const = 0;
    // Outer bounds in screen pixels. Each setter is one change of the bounds.
    virtual int Top() const = 0;
    virtual int Left() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetTop(int) = 0;
    virtual void SetLeft(int) = 0;
    virtual void SetWidth(int) = 0;
    virtual void SetHeight(int) = 0;
    // The usable area of each screen, for stored bounds to be fitted to; none
    // when the window cannot tell.
    virtual std::vector<Bounds> Screens() const { return {}; }
    // The outer sizes the window can take, for stored bounds to be fitted to.
    virtual SizeLimits Limits() const { return {}; }
    // The components the form owns, in design order.
    virtual int ComponentCount() const = 0;
    virtual StoredComponent& Component(int index) = 0;
};

} // namespace morunata
