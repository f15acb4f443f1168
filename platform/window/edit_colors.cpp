/*
 * Overrides only the Highlight and HighlightedText roles of the application palette for the
 * toolkit's text-entry widget classes, so that selections in Qt's own fields take the given
 * colours.
 */
#include "platform/window/edit_colors.h"

#include <QApplication>
#include <QPalette>

namespace Platform {

void setEditSelectionColors(const ColorF& selection, const ColorF& selectedText) {
    // qobject_cast fails under a plain QCoreApplication or QGuiApplication, where there are no
    // widget palettes to change.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const QColor highlight = QColor::fromRgbF(selection.r, selection.g, selection.b, selection.a);
    const QColor highlighted =
        QColor::fromRgbF(selectedText.r, selectedText.g, selectedText.b, selectedText.a);
    // Only the two roles: the fields keep the rest of the application's palette.
    for (const char* fieldClass : {"QLineEdit", "QTextEdit", "QPlainTextEdit", "QAbstractSpinBox"}) {
        QPalette palette = QApplication::palette(fieldClass);
        // The Disabled group keeps the palette's own selection colours.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Highlight, highlight);
            palette.setColor(group, QPalette::HighlightedText, highlighted);
        }
        QApplication::setPalette(palette, fieldClass);
    }
}

} // namespace Platform
