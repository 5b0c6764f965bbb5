/*
 * Builds the trace timeline as one SVG document held in a string. TraceTimelineSvg lays out a
 * title and a header line, a dashed seconds axis, one row per exchange that is not a block plus
 * one shared row for all blocks, a bar for each exchange, an orange mark for each pause cut short,
 * and finally either a red failure mark with its reason or a green "no exchange failed".
 * Horizontal positions come from one linear map of milliseconds onto the plot area, and every
 * string taken from the trace passes through Escaped before it enters the markup.
 */
#include "cli/trace_svg.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "base/printable_text.h"

namespace qmd::cli {
namespace {

// The plot area between kLeft and kWidth - kRight is 1020 units wide for the whole trace; rows
// start at kTop and are kRowHeight apart.
constexpr double kWidth = 1200;
constexpr double kLeft = 150;   // room for the row names
constexpr double kRight = 30;
constexpr double kTop = 70;
constexpr double kRowHeight = 22;

// Whatever the trace holds: control characters, U+FFFE/U+FFFF and broken
// UTF-8 are escaped first (XML 1.0 allows none of them raw), then the markup.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : PrintableText(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// One decimal place for every coordinate and label: 12.345 gives "12.3".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The rows: one per exchange that is not a block, and one for all the blocks.
struct Row {
  std::string name;
  std::vector<std::size_t> exchanges;
};

// Rows keep the trace's order; the block row comes last and is added only when at least one block
// exists.
std::vector<Row> RowsOf(const TraceSummary& summary) {
  std::vector<Row> rows;
  Row blocks{"blocks 60 to 1", {}};
  for (std::size_t i = 0; i < summary.exchanges.size(); ++i) {
    if (summary.exchanges[i].block) {
      blocks.exchanges.push_back(i);
    } else {
      rows.push_back({ExchangeName(summary.exchanges[i]), {i}});
    }
  }
  if (!blocks.exchanges.empty()) rows.push_back(std::move(blocks));
  return rows;
}

}  // namespace

std::string TraceTimelineSvg(const std::string& title, const Trace& trace,
                             const TraceSummary& summary) {
  const std::vector<Row> rows = RowsOf(summary);
  // Rows, plus 90 for the axis labels and the failure line: five rows give 70 + 110 + 90 = 270.
  const double height = kTop + kRowHeight * static_cast<double>(rows.size()) + 90;
  // A zero-length trace is drawn as 1 ms long, so the scale below never divides by zero.
  const double endMs = std::max<double>(1, static_cast<double>(summary.endMs));
  // For a 10000 ms trace the scale is 0.102 units per ms, so 5000 ms lands at x = 150 + 510 = 660.
  const double scale = (kWidth - kLeft - kRight) / endMs;
  const auto x = [scale](std::uint64_t ms) { return kLeft + static_cast<double>(ms) * scale; };

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) + "\" height=\"" +
         Number(height) + "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(height) +
         "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += "<text x=\"10\" y=\"20\" font-size=\"15\">" + Escaped(title) + "</text>\n";
  // The whole header line is escaped as one string, including its "unknown" fallbacks.
  svg += "<text x=\"10\" y=\"40\">" +
         Escaped(trace.program + " " + trace.programVersion + ", started " +
                 (trace.start.empty() ? "unknown" : trace.start) + ", firmware " +
                 (trace.firmware.empty() ? "unknown" : trace.firmware) + " " +
                 trace.firmwareCrc32) +
         "</text>\n";

  // A scale of seconds.
  const double axisY = kTop + kRowHeight * static_cast<double>(rows.size()) + 10;
  // A few dozen ticks at most, however long the trace says it ran.
  constexpr std::uint64_t kMostTicks = 50;
  const std::uint64_t lastMs = summary.endMs;
  // The base step follows the length: 12000 ms gives 1000 ms ticks. With 600000 ms the step starts
  // at 10000, which gives 60 ticks, more than 50, so it becomes 100000 and gives ticks 0 to 6. The
  // bound stops `step *= 10` from overflowing.
  std::uint64_t step = lastMs > 20000 ? 10000 : lastMs > 5000 ? 1000 : 100;
  while (lastMs / step > kMostTicks && step <= std::numeric_limits<std::uint64_t>::max() / 10) {
    step *= 10;
  }
  svg += "<g stroke=\"#999\">\n";
  // The tick at 0 is always drawn; the last one is at or before lastMs.
  for (std::uint64_t tick = 0; tick <= lastMs / step; ++tick) {
    const std::uint64_t ms = tick * step;
    svg += "<line x1=\"" + Number(x(ms)) + "\" y1=\"" + Number(kTop - 5) + "\" x2=\"" +
           Number(x(ms)) + "\" y2=\"" + Number(axisY) + "\" stroke-dasharray=\"2,3\"/>\n";
    svg += "<text x=\"" + Number(x(ms)) + "\" y=\"" + Number(axisY + 14) +
           "\" stroke=\"none\" fill=\"#555\" text-anchor=\"middle\">" +
           Number(static_cast<double>(ms) / 1000) + " s</text>\n";
  }
  svg += "</g>\n";

  for (std::size_t r = 0; r < rows.size(); ++r) {
    const double y = kTop + kRowHeight * static_cast<double>(r);
    svg += "<text x=\"10\" y=\"" + Number(y + 14) + "\">" + Escaped(rows[r].name) + "</text>\n";
    for (const std::size_t i : rows[r].exchanges) {
      const TraceExchange& exchange = summary.exchanges[i];
      // The failure is matched by index, so only that one exchange is drawn red.
      const bool failed = summary.failure && summary.failure->exchange == i;
      // A bar ends at the answer, or at endMs when there was none; its width is at least 1 so that
      // an instant exchange stays visible.
      const std::uint64_t answered = exchange.answerMs.value_or(exchange.endMs);
      // Pale: the request and the pause the logger needs; full: until its answer.
      svg += "<rect class=\"request\" x=\"" + Number(x(exchange.requestMs)) + "\" y=\"" +
             Number(y + 3) + "\" width=\"" +
             Number(std::max(1.0, x(answered) - x(exchange.requestMs))) +
             "\" height=\"14\" fill=\"" + (failed ? "#f4b4b4" : "#b8cce8") + "\"><title>" +
             Escaped(ExchangeName(exchange)) + "</title></rect>\n";
      // The answer mark is a 3-unit strip starting 2 units before the answer's time.
      if (exchange.answerMs) {
        svg += "<rect class=\"answer\" x=\"" + Number(x(*exchange.answerMs) - 2) + "\" y=\"" +
               Number(y + 3) + "\" width=\"3\" height=\"14\" fill=\"" +
               (failed ? "#c00000" : "#1f4e99") + "\"/>\n";
      }
    }
  }

  // Each short pause is marked at the request time of its exchange and reaches from above the rows
  // down to the axis.
  for (const TraceGap& gap : summary.gaps) {
    const TraceExchange& exchange = summary.exchanges[gap.exchange];
    svg += "<g class=\"short-pause\"><line x1=\"" + Number(x(exchange.requestMs)) + "\" y1=\"" +
           Number(kTop - 8) + "\" x2=\"" + Number(x(exchange.requestMs)) + "\" y2=\"" +
           Number(axisY) + "\" stroke=\"#e08000\" stroke-width=\"2\"/><title>" +
           Escaped(ExchangeName(exchange) + ", " + gap.what + ": " + std::to_string(gap.gotMs) +
                   " of " + std::to_string(gap.neededMs) + " ms") +
           "</title></g>\n";
  }

  // The failure text goes 40 units below the axis; the "no exchange failed" line takes the same
  // place.
  if (summary.failure) {
    const TraceExchange& failed = summary.exchanges[summary.failure->exchange];
    const double at = x(failed.requestMs);
    std::string why = ExchangeName(failed) + ": " + summary.failure->why;
    if (failed.answer.empty()) {
      why += ", silent for " + Number(static_cast<double>(summary.failure->silentMs) / 1000) + " s";
    }
    svg += "<g id=\"failure\"><line x1=\"" + Number(at) + "\" y1=\"" + Number(kTop - 10) +
           "\" x2=\"" + Number(at) + "\" y2=\"" + Number(axisY) +
           "\" stroke=\"#c00000\" stroke-width=\"2\"/>\n";
    svg += "<text x=\"10\" y=\"" + Number(axisY + 40) + "\" fill=\"#c00000\" font-size=\"14\">" +
           Escaped("failed: " + why) + "</text></g>\n";
  } else {
    svg += "<text x=\"10\" y=\"" + Number(axisY + 40) +
           "\" fill=\"#1f6e1f\" font-size=\"14\">no exchange failed</text>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace qmd::cli
