#include "platform/qt/IcebergClassico.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

// Cool, light blues on white, dark slate text; a disabled control greys out (lighter text,
// flat face, faint border), as the platform draws one.
const char* const icebergSheet = R"(
QWidget { background-color: #eef4f9; color: #1d2b36; }
QStatusBar { background-color: #d8e6f1; border-top: 1px solid #a9c3d8; }
QStatusBar QLabel { background-color: transparent; padding: 0 4px; }
QLineEdit { background-color: #ffffff; border: 1px solid #8fb0c9; border-radius: 3px;
            padding: 3px; selection-background-color: #5d8fb8; }
QLineEdit:focus { border: 1px solid #3f7bab; }
QPushButton, QToolButton { background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1,
                           stop:0 #fbfdff, stop:1 #d6e5f1);
                           border: 1px solid #8fb0c9; border-radius: 3px; padding: 4px 12px; }
QPushButton:hover, QToolButton:hover { border-color: #3f7bab; }
QPushButton:pressed, QToolButton:pressed { background-color: #c3d8ea; }
QWidget:disabled { color: #8a9aa6; }
QLineEdit:disabled { background-color: #f2f6f9; border-color: #bccdda; }
QPushButton:disabled, QToolButton:disabled { background-color: #e4ecf2; border-color: #bccdda; }
QMenu { background-color: #f7fbfe; border: 1px solid #8fb0c9; padding: 2px; }
QMenu::item { padding: 4px 24px 4px 24px; }
QMenu::item:selected { background-color: #cfe1f0; color: #10202c; }
QMenu::item:disabled { color: #8a9aa6; }
QMenu::separator { height: 1px; background: #a9c3d8; margin: 3px 6px; }
)";

// One style object for all our widgets, owned by the application.
QStyle* fusionStyle() {
    static QPointer<QStyle> style;
    if (style.isNull()) {
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        if (style) {
            style->setParent(QCoreApplication::instance());
        }
    }
    return style.data();
}

} // namespace

bool applyIcebergClassico(QWidget* root) {
    QStyle* style = fusionStyle();
    if (style == nullptr) {
        return false;
    }
    // A widget's style does not pass to its children by itself.
    root->setStyle(style);
    for (QWidget* child : root->findChildren<QWidget*>()) {
        child->setStyle(style);
    }
    root->setStyleSheet(QString::fromUtf8(icebergSheet));
    return true;
}
