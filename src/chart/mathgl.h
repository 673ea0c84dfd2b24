#pragma once

// MathGL's C++ interface, included by the renderers of this folder only.
// Its headers do not compile cleanly under the project's warnings, so they
// are silenced here and nowhere else.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wdeprecated-copy"
#include <mgl2/mgl.h>
#pragma GCC diagnostic pop
