/*
 * Hands the buffered export lines to the writer and remembers a failed write.
 */
#include "presentation/export_text.h"

namespace tessaly {

bool TExportText::Flush() {
  if (!FFailed && FBuffer.size() > 0 && FWrite && !FWrite(std::string_view(FBuffer.data(), FBuffer.size())))
    FFailed = true;
  FBuffer.clear();
  return !FFailed;
}

}  // namespace tessaly
