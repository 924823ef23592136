/*
 * Keeps the one simulated system in a heap object behind a file-level pointer and fills it on
 * demand. Asking for the state creates the object, then loads a desktop only while none has been
 * installed. That load and a caller's own desktop end in the same install step, which sets the
 * loaded flag, so a desktop installed first keeps the environment variable from being read.
 */
#include "state.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "desktop_format.h"
#include "macsim/bookkeeping.h"
#include "sample_desktop.h"

namespace macsim::detail {

namespace {

State* created_state = nullptr;

[[noreturn]] void system_failure(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "macsim: %s: %s\n", file.c_str(), what.c_str());
  std::fflush(stderr);
  std::exit(70);
}

void load_from_environment(State* state) {
  const char* file = std::getenv("MACSIM_DESKTOP");
  std::string text;
  std::string name;
  if (file == nullptr) {
    name = "built-in sample desktop";
    text = sample_desktop_json;
  } else {
    name = file;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      system_failure(name, "cannot be read");
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    // Only a read error ends the process here; an empty file goes on as empty text for the parser
    // to judge.
    if (in.bad()) {
      system_failure(name, "cannot be read");
    }
    text = contents.str();
  }
  Desktop desktop;
  std::string error;
  if (!parse_desktop(text, &desktop, &error)) {
    system_failure(name, error);
  }
  state->install(std::move(desktop));
}

}  // namespace

void State::install(Desktop replacement) {
  desktop.retire();
  desktop = std::move(replacement);
  reset_calls();
  loaded = true;
}

State& state_unloaded() {
  if (created_state == nullptr) {
    created_state = new State();  // never destroyed: the program may release objects very late
  }
  return *created_state;
}

State& state() {
  state_unloaded();
  if (!created_state->loaded) {
    load_from_environment(created_state);
  }
  return *created_state;
}

}  // namespace macsim::detail
