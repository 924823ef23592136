// The built-in sample desktop, served when MACSIM_DESKTOP is unset: the text of
// macsim/desktops/sample.json, which the build embeds.
#ifndef MACSIM_SRC_SAMPLE_DESKTOP_H
#define MACSIM_SRC_SAMPLE_DESKTOP_H

namespace macsim::detail {

// NUL-terminated; the file holds no NUL byte.
extern const char sample_desktop_json[];

}  // namespace macsim::detail

#endif  // MACSIM_SRC_SAMPLE_DESKTOP_H
