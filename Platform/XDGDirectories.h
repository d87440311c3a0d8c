#pragma once

#include <string>

// The user's base folders of the XDG base-directory rules: the variable's value when it is
// an absolute path, else the folder below the home folder. None is created here.
std::string homeDirectory();
// $XDG_CONFIG_HOME or ~/.config.
std::string xdgConfigHome();
// $XDG_CACHE_HOME or ~/.cache.
std::string xdgCacheHome();
// $XDG_STATE_HOME or ~/.local/state.
std::string xdgStateHome();
