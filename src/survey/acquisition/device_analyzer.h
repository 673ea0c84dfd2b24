#pragma once

// The USB spectrum analyzers (the Wi-Spy family, read through hidraw) as the
// acquisition worker and the command line use them.

#include "survey/acquisition/spectrum_analyzer.h"

namespace corvanta {

// Makes analyzers over the machine's HID devices. What lasts for the
// program run (the 2.4i's configuration, the DBx's sweep numbers) is kept
// by the factory and shared by every analyzer it makes; the analyzers are
// used on one thread at a time.
SpectrumAnalyzerFactory usbAnalyzerFactory();

}  // namespace corvanta
