/*
 * Holds two replaceable function pointers, one for decoding a file and one for grabbing a frame;
 * null selects the real step.
 */
#include "vexolib/thumbs/vexothumbseams.h"

namespace {

treadmatfromfile s_readStep = nullptr;
tvideoframegrab s_grabStep = nullptr;

} // namespace

void vexo_setReadMatFromFileStep(treadmatfromfile step) { s_readStep = step; }

treadmatfromfile readMatFromFileStep() { return s_readStep; }

void vexo_setVideoFrameGrabStep(tvideoframegrab step) { s_grabStep = step; }

tvideoframegrab videoFrameGrabStep() { return s_grabStep; }
