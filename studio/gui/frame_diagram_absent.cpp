// Built without Qt Charts: there is no frame graph window.
#include "studio/gui/frame_graph_window.h"

namespace tessaly {

std::unique_ptr<TFrameGraphWindow> CreateFrameDiagramForm(QWidget* owner) {
  static_cast<void>(owner);
  return nullptr;
}

}  // namespace tessaly
