#pragma once
// The program's visual style "Iceberg Classico": the Fusion style with a style sheet of ours,
// on our own windows and the tray menu only; standard dialogs keep the system's look.
class QWidget;

// Applies the style to `root` and everything inside it (call once the children exist). False
// when the style cannot be made; the widget then keeps the system's look.
bool applyIcebergClassico(QWidget* root);
