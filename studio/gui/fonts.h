#pragma once
#include <QFont>

namespace tessaly {

// "Courier New", or the fixed-pitch font the platform has in its place, at
// 12 pixels: the trees, the quick view and the hex editor's grid.
inline QFont CourierFont() {
  QFont font("Courier New");
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(12);
  return font;
}

}  // namespace tessaly
