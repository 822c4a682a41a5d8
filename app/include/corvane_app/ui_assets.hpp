// The front end compiled into the program: the folder named by the CMake
// setting CORVANE_UI_DIST (the front end's build output), or the placeholder
// pages with the shell's client modules when it is not set.
#pragma once

#include "corvane_app/assets.hpp"

const corvane_app::assets::TableData& corvane_ui_assets();
