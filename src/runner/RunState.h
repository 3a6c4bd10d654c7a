// The runner's state that lasts from one tick of the pump to the next.
#pragma once

#include "platform/TextFile.h"

struct TRunState {
    bool Ready = false;              // the line in progress is done; the pump may feed the next
    bool Waiting = false;            // PAUSE or RUNDOS holds the pump
    bool Finished = false;           // SHOW or QUIT ended the job
    bool StartPending = false;       // a start of the run is asked for
    platform::TTextFile ScriptFile;  // open for reading while a run lasts
};
