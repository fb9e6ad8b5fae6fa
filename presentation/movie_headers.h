#pragma once
// Lines of the movie, track and media header atoms.
#include <span>

#include "presentation/atom_tree_builder.h"

namespace tessaly {

std::span<const TFormatterRow> MovieHeaderFormatters();

}  // namespace tessaly
