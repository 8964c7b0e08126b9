#pragma once
#include <vector>

#include "video/FrameMarking.h"

class QWidget;

// Runs the rule over the spans of the stream on a thread of its own, through a decoder and reader
// of its own (the window's decoder goes on serving the picture), while a modal dialog with
// "Annuler" shows how far it has come once it takes longer than half a second; the windows repaint
// meanwhile and no other action can start. "Annuler" stops it: the result says Cancelled.
TMarkResult RunMarking(QWidget* Owner, TVideoStream Stream, const TMarkRule& Rule, const std::vector<TRowSpan>& Spans);
