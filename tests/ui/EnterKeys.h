#pragma once
// The two keys a keyboard user confirms with: Return and the keypad's Enter.
#include <Qt>

struct EnterKey {
    Qt::Key key;
    Qt::KeyboardModifier modifier;
    const char* name;
};

inline constexpr EnterKey enterKeys[] = {{Qt::Key_Return, Qt::NoModifier, "Return"},
                                         {Qt::Key_Enter, Qt::KeypadModifier, "keypad Enter"}};
