#include "presentation/movie_headers.h"

namespace tessaly {

std::span<const TFormatterRow> MovieHeaderFormatters() { return {}; }

}  // namespace tessaly
