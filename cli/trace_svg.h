#pragma once
// A trace's summary drawn as a timeline a support engineer opens in a browser:
// one self-contained SVG file, no scripts, no fonts or images from elsewhere.

#include <string>

#include "trace/trace_reader.h"
#include "trace/trace_summary.h"

namespace qmd::cli {

// The whole SVG document. Each exchange is a bar from its request to its
// answer (the pause in between is the bar's pale part); the failed exchange is
// red and marked by the group with id "failure"; pauses cut short are marked
// by groups with class "short-pause".
std::string TraceTimelineSvg(const std::string& title, const Trace& trace,
                             const TraceSummary& summary);

}  // namespace qmd::cli
