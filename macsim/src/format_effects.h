// Effects of the desktop file: an EFFECT read once into an Effect, which a press then applies.
#ifndef MACSIM_SRC_FORMAT_EFFECTS_H
#define MACSIM_SRC_FORMAT_EFFECTS_H

#include <string>

#include "desktop.h"
#include "format_elements.h"

namespace macsim::detail {

// Inside it, refs and targets may also name elements that effects append.
bool read_effect(const ReadContext& context, const Json& node, const std::string& path,
                 Effect* out);

}  // namespace macsim::detail

#endif  // MACSIM_SRC_FORMAT_EFFECTS_H
