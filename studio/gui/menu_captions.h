#pragma once
#include <QString>

class QAction;

namespace tessaly {

// Menu captions with the desktop's keyboard access: a caption keeps its words
// and gets one underlined letter (Alt + the letter on the menu bar, the letter
// alone in an open menu), one no other item of its menu has. An item keeps its
// letter when its caption changes and still holds it ("Open File", "Open File
// First View").
void SetCaption(QAction* action, const QString& caption);
// The caption as shown, without the marker of its underlined letter.
QString CaptionText(const QAction* action);

}  // namespace tessaly
